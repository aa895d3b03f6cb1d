// libFuzzer target: a batch file as a user may hand it over, arbitrary bytes, loaded from a file as the
// window loads it. The rows a file gives save and load back as they are.
#include "fuzz_check.h"
#include "uBatchFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// In memory where the system has such a folder: the target writes two files per input.
const QTemporaryDir& Dir()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/zyk-fuzz-batch-XXXXXX")
                                                                             : QDir::tempPath() + QStringLiteral("/zyk-fuzz-batch-XXXXXX"));
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString file = Dir().filePath(QStringLiteral("fuzz.txt"));
    {
        QFile f(file);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Bytes(AData, ASize)) == qint64(ASize), "the input is written");
    }
    TBatchRows rows;
    QString error;
    const bool ok = BatchFile::Load(file, rows, &error);
    Check(ok == error.isEmpty(), "a load fails with a reason, and only then");
    if (!ok)
        return 0;
    const QString again = Dir().filePath(QStringLiteral("again.txt"));
    Check(BatchFile::Save(again, rows, &error), "loaded rows save");
    TBatchRows back;
    Check(BatchFile::Load(again, back, &error), "saved rows load");
    Check(back == rows, "the same rows load back");
    return 0;
}
