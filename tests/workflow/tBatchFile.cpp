// Batch files on disk: bytes written by the test (UTF-8, GB18030, UTF-16 with its mark, LF-only line ends,
// designed bad lines), loaded into rows, saved and read back.
#include "uBatchFile.h"
#include "uUnprivileged.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each instance owns a fresh temporary folder, removed when the instance goes, so cases never see
// each other's files.
struct TBatchDir {
    QTemporaryDir Dir;
    // The bytes are written exactly as given, with no encoding or line-end conversion, so each
    // case controls the raw file.
    QString Write(const QByteArray& AData, const QString& AsName = QStringLiteral("batch.ini"))
    {
        const QString name = Dir.filePath(AsName);
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(AData);
        return name;
    }
    static QByteArray Read(const QString& AsName)
    {
        QFile f(AsName);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// The arguments follow a line's field order: chosen, command, hex, enter, delay.
TrBatchRow Row(bool AbChosen, const QString& AsCommand, bool AbHex, bool AbEnter, const QString& AsDelay)
{
    return {AbChosen, AsCommand, AbHex, AbEnter, AsDelay};
}

QByteArray Gb18030(const QString& AsText) { return QStringEncoder("GB18030")(AsText); }
// UTF-16LE with WriteBom puts the byte-order mark first, so the loader must detect the encoding
// from it.
QByteArray Utf16WithMark(const QString& AsText) { return QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom)(AsText); }

// A recognisable row already in place before a load.
TBatchRows Filled()
{
    // Every row is set to OLD before a load, so a row the load leaves as it was, instead of
    // emptying or filling it, shows up as a failure.
    TBatchRows rows;
    rows.fill(Row(true, QStringLiteral("OLD"), true, true, QStringLiteral("9")));
    return rows;
}

}  // namespace

TEST(BatchFile, LinesFillTheirRows)
{
    // The text holds Chinese characters and a space, so each encoding case proves both decoding
    // and that spaces inside a field are kept.
    const QString net = QStringLiteral("AT+SSID=无线 网络");
    struct TCase {
        const char* sWhat;
        QByteArray Data;
        std::vector<TrBatchRow> Expected;  // rows from row 1; the others are empty
    } cases[] = {
        {"the designed line", "true|AT+VER|false|true|100\r\n", {Row(true, "AT+VER", false, true, "100")}},
        {"spaces and an empty delay", "TRUE|AT+SSID=my net|False|0|\r\n", {Row(true, "AT+SSID=my net", false, false, "")}},
        {"numbers as Booleans", "1|AT|-2|0.0|5\r\n", {Row(true, "AT", true, false, "5")}},
        {"UTF-8 text", QStringLiteral("false|%1|false|true|20\r\n").arg(net).toUtf8(), {Row(false, net, false, true, "20")}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + QStringLiteral("true|%1|false|false|1\r\n").arg(net).toUtf8(), {Row(true, net, false, false, "1")}},
        {"GB18030 from a Chinese system", Gb18030(QStringLiteral("true|%1|false|true|300\r\n").arg(net)), {Row(true, net, false, true, "300")}},
        {"UTF-16 with its mark", Utf16WithMark(QStringLiteral("true|%1|true|true|7\r\n").arg(net)),
         {Row(true, net, true, true, "7")}},
        {"LF line ends", "true|A|false|false|1\ntrue|B|false|false|2\n", {Row(true, "A", false, false, "1"), Row(true, "B", false, false, "2")}},
        {"no line end after the last line", "true|A|false|false|1", {Row(true, "A", false, false, "1")}},
        {"wrong field counts leave their rows empty", "true|A|false|false\r\ntrue|B|false|false|2\r\ntrue|C|x|false|false|3\r\n\r\ntrue|E|false|false|5\r\n",
         {TrBatchRow{}, Row(true, "B", false, false, "2"), TrBatchRow{}, TrBatchRow{}, Row(true, "E", false, false, "5")}},
    };
    // Cases cover Booleans given as any case of true and false or as numbers (1 and -2 are true,
    // 0.0 is false), BOM detection, and lines of four or six fields or blank, which leave their
    // row empty but keep later lines in their own rows, e.g. the fifth line fills row 5.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sWhat);
        TBatchDir dir;
        // The rows start filled, so the check below that all rows past the expected ones are empty
        // proves the load clears all ciBatchRows rows, not just the ones it reads.
        TBatchRows rows = Filled();
        QString error;
        ASSERT_TRUE(BatchFile::Load(dir.Write(c.Data), rows, &error)) << error.toStdString();
        for (int i = 0; i < ciBatchRows; ++i) {
            const TrBatchRow expected = size_t(i) < c.Expected.size() ? c.Expected[size_t(i)] : TrBatchRow{};
            EXPECT_EQ(rows[size_t(i)], expected) << "row " << i + 1 << ": " << rows[size_t(i)].sCommand.toStdString();
        }
    }
}

TEST(BatchFile, ThirtyLinesFillTheTwentyFourRowsAndTheRestIsIgnored)
{
    QByteArray data;
    for (int i = 1; i <= 30; ++i)
        data += QStringLiteral("true|AT+R%1|false|true|%1\r\n").arg(i).toUtf8();
    // The bad Boolean here would fail the load if it were parsed, so a passing load shows reading
    // stops once the rows are full.
    data += "true|AT|nonsense|true|1\r\n";  // past the rows: not even read
    TBatchDir dir;
    TBatchRows rows;
    QString error;
    ASSERT_TRUE(BatchFile::Load(dir.Write(data), rows, &error)) << error.toStdString();
    for (int i = 0; i < ciBatchRows; ++i)
        EXPECT_EQ(rows[size_t(i)], Row(true, QStringLiteral("AT+R%1").arg(i + 1), false, true, QString::number(i + 1)));
}

TEST(BatchFile, ABadBooleanStopsTheLoadThereAndKeepsTheRowsAbove)
{
    struct TCase {
        QByteArray BadLine;
        const char* sMessage;
    } cases[] = {
        {"true|AT+VER|yes|true|100", "'yes' is not a valid boolean value"},
        {"ja|AT+VER|true|true|100", "'ja' is not a valid boolean value"},
        {"true|AT+VER|false| true|100", "' true' is not a valid boolean value"},
        {"true|AT+VER|false||100", "'' is not a valid boolean value"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sMessage);
        TBatchDir dir;
        TBatchRows rows = Filled();
        QString error;
        EXPECT_FALSE(BatchFile::Load(dir.Write("true|AT+A|false|true|1\r\nfalse|AT+B|true|false|\r\n" + c.BadLine + "\r\ntrue|AT+D|false|true|4\r\n"), rows, &error));
        EXPECT_EQ(error, QString::fromUtf8(c.sMessage));
        EXPECT_EQ(rows[0], Row(true, "AT+A", false, true, "1"));
        EXPECT_EQ(rows[1], Row(false, "AT+B", true, false, ""));
        // Rows from the bad line on are empty rather than OLD, so the load had already cleared the
        // rows before it failed.
        for (int i = 2; i < ciBatchRows; ++i)
            EXPECT_EQ(rows[size_t(i)], TrBatchRow{}) << "row " << i + 1;
    }
}

TEST(BatchFile, AFileThatCannotBeReadSaysSoAndChangesNothing)
{
    // Root reads any file whatever its permissions: the cases run as an unprivileged user.
    RunUnprivileged([] {
        TBatchDir dir;
        const QString unreadable = dir.Write("true|AT|false|true|1\r\n", QStringLiteral("locked.ini"));
        // An empty permission set removes reading even for the owner, which only holds for a user
        // who is not root.
        QFile::setPermissions(unreadable, QFileDevice::Permissions());
        struct TCase {
            const char* sWhat;
            QString sFile;
            const char* sMessagePart;
        } cases[] = {
            {"missing", dir.Dir.filePath(QStringLiteral("none.ini")), "does not exist"},
            {"a folder", dir.Dir.path(), "cannot be read"},
            {"no read permission", unreadable, "cannot be read"},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.sWhat);
            TBatchRows rows = Filled();
            QString error;
            EXPECT_FALSE(BatchFile::Load(c.sFile, rows, &error));
            EXPECT_TRUE(error.contains(c.sFile)) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(c.sMessagePart))) << error.toStdString();
            // Unlike a bad line, a file that cannot be opened leaves the rows as they were, with
            // nothing cleared.
            EXPECT_EQ(rows, Filled());
        }
    });
}

TEST(BatchFile, SavedRowsComeBackUnchangedAsTwentyFourCrLfLines)
{
    TBatchRows rows;
    rows[0] = Row(true, QStringLiteral("AT+SSID=my net"), false, true, QStringLiteral("100"));
    rows[1] = Row(false, QStringLiteral("AT+MID=设备 一"), true, false, QString());
    rows[23] = Row(true, QStringLiteral("  spaced  "), true, true, QStringLiteral(" 5 "));
    TBatchDir dir;
    const QString name = dir.Dir.filePath(QStringLiteral("saved.ini"));
    QString error;
    // Saving twice to the same file leaves one set of lines.
    ASSERT_TRUE(BatchFile::Save(name, Filled(), &error)) << error.toStdString();
    // The second save must replace the first file, not append to it, or the line counts below
    // would double.
    ASSERT_TRUE(BatchFile::Save(name, rows, &error)) << error.toStdString();
    const QByteArray data = TBatchDir::Read(name);
    EXPECT_EQ(data.count("\r\n"), 24);
    // 24 CR LF pairs and 24 LF bytes in all mean every line end is CR LF and no line ends in LF
    // alone.
    EXPECT_EQ(data.count('\n'), 24);
    EXPECT_TRUE(data.startsWith("true|AT+SSID=my net|false|true|100\r\nfalse|"));
    // An empty row is still written as a line of five fields with empty command and delay, which
    // keeps later rows in their place.
    EXPECT_TRUE(data.contains("false||false|false|\r\n"));
    TBatchRows back = Filled();
    ASSERT_TRUE(BatchFile::Load(name, back, &error)) << error.toStdString();
    // The round trip keeps leading and trailing spaces in the command and delay, and the non-ASCII
    // text.
    EXPECT_EQ(back, rows);
}

TEST(BatchFile, SavingToAReadOnlyPlaceSaysSoAndLosesNothing)
{
    // Root writes whatever the permissions: the cases run as an unprivileged user.
    RunUnprivileged([] {
        TBatchDir dir;
        const QString old = dir.Write("true|AT+OLD|false|true|1\r\n", QStringLiteral("old.ini"));
        // With read and search but no write permission, no file can be created, renamed or removed
        // in the folder, while the existing file keeps its own permissions.
        QFile::setPermissions(dir.Dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        struct TCase {
            const char* sWhat;
            QString sFile;
        } cases[] = {
            {"a folder that does not exist", dir.Dir.filePath(QStringLiteral("no/such/dir/batch.ini"))},
            {"a read-only folder, new file", dir.Dir.filePath(QStringLiteral("new.ini"))},
            {"a read-only folder, existing file", old},
            {"below a file", old + QStringLiteral("/batch.ini")},
        };
        const TBatchRows rows = Filled();
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.sWhat);
            QString error;
            EXPECT_FALSE(BatchFile::Save(c.sFile, rows, &error));
            EXPECT_TRUE(error.contains(c.sFile)) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String("nothing was saved"))) << error.toStdString();
        }
        EXPECT_EQ(TBatchDir::Read(old), "true|AT+OLD|false|true|1\r\n");
        EXPECT_FALSE(QFile::exists(dir.Dir.filePath(QStringLiteral("new.ini"))));
        // Listing hidden files as well catches any temporary file a save may have left behind.
        EXPECT_EQ(QDir(dir.Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.ini")})
            << "no temporary file left behind";
        EXPECT_EQ(rows, Filled());
        // Write permission is restored so QTemporaryDir can remove the folder.
        QFile::setPermissions(dir.Dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
}
