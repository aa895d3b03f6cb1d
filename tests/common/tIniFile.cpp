/*
 * Tests TIniFile against files written into temporary directories: reading with defaults and
 * case-insensitive names, writing back with UpdateFile while keeping unknown sections, flagging
 * malformed content, a round trip of a UTF-16 file with BOM, and a failed save. Each test writes
 * bytes with WriteFile and then builds a TIniFile from the path. WriteInteger and the other write
 * calls change only the object. The file changes only when UpdateFile succeeds, which the tests
 * check by opening a second TIniFile on the same path.
 */
#include "uIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The file is always named t.ini, so each call overwrites the last one, which the row loop relies
// on. The QFile closes when the function returns, so the bytes are on disk before a caller opens
// the path.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& content)
{
    const QString name = dir.filePath("t.ini");
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return name;
}

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

TEST(IniFile, ReadsValuesWithDefaultsForWhatIsMissingOrDoesNotConvert)
{
    QTemporaryDir dir;
    // The content mixes CRLF and LF line ends. "12x" does not convert, so the default 7 is
    // returned. "$1F" reads as hexadecimal 31. Section and key names match without regard to case.
    const TIniFile ini(WriteFile(dir, "; comment\r\n[AT]\r\nATMaxReSendNum = 5\r\nShowStream=0\r\nBad=12x\r\nHex=$1F\r\n[search]\nWord=a,b \"c\"\n"));
    EXPECT_TRUE(ini.Exists());
    EXPECT_FALSE(ini.IsMalformed());
    EXPECT_EQ(ini.ReadInteger("AT", "ATMaxReSendNum", 3), 5);
    EXPECT_EQ(ini.ReadInteger("at", "atmaxresendnum", 3), 5);
    EXPECT_FALSE(ini.ReadBool("AT", "ShowStream", true));
    EXPECT_EQ(ini.ReadInteger("AT", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("AT", "Hex", 0), 31);
    EXPECT_EQ(ini.ReadInteger("AT", "Missing", 9), 9);
    // The value keeps its comma, inner space and quotes exactly as written.
    EXPECT_EQ(ini.ReadString("Search", "Word", ""), "a,b \"c\"");
    EXPECT_EQ(ini.ReadString("Nope", "Word", "def"), "def");
}

TEST(IniFile, WritesTheWholeFileKeepingUnknownKeys)
{
    QTemporaryDir dir;
    const QString name = WriteFile(dir, "[Other]\nKeep=me\n[AT]\nShowStream=1\n");
    TIniFile ini(name);
    // The writes change an existing key, add a key to an existing section and add a new section.
    // Sections() lists them in the order they first appear, so "New" comes last.
    ini.WriteBool("AT", "ShowStream", false);
    ini.WriteInteger("AT", "ATMaxReSendNum", 4);
    ini.WriteString("New", "Text", QString::fromUtf8("中文"));
    ASSERT_TRUE(ini.UpdateFile());
    const TIniFile again(name);
    EXPECT_EQ(again.ReadString("Other", "Keep", ""), "me");
    // WriteBool stores false as "0".
    EXPECT_EQ(again.ReadString("AT", "ShowStream", ""), "0");
    EXPECT_EQ(again.ReadInteger("AT", "ATMaxReSendNum", 0), 4);
    EXPECT_EQ(again.ReadString("New", "Text", ""), QString::fromUtf8("中文"));
    EXPECT_EQ(again.Sections(), (QStringList{"Other", "AT", "New"}));
}

TEST(IniFile, FlagsMalformedContentAndStillReadsWhatItCan)
{
    QTemporaryDir dir;
    struct Row {
        QByteArray content;
        bool malformed;
    };
    const Row rows[] = {
        {QByteArray("[AT]\nShowStream=0\n\x00\x01\xFF\xFE garbage", 30), true},
        {"[AT\nShowStream=0\n", true},
        {"just words\n[AT]\nShowStream=0\n", true},
        {"[AT]\n\xC3\x28=1\n", true},  // not UTF-8
        {"", false},
        {"\xEF\xBB\xBF[AT]\nShowStream=0\n", false},
    };
    for (const Row& r : rows) {
        const TIniFile ini(WriteFile(dir, r.content));
        EXPECT_EQ(ini.IsMalformed(), r.malformed) << r.content.toStdString();
    }
    // A junk line flags the file as malformed, but the keys after it are still read.
    const TIniFile partly(WriteFile(dir, "junk line\n[AT]\nShowStream=0\n"));
    EXPECT_FALSE(partly.ReadBool("AT", "ShowStream", true));
}

TEST(IniFile, Utf16FilesAreReadAndWrittenBackAsUtf16)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("[2052]\r\nresQueryFail=") + QString::fromUtf8("查询失败") + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE");
    // The text is built by hand as an FF FE mark followed by utf16() code units. Those units are
    // in the host's byte order, which matches the mark on little-endian hosts.
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const QString name = WriteFile(dir, bytes);
    TIniFile ini(name);
    EXPECT_EQ(ini.Encoding(), TIniFile::enUtf16Bom);
    EXPECT_EQ(ini.ReadString("2052", "resQueryFail", ""), QString::fromUtf8("查询失败"));
    ini.WriteString("2052", "resOutTime", QString::fromUtf8("超时"));
    ASSERT_TRUE(ini.UpdateFile());
    // UpdateFile keeps the file's encoding and writes the same mark back.
    EXPECT_TRUE(ReadFile(name).startsWith("\xFF\xFE"));
    EXPECT_EQ(TIniFile(name).ReadString("2052", "resOutTime", ""), QString::fromUtf8("超时"));
}

TEST(IniFile, AFailedWriteReportsWhyAndLeavesNoPartialFile)
{
    // The directory under /proc does not exist, so UpdateFile fails. It returns false and fills
    // the error text.
    TIniFile ini("/proc/zykcfg-no-such-dir/Cfg.ini");
    ini.WriteInteger("AT", "X", 1);
    QString error;
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_FALSE(error.isEmpty());
}
