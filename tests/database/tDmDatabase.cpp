/*
 * Tests how TDmDatabase opens the program's SQLite command database in a folder: which file it
 * picks, how it creates or completes the tables and default options, and what it does when the
 * file is not a database, is read-only or cannot be created. Each test gets a fresh temporary
 * folder from the fixture. Files are first prepared with plain SQL through TSqliteDb, then
 * TDmDatabase::Open runs on the folder, and the answers of its query methods are checked. SHA-256
 * digests taken before and after show that a file's bytes were left alone. The last test opens a
 * copy of the data.db from the build folder.
 */
#include "uDmDatabase.h"
#include "uPublic.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Hashes the whole file with SHA-256. Two equal digests, one taken before a step and one after it,
// show that the step did not change a single byte.
QByteArray Digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Gathers one column from every row of the cursor, in row order, so that a whole result can be
// compared with one QStringList.
QStringList Column(const TDbCursor& rows, const QString& column)
{
    QStringList values;
    for (int i = 0; i < rows.RowCount(); ++i)
        values.append(rows.Value(i, column));
    return values;
}

// A database file made directly with SQL, as another tool or an older program version would leave it.
void MakeFile(const QString& file, const QString& sql)
{
    TSqliteDb db;
    // An ASSERT inside a void helper returns only from the helper, not from the test that called
    // it. A failed preparation still shows up as a test failure.
    ASSERT_TRUE(db.Open(file, TSqliteDb::omReadWriteCreate));
    ASSERT_TRUE(db.ExecBatch(sql)) << db.sLastError().toStdString();
}

// The option keys a new database gets, in rowid order. There are fourteen of them, the same count
// the shipped file reports.
const QStringList cDefaultKeys{"company_name", "company_short_name", "website", "technical_support", "product_name",
                               "eth_fw_up_enable", "fw_up_enable", "use_uart_enable", "use_udp_enable", "default_use_udp",
                               "multi_lang_enable", "encfg_enable", "entm_enable", "auto_send_e"};

// Joins every cell of the five program tables and of sqlite_master into one string, with "|" after
// each cell. Taking in sqlite_master means that a column added a second time, or a table that was
// made again, changes the dump as well as changed rows do.
QString Dump(TDmDatabase& db)
{
    QString text;
    for (const char* table : {"category", "cmd", "param", "perform", "option", "sqlite_master"}) {
        const TDbCursor rows = db.Db().Query(QStringLiteral("SELECT * FROM %1").arg(table));
        for (int r = 0; r < rows.RowCount(); ++r)
            for (const QString& c : rows.Columns())
                text += rows.Value(r, c) + "|";
    }
    return text;
}

class DmDatabase : public testing::Test {
protected:
    // A new folder for each test, so no database file carries over from one test to the next.
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(DmDatabase, AnEmptyFolderGetsANewDataDbWithSchemaMigrationsAndDefaults)
{
    TDmDatabase db;
    EXPECT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    EXPECT_EQ(db.sDbFile(), Path("data.db"));
    EXPECT_TRUE(QFile::exists(Path("data.db")));
    EXPECT_TRUE(db.sOpenProblem().isEmpty());
    // Ordering sqlite_master by rowid gives the order in which the tables were created. The NOT
    // LIKE filter drops SQLite's own internal tables.
    const TDbCursor tables = db.Db().Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
    EXPECT_EQ(Column(tables, "name"), (QStringList{"category", "cmd", "param", "perform", "option"}));
    EXPECT_TRUE(db.IsFieldExist("category", "catg_caption_en"));
    EXPECT_TRUE(db.IsFieldExist("param", "param_caption_en"));
    EXPECT_TRUE(db.IsFieldExist("perform", "pfm_caption_en"));
    EXPECT_TRUE(db.IsFieldExist("cmd", "cmd_read_only"));
    EXPECT_FALSE(db.IsFieldExist("perform", "no_such_field"));
    const TDbCursor options = db.Db().Query("SELECT * FROM option ORDER BY rowid");
    EXPECT_EQ(Column(options, "opt_key"), cDefaultKeys);
    EXPECT_EQ(db.QueryOptStr("company_short_name"), "ZYK");
    EXPECT_EQ(db.QueryOptStr("product_name"), "VX");
    EXPECT_EQ(db.QueryOptStr("eth_fw_up_enable"), "1");
    EXPECT_EQ(db.QueryOpt("auto_send_e").Value(0, "opt_type"), "CMD");
    EXPECT_EQ(db.QueryOpt("use_udp_enable").Value(0, "opt_caption"), QString::fromUtf8("通过网络操作（1:启用 0:禁用）"));
    EXPECT_TRUE(db.QueryCatgs().IsEmpty());
    EXPECT_TRUE(db.QueryPfm().IsEmpty());
}

TEST_F(DmDatabase, FileChoicePrefersDataDbThenKivvetDbAndLeavesTheOtherAlone)
{
    // Only Kivvet.db exists here, so Open must fall back to it and complete it in place: its own
    // product_name is kept, and missing options and columns are added.
    MakeFile(Path("Kivvet.db"), "CREATE TABLE option (opt_key varchar NOT NULL, opt_value varchar NOT NULL, opt_caption varchar, opt_type varchar, PRIMARY KEY (opt_key));"
                                "INSERT INTO option VALUES ('product_name', 'K1', '', 'OEM');");
    {
        TDmDatabase db;
        EXPECT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
        EXPECT_EQ(db.sDbFile(), Path("Kivvet.db"));
        EXPECT_EQ(db.QueryOptStr("product_name"), "K1");
        EXPECT_EQ(db.QueryOptStr("company_short_name"), "ZYK");
        EXPECT_TRUE(db.IsFieldExist("param", "param_caption_en"));
    }
    // Using the fallback file must not also create a data.db next to it.
    EXPECT_FALSE(QFile::exists(Path("data.db")));

    const QByteArray kivvet = Digest(Path("Kivvet.db"));
    // A data.db holding only an unrelated table still wins over Kivvet.db. It gets the default
    // options (product_name "VX"), and the digest of Kivvet.db stays the same.
    MakeFile(Path("data.db"), "CREATE TABLE t (x);");
    TDmDatabase db;
    EXPECT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    EXPECT_EQ(db.sDbFile(), Path("data.db"));
    EXPECT_EQ(db.QueryOptStr("product_name"), "VX");
    EXPECT_EQ(Digest(Path("Kivvet.db")), kivvet);
}

TEST_F(DmDatabase, ExistingOptionsAndOlderTablesAreKeptAndCompleted)
{
    // An older category table without catg_caption_en, plus option rows that are already present.
    // One of them, default_use_udp, carries a value and caption of its own.
    MakeFile(Path("data.db"),
             "CREATE TABLE \"category\" (\"catg_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, \"catg_name\" varchar NOT NULL,"
             " \"catg_caption\" varchar, \"catg_hint\" varchar, \"catg_own_category\" varchar NOT NULL, \"catg_order\" REAL NOT NULL,"
             " \"catg_enable\" INTEGER, \"catg_visible\" INTEGER, \"catg_expand\" INTEGER DEFAULT 0);"
             "INSERT INTO category (catg_name, catg_caption, catg_own_category, catg_order) VALUES ('Net', '网络', 'Dev', 1);"
             "CREATE TABLE option (opt_key varchar NOT NULL, opt_value varchar NOT NULL, opt_caption varchar, opt_type varchar, PRIMARY KEY (opt_key));"
             "INSERT INTO option VALUES ('default_use_udp', '0', 'mine', 'SYS');"
             "INSERT INTO option VALUES ('custom', 'x', '', '');");
    TDmDatabase db;
    EXPECT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    EXPECT_EQ(db.QueryOptStr("default_use_udp"), "0");
    EXPECT_EQ(db.QueryOpt("default_use_udp").Value(0, "opt_caption"), "mine");
    EXPECT_EQ(db.QueryOptStr("custom"), "x");
    // 14 default keys, minus default_use_udp (already present and kept as it was), plus the extra
    // "custom" key: 13 + 1 + 1 = 15.
    EXPECT_EQ(db.Db().Query("SELECT count(*) AS n FROM option").Value(0, "n"), "15");
    EXPECT_TRUE(db.IsFieldExist("category", "catg_caption_en"));
    EXPECT_EQ(db.QueryCatgs().Value(0, "catg_caption"), QString::fromUtf8("网络"));
    // The added column reads as empty for the row that existed before.
    EXPECT_EQ(db.QueryCatgs().Value(0, "catg_caption_en"), "");
}

TEST_F(DmDatabase, StartingTwiceChangesNothing)
{
    QString first;
    {
        TDmDatabase db;
        db.Open(dir.path());
        first = Dump(db);
    }
    // The second Open must find nothing left to add. Both the dump and the file's bytes must match
    // the first run.
    const QByteArray digest = Digest(Path("data.db"));
    TDmDatabase db;
    EXPECT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    EXPECT_EQ(Dump(db), first);
    // Closed before hashing, so that the digest is taken from the final bytes on disk.
    db.Close();
    EXPECT_EQ(Digest(Path("data.db")), digest);
}

TEST_F(DmDatabase, AFileThatIsNotADatabaseIsLeftUntouchedAndTheProgramRunsWithoutCommands)
{
    QFile f(Path("data.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("This is a text file someone named data.db\n").repeated(200));
    f.close();
    const QByteArray digest = Digest(Path("data.db"));
    TDmDatabase db;
    // Open reports orNotDatabase, and its problem text names the file and the reason. The file
    // itself is neither repaired nor replaced.
    EXPECT_EQ(db.Open(dir.path()), TDmDatabase::orNotDatabase);
    EXPECT_TRUE(db.sOpenProblem().contains(Path("data.db")));
    EXPECT_TRUE(db.sOpenProblem().contains("not an SQLite database"));
    EXPECT_EQ(db.QueryOptStr("company_short_name"), "ZYK");  // the stand-in still answers with defaults
    // QueryCCP returns an empty command set, not an error.
    EXPECT_TRUE(db.QueryCCP().IsEmpty());
    db.Close();
    EXPECT_EQ(Digest(Path("data.db")), digest);
    // A data.db that fails to open does not make Open fall back to creating Kivvet.db.
    EXPECT_FALSE(QFile::exists(Path("Kivvet.db")));
}

TEST_F(DmDatabase, AReadOnlyFileIsReadAndNeverWritten)
{
    MakeFile(Path("data.db"), "CREATE TABLE option (opt_key varchar NOT NULL, opt_value varchar NOT NULL, opt_caption varchar, opt_type varchar, PRIMARY KEY (opt_key));"
                              "INSERT INTO option VALUES ('product_name', 'RO', '', 'OEM');");
    // Read permission only, for everyone: Open must report orReadOnly and still read the file.
    QFile::setPermissions(Path("data.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    const QByteArray digest = Digest(Path("data.db"));
    TDmDatabase db;
    EXPECT_EQ(db.Open(dir.path()), TDmDatabase::orReadOnly);
    EXPECT_TRUE(db.sOpenProblem().contains("read-only"));
    EXPECT_EQ(db.QueryOptStr("product_name"), "RO");
    // Writes through a read-only file fail with false, and the digest check below shows that
    // nothing reached the disk.
    EXPECT_FALSE(db.InsOptItem("x", "y", "", ""));
    db.Close();
    EXPECT_EQ(Digest(Path("data.db")), digest);
    // Gives the owner write permission back after the test.
    QFile::setPermissions(Path("data.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(DmDatabase, AFolderWhereNothingCanBeCreatedLeavesTheProgramWithoutCommands)
{
    TDmDatabase db;
    // A path under /proc where no folder can be made. Neither opening nor creating succeeds, yet
    // option queries still answer with defaults.
    EXPECT_EQ(db.Open("/proc/zykcfg-no-such-folder"), TDmDatabase::orCannotOpen);
    EXPECT_TRUE(db.sOpenProblem().contains("cannot be opened or created"));
    EXPECT_EQ(db.QueryOptStr("product_name"), "VX");
    EXPECT_TRUE(db.QueryCatgs().IsEmpty());
}

// Only the exact text "1" counts as on. "true", "on", " 1" with a space, "0" and the empty text
// all read as off.
TEST_F(DmDatabase, OptionSwitchesAreOnOnlyForExactlyOne)
{
    TDmDatabase db;
    db.Open(dir.path());
    struct Row {
        QString value;
        bool on;
    };
    for (const Row& r : {Row{"1", true}, Row{"true", false}, Row{"on", false}, Row{" 1", false}, Row{"0", false}, Row{"", false}}) {
        // The same key is written each time, and the insert must succeed although the key already
        // exists.
        ASSERT_TRUE(db.InsOptItem("switch", r.value, "", "SYS"));
        EXPECT_EQ(db.QueryOptBool("switch"), r.on) << r.value.toStdString();
        // b starts as the opposite of the expected value, so the check below proves that
        // QueryOptKeyExist wrote to it.
        bool b = !r.on;
        EXPECT_TRUE(db.QueryOptKeyExist("switch", b));
        EXPECT_EQ(b, r.on);
    }
    QString s = "unchanged";
    bool b = true;
    // For a missing key, both overloads return false and leave their output argument as it was.
    EXPECT_FALSE(db.QueryOptKeyExist("missing", s));
    EXPECT_FALSE(db.QueryOptKeyExist("missing", b));
    EXPECT_EQ(s, "unchanged");
    EXPECT_TRUE(b);
    EXPECT_FALSE(db.QueryOptBool("missing"));
    EXPECT_EQ(db.QueryOptStr("missing"), "");
    // The bool overload stores false as the text "0".
    ASSERT_TRUE(db.InsOptItem("flag", false, "c", "SYS"));
    EXPECT_EQ(db.QueryOptStr("flag"), "0");
    ASSERT_TRUE(db.InsOptItem("literal", "0", "c", "SYS"));  // a text literal is a text, not a Boolean
    EXPECT_EQ(db.QueryOptStr("literal"), "0");
}

TEST_F(DmDatabase, ValuesWithQuotesAreStoredAsTheyAreAndNeverRunAsSql)
{
    TDmDatabase db;
    db.Open(dir.path());
    // The text holds single quotes, double quotes, a statement end and a comment start. It must
    // come back byte for byte, and the option table must still exist afterwards.
    const QString tricky = "it's \"quoted\"'); DROP TABLE option; --";
    ASSERT_TRUE(db.InsOptItem(tricky, tricky, tricky, "OEM"));
    EXPECT_EQ(db.QueryOptStr(tricky), tricky);
    // Keys written like query text match no row.
    EXPECT_TRUE(db.QueryOpt("\" OR 1=1 --").IsEmpty());
    EXPECT_TRUE(db.QueryOpt("' OR '1'='1").IsEmpty());
    EXPECT_EQ(db.QueryOptStr("company_name"), "ZYK IOT");
    EXPECT_FALSE(db.IsFieldExist("option\" OR 1=1 --", "opt"));
    // A column name holding a double quote is accepted. IsFieldExist then finds it when asked with
    // the quote doubled.
    EXPECT_TRUE(db.InsFieldIfNotExist("param", "weird\"name", "varchar"));
    EXPECT_TRUE(db.IsFieldExist("param", "weird\"\"name"));
}

TEST_F(DmDatabase, QueriesReturnTheirRowsInTheirOrder)
{
    TDmDatabase db;
    db.Open(dir.path());
    // Rows are inserted out of order on purpose, so that the expected lists can only come from the
    // queries' own sorting.
    ASSERT_TRUE(db.Db().ExecBatch(
        "INSERT INTO category (catg_name, catg_own_category, catg_order) VALUES ('B', 'Dev', 2), ('A', 'Dev', 1), ('A1', 'A', 1);"
        "INSERT INTO perform (pfm_name, pfm_order) VALUES ('Z', 2), ('RELD', 1);"));
    // The result fits sorting by owning category and then by order: 'A' sorts before 'Dev', so A1
    // comes first, then A (order 1), then B (order 2).
    EXPECT_EQ(Column(db.QueryCatgs(), "catg_name"), (QStringList{"A1", "A", "B"}));
    EXPECT_EQ(Column(db.QueryPfm(), "pfm_name"), (QStringList{"RELD", "Z"}));
    // The row name is the category name with "cxGrid_Catg_" in front of it.
    EXPECT_EQ(TDmDatabase::GetCatgRowName("Net"), "cxGrid_Catg_Net");
}

TEST_F(DmDatabase, TheCommandSetHasOneRowPerParameterNameDownToTheDeepestCategory)
{
    TDmDatabase db;
    db.Open(dir.path());
    // A chain of four category levels. MODE belongs to two commands, and NOPARAM has no parameters
    // at all.
    ASSERT_TRUE(db.Db().ExecBatch(
        "INSERT INTO category (catg_name, catg_own_category, catg_order) VALUES"
        " ('L1', 'Dev', 1), ('L2', 'L1', 1), ('L3', 'L2', 1), ('L4', 'L3', 1), ('Other', 'Dev', 2);"
        "INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('TOP', 'L1', 1), ('DEEP', 'L4', 2), ('SOLO', 'Other', 3), ('NOPARAM', 'Other', 4);"
        "INSERT INTO param (param_name, param_own_cmd, param_order) VALUES ('MODE', 'TOP', 1), ('MODE', 'SOLO', 1), ('depth', 'DEEP', 1), ('x', 'SOLO', 2);"));
    const TDbCursor rows = db.QueryCCP();
    const QStringList names = Column(rows, "param_name");
    // MODE appears only once, although both TOP and SOLO own a parameter with that name.
    EXPECT_EQ(names.count("MODE"), 1);
    EXPECT_TRUE(names.contains("depth"));
    EXPECT_TRUE(names.contains("x"));
    // DEEP sits in L4, four levels below Dev, and is still reached.
    EXPECT_TRUE(Column(rows, "cmd_name").contains("DEEP"));
}

// Read-only commands: marked by a column older files lack; such a file, even one that cannot be migrated
// because it is write-protected, still loads and treats every command as writable.
TEST_F(DmDatabase, ReadOnlyCommandsAreMarkedByAColumnOlderFilesLack)
{
    // A cmd table without cmd_read_only. Made read-only below, the file can't be given the column,
    // and QueryReadOnlyCmds must work without it.
    const char* const olderCmdTable =
        "CREATE TABLE \"cmd\" (\"cmd_id\" INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, \"cmd_name\" varchar NOT NULL,"
        " \"cmd_own_category\" varchar NOT NULL, \"cmd_order\" REAL NOT NULL);"
        "INSERT INTO cmd (cmd_name, cmd_own_category, cmd_order) VALUES ('VER', 'Basic', 1), ('LINK', 'Basic', 2), ('DNS', 'Basic', 3);";
    MakeFile(Path("data.db"), olderCmdTable);
    QFile::setPermissions(Path("data.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    {
        TDmDatabase db;
        ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orReadOnly);
        EXPECT_FALSE(db.IsFieldExist("cmd", "cmd_read_only"));
        EXPECT_TRUE(db.QueryReadOnlyCmds().isEmpty());
        // A missing column gives an empty list and leaves no error behind.
        EXPECT_TRUE(db.sLastError().isEmpty()) << db.sLastError().toStdString();
    }
    QFile::setPermissions(Path("data.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TDmDatabase db;
    // Once the file can be written again, Open adds the column.
    ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    EXPECT_TRUE(db.IsFieldExist("cmd", "cmd_read_only"));
    EXPECT_TRUE(db.QueryReadOnlyCmds().isEmpty()) << "the added column marks nothing";
    const struct {
        const char* value;
        bool readOnly;
    } rows[] = {{"1", true}, {"2", true}, {"0", false}, {"", false}};
    for (const auto& row : rows) {
        // The value is bound as a parameter, so the empty text is stored as an empty text.
        ASSERT_TRUE(db.Db().Exec("UPDATE cmd SET cmd_read_only = ? WHERE cmd_name = 'LINK'", {QString::fromLatin1(row.value)}));
        EXPECT_EQ(db.QueryReadOnlyCmds().contains("LINK"), row.readOnly) << row.value;
    }
}

TEST(ShippedCommandSet, OpensAsItIsWithCommandsParametersAndQuickActions)
{
    QTemporaryDir dir;
    // ZYK_BIN_DIR is the build folder where the shipped data.db is found.
    ASSERT_TRUE(QFile::copy(QDir(ZYK_BIN_DIR).filePath("data.db"), dir.filePath("data.db")));
    // Owner read and write are set so that the copy opens as orOk and not as orReadOnly.
    QFile::setPermissions(dir.filePath("data.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    TDmDatabase db;
    ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk);
    // Exactly the fourteen default keys, so the shipped file holds no extra options.
    EXPECT_EQ(db.Db().Query("SELECT count(*) AS n FROM option").Value(0, "n"), "14");
    const TDbCursor ccp = db.QueryCCP();
    const QStringList commands = Column(ccp, "cmd_name");
    for (const char* word : {"VER", "WANN", "UART", "E", "KEEPALIVEA", "HEARTDT"})
        EXPECT_TRUE(commands.contains(word)) << word;
    // The distinct editor types used by the parameters, with the empty value of rows without a
    // parameter removed, sorted for comparison.
    QStringList editors = Column(ccp, "param_type");
    editors.removeDuplicates();
    editors.removeAll(QString());
    editors.sort();
    EXPECT_EQ(editors, (QStringList{"TcxComboBoxProperties", "TcxRadioGroupProperties", "TcxTextEditProperties"}));
    EXPECT_GE(db.QueryPfm().RowCount(), 6);
    EXPECT_EQ(db.QueryReadOnlyCmds(), (QStringList{"VER", "MAC", "SOCKLKA"})) << "what a module only reports";
    // Every row that has a parameter must also have an English caption.
    for (int r = 0; r < ccp.RowCount(); ++r)
        if (!ccp.Value(r, "param_name").isEmpty()) {
            EXPECT_FALSE(ccp.Value(r, "param_caption_en").isEmpty()) << ccp.Value(r, "param_name").toStdString();
        }
}
