/*
 * Opens the command database that a program folder names and decides whether it can be used as it
 * is; otherwise it falls back to an empty in-memory set, so every query still has tables to run
 * against. Open chooses the file and probes it. For a writable file it then runs PrepareFile:
 * schema, then column migrations, then the missing option defaults, each step needing the one
 * before. The remaining methods are thin queries and inserts over the single TSqliteDb connection.
 * Several steps read its last error code to tell "not found" from "failed".
 */
#include "uDmDatabase.h"

#include "uPublic.h"
#include "uResText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

// IF NOT EXISTS makes the script harmless to run on every open. Rows link by name, not by id:
// catg_own_category and cmd_own_category name a category, and param_own_cmd names a command.
const char* const cSchema = R"SQL(CREATE TABLE IF NOT EXISTS "category" (
	"catg_id"  INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
	"catg_name"  varchar NOT NULL,
	"catg_caption"  varchar,
	"catg_hint"  varchar,
	"catg_own_category"  varchar NOT NULL,
	"catg_order"  REAL NOT NULL,
	"catg_enable"  INTEGER,
	"catg_visible"  INTEGER,
	"catg_expand"  INTEGER DEFAULT 0,
	CONSTRAINT "分类名" UNIQUE ("catg_name" ASC)
);
CREATE TABLE IF NOT EXISTS "cmd" (
	"cmd_id"  INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
	"cmd_name"  varchar NOT NULL,
	"cmd_own_category"  varchar NOT NULL,
	"cmd_order"  REAL NOT NULL,
	CONSTRAINT "命令字" UNIQUE ("cmd_name" ASC)
);
CREATE TABLE IF NOT EXISTS "param" (
	"param_id"  INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,
	"param_name"  varchar NOT NULL,
	"param_caption"  varchar,
	"param_hint"  varchar,
	"param_type"  varchar,
	"param_optional"  varchar,
	"param_def"  varchar,
	"param_own_cmd"  varchar,
	"param_order"  REAL NOT NULL
);
CREATE TABLE IF NOT EXISTS "perform" (
	"pfm_name"  varchar NOT NULL,
	"pfm_caption"  varchar,
	"pfm_bolda"  INTEGER NOT NULL DEFAULT 0,
	"pfm_content"  varchar,
	"pfm_order"  REAL NOT NULL,
	PRIMARY KEY ("pfm_name" ASC)
);
CREATE TABLE IF NOT EXISTS "option" (
	"opt_key"  varchar NOT NULL,
	"opt_value"  varchar NOT NULL,
	"opt_caption"  varchar,
	"opt_type"  varchar,
	PRIMARY KEY ("opt_key" ASC)
);
)SQL";

// One column to add to an existing table when it is missing.
struct TMigration {
    const char* sTable;
    const char* sField;
    const char* sType;
};
// Migrate applies these in order and skips each entry whose column already exists.
constexpr TMigration cMigrations[] = {
    {"category", "catg_caption_en", "varchar"},
    {"param", "param_caption_en", "varchar"},
    {"perform", "pfm_caption_en", "varchar"},
    // 1 marks a command a module only reports (its version, its MAC, a link state): read, never set.
    {"cmd", "cmd_read_only", "INTEGER"},
};

// sValue is a QString because one default comes from gsProductName at run time.
struct TOptionDefault {
    const char* sKey;
    QString sValue;
    const char* sCaption;
    const char* sType;
};

// Built on each call. InsertMissingOptions writes only the keys a file lacks, so values a user
// changed are kept.
std::vector<TOptionDefault> OptionDefaults()
{
    return {
        {"company_name", QStringLiteral("ZYK IOT"), "公司名称", "OEM"},
        {"company_short_name", QStringLiteral("ZYK"), "公司短名称", "OEM"},
        {"website", QStringLiteral("www.zyk-iot.example"), "网址", "OEM"},
        {"technical_support", QStringLiteral("support.zyk-iot.example"), "技术支持", "OEM"},
        {"product_name", gsProductName, "产品名称", "OEM"},
        {"eth_fw_up_enable", QStringLiteral("1"), "ETH固件升级（1:启用 0:禁用）", "SYS"},
        {"fw_up_enable", QStringLiteral("1"), "固件升级（1:启用 0:禁用）", "SYS"},
        {"use_uart_enable", QStringLiteral("1"), "通过串口操作（1:启用 0:禁用）", "SYS"},
        {"use_udp_enable", QStringLiteral("1"), "通过网络操作（1:启用 0:禁用）", "SYS"},
        {"default_use_udp", QStringLiteral("1"), "默认用UDP（1:是 0:否）", "SYS"},
        {"multi_lang_enable", QStringLiteral("1"), "切换语言（1:启用 0:禁用）", "SYS"},
        {"encfg_enable", QStringLiteral("1"), "进入配置状态（1:显示 0:隐藏）", "SYS"},
        {"entm_enable", QStringLiteral("1"), "退出配置状态（1:显示 0:隐藏）", "SYS"},
        {"auto_send_e", QStringLiteral("1"), "自动发送 AT+E（1:是 0:否）", "CMD"},
    };
}

// A missing file is not write-protected, so Open goes on to create it.
bool IsWriteProtected(const QString& file)
{
    // The permission bits, not access(): a file the user marked read-only stays untouched even for root.
    const QFileInfo info(file);
    return info.exists() && !(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

} // namespace

TDmDatabase::~TDmDatabase() { Close(); }

void TDmDatabase::Close() { FDb.Close(); }

// An empty AsAppDir stays empty, giving a bare file name relative to the current directory. When
// both files exist the first name wins; when neither exists the first name is returned, so Open
// creates it.
QString TDmDatabase::ChooseDbFile(const QString& AsAppDir)
{
    QString dir = AsAppDir;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString dataDb = dir + gsDbFileName;
    const QString kivvetDb = dir + QStringLiteral("Kivvet.db");
    return QFileInfo::exists(dataDb) ? dataDb : QFileInfo::exists(kivvetDb) ? kivvetDb : dataDb;
}

bool TDmDatabase::CopyToUserDir(const QString& AsAppDir, const QString& AsUserDir, QString& AsCopied, QString& AsError)
{
    AsCopied.clear();
    const QString source = ChooseDbFile(AsAppDir);
    // Nothing is copied when the user folder already holds either name or the program folder holds
    // neither; both cases return true with AsCopied empty.
    if (QFileInfo::exists(ChooseDbFile(AsUserDir)) || !QFileInfo::exists(source))
        return true;
    // The copy keeps the source's name, so ChooseDbFile on the user folder finds it with the same
    // priority.
    const QString target = QDir(AsUserDir).filePath(QFileInfo(source).fileName());
    QFile file(source);
    if (!file.copy(target)) {
        AsError = file.errorString();
        QFile::remove(target);  // a partial copy is no copy
        return false;
    }
    // The shipped file may be read-only; the user's copy is theirs to change.
    QFile copy(target);
    copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    AsCopied = target;
    return true;
}

// Each failure path sets FOpenResult and FsOpenProblem together; only orOk leaves FsOpenProblem
// empty.
TDmDatabase::TOpenResult TDmDatabase::Open(const QString& AsAppDir)
{
    FsDbFile = ChooseDbFile(AsAppDir);
    FsOpenProblem.clear();

    // A protected file is opened read-only from the start, so no write is tried on it.
    const bool readOnly = IsWriteProtected(FsDbFile);
    if (!FDb.Open(FsDbFile, readOnly ? TSqliteDb::omReadOnly : TSqliteDb::omReadWriteCreate)) {
        UseEmptyCommandSet(orCannotOpen, LoadResText(resDbCannotOpen).arg(FsDbFile, FDb.sLastError()));
        return FOpenResult;
    }
    // SQLite reads the header lazily: the first query tells whether the file is a database at all.
    FDb.Query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    if (FDb.iLastErrorCode() == SQLITE_NOTADB) {
        UseEmptyCommandSet(orNotDatabase, LoadResText(resDbNotDatabase).arg(FsDbFile));
        return FOpenResult;
    }
    if (FDb.iLastErrorCode() != 0) {
        UseEmptyCommandSet(orCannotOpen, LoadResText(resDbCannotOpen).arg(FsDbFile, FDb.sLastError()));
        return FOpenResult;
    }
    // Either the permission bits or SQLite itself may report read-only. A read-only file skips
    // PrepareFile, so its schema and options are used as found.
    FOpenResult = readOnly || FDb.IsReadOnly() ? orReadOnly : orOk;
    if (FOpenResult == orReadOnly) {
        FsOpenProblem = LoadResText(resDbReadOnly).arg(FsDbFile);
        return FOpenResult;
    }
    // If a write is refused during preparation, the result downgrades to read-only and the file
    // stays open. Any other failure drops the file in favour of the in-memory set.
    if (!PrepareFile()) {
        // The error text is taken before anything else runs on the connection.
        const QString error = FDb.sLastError();
        if (FDb.iLastErrorCode() == SQLITE_READONLY) {
            FOpenResult = orReadOnly;
            FsOpenProblem = LoadResText(resDbReadOnly).arg(FsDbFile);
        } else {
            UseEmptyCommandSet(orCannotOpen, LoadResText(resDbCannotOpen).arg(FsDbFile, error));
        }
    }
    return FOpenResult;
}

bool TDmDatabase::PrepareFile()
{
    // Short-circuits in order: migrations need the tables, and option inserts need the option
    // table.
    return CreateSchema() && Migrate() && InsertMissingOptions();
}

// The in-memory connection gets the same schema and default options, so queries answer with empty
// command tables; the result of PrepareFile is not checked here.
void TDmDatabase::UseEmptyCommandSet(TOpenResult result, const QString& problem)
{
    FOpenResult = result;
    FsOpenProblem = problem;
    FDb.Open(QString(), TSqliteDb::omMemory);
    PrepareFile();
}

// Switches the connection to another file without schema preparation and without changing
// FOpenResult or FsOpenProblem.
bool TDmDatabase::SetDatabase(const QString& AsDbFile)
{
    FDb.Close();
    FsDbFile = AsDbFile;
    return FDb.Open(AsDbFile, TSqliteDb::omReadWriteCreate);
}

bool TDmDatabase::CreateSchema() { return FDb.ExecBatch(QString::fromUtf8(cSchema)); }

// Stops at the first column that cannot be checked or added.
bool TDmDatabase::Migrate()
{
    for (const TMigration& m : cMigrations)
        if (!InsFieldIfNotExist(QString::fromLatin1(m.sTable), QString::fromLatin1(m.sField), QString::fromLatin1(m.sType)))
            return false;
    return true;
}

// A key that is found is left untouched. A key that is not found is inserted only if the lookup
// itself did not fail, as checked through the last error code.
bool TDmDatabase::InsertMissingOptions()
{
    for (const TOptionDefault& opt : OptionDefaults()) {
        QString existing;
        const QString key = QString::fromLatin1(opt.sKey);
        if (QueryOptKeyExist(key, existing))
            continue;
        if (FDb.iLastErrorCode() != 0)
            return false;
        if (!InsOptItem(key, opt.sValue, QString::fromUtf8(opt.sCaption), QString::fromLatin1(opt.sType)))
            return false;
    }
    return true;
}

// Searches the table's stored CREATE statement for the field name as a substring. LIKE ignores
// ASCII case and treats _ as any character. ALTER TABLE ADD updates that statement, so a column
// added by Migrate is found on the next open.
bool TDmDatabase::IsFieldExist(const QString& AsTableName, const QString& AsFieldName)
{
    const TDbCursor rows = FDb.Query(QStringLiteral("SELECT * FROM sqlite_master WHERE name = ? AND sql LIKE ?"),
                                     {AsTableName, QLatin1Char('%') + AsFieldName + QLatin1Char('%')});
    return !rows.IsEmpty();
}

bool TDmDatabase::InsFieldIfNotExist(const QString& AsTableName, const QString& AsFieldName, const QString& AsType)
{
    if (IsFieldExist(AsTableName, AsFieldName))
        return true;
    // An empty result together with an error means the check failed, not that the column is
    // missing.
    if (FDb.iLastErrorCode() != 0)
        return false;
    static const QStringList allowedTypes{QStringLiteral("varchar"), QStringLiteral("INTEGER"), QStringLiteral("REAL")};
    // Any type other than these three names becomes varchar, so only known words reach the ALTER
    // statement.
    const QString type = allowedTypes.contains(AsType, Qt::CaseInsensitive) ? AsType : QStringLiteral("varchar");
    return FDb.Exec(QStringLiteral("ALTER TABLE %1 ADD %2 %3").arg(SqlIdentifier(AsTableName), SqlIdentifier(AsFieldName), type));
}

TDbCursor TDmDatabase::QueryCatgs()
{
    // Grouped by parent category, then by order within it.
    return FDb.Query(QStringLiteral("SELECT * FROM \"category\" ORDER BY category.catg_own_category ASC, category.catg_order ASC"));
}

// Walks up to five levels of categories below the roots owned by 'Dev' and attaches the commands
// of any level and their parameters. GROUP BY param_name leaves one row per parameter name.
// Commands without parameters have a NULL param_name and share a single group.
TDbCursor TDmDatabase::QueryCCP()
{
    return FDb.Query(QStringLiteral(
        "SELECT * FROM category AS a\n"
        "\tLEFT JOIN category AS b ON b.catg_own_category = a.catg_name\n"
        "\tLEFT JOIN category AS c ON c.catg_own_category = b.catg_name\n"
        "\tLEFT JOIN category AS d ON d.catg_own_category = c.catg_name\n"
        "\tLEFT JOIN category AS e ON e.catg_own_category = d.catg_name\n"
        "\tLEFT JOIN cmd ON cmd_own_category = a.catg_name OR cmd_own_category = b.catg_name\n"
        "\t\tOR cmd_own_category = c.catg_name OR cmd_own_category = d.catg_name OR cmd_own_category = e.catg_name\n"
        "\tLEFT JOIN param ON param_own_cmd = cmd_name\n"
        "WHERE a.catg_own_category = 'Dev'\n"
        "GROUP BY param.param_name\n"
        "ORDER BY a.catg_order, b.catg_order, c.catg_order, d.catg_order, e.catg_order, cmd_order, param_order"));
}

QStringList TDmDatabase::QueryReadOnlyCmds(TSqliteDb& ADb)
{
    // SELECT *: a file without the column reads it as empty, so every command stays writable.
    const TDbCursor rows = ADb.Query(QStringLiteral("SELECT * FROM \"cmd\" ORDER BY cmd_order"));
    QStringList words;
    // Any value whose toInt is not 0 marks the command; text that is not a number reads as 0.
    for (int row = 0; row < rows.RowCount(); ++row)
        if (rows.Value(row, QStringLiteral("cmd_read_only")).toInt() != 0)
            words << rows.Value(row, QStringLiteral("cmd_name"));
    return words;
}

TDbCursor TDmDatabase::QueryOpt(const QString& AsKey)
{
    return FDb.Query(QStringLiteral("SELECT * FROM \"option\" WHERE opt_key = ?"), {AsKey});
}

TDbCursor TDmDatabase::QueryPfm()
{
    return FDb.Query(QStringLiteral("SELECT * FROM \"perform\" ORDER BY perform.pfm_order"));
}

// Only the first row is read; opt_key is the primary key, so at most one row matches.
bool TDmDatabase::QueryOptKeyExist(const QString& AsKey, QString& AsValue)
{
    const TDbCursor rows = QueryOpt(AsKey);
    if (rows.IsEmpty())
        return false;
    AsValue = rows.Value(0, QStringLiteral("opt_value"));
    return true;
}

// Only the exact text "1" reads as true, so "true" or "2" read as false. AbValue is left untouched
// when the key is missing.
bool TDmDatabase::QueryOptKeyExist(const QString& AsKey, bool& AbValue)
{
    QString value;
    if (!QueryOptKeyExist(AsKey, value))
        return false;
    AbValue = value == QLatin1String("1");
    return true;
}

// Empty when the key is missing, the same as an empty stored value.
QString TDmDatabase::QueryOptStr(const QString& AsKey)
{
    QString value;
    QueryOptKeyExist(AsKey, value);
    return value;
}

// A missing key reads as false.
bool TDmDatabase::QueryOptBool(const QString& AsKey) { return QueryOptStr(AsKey) == QLatin1String("1"); }

bool TDmDatabase::InsOptItem(const QString& AsKey, const QString& AsValue, const QString& AsCpt, const QString& AsType)
{
    // INSERT OR REPLACE overwrites an existing key's whole row, caption and type included.
    return FDb.Exec(QStringLiteral("INSERT OR REPLACE INTO option ( opt_key, opt_value, opt_caption, opt_type ) VALUES ( ?, ?, ?, ? )"),
                    {AsKey, AsValue, AsCpt, AsType});
}

bool TDmDatabase::InsOptItem(const QString& AsKey, bool AbValue, const QString& AsCpt, const QString& AsType)
{
    return InsOptItem(AsKey, AbValue ? QStringLiteral("1") : QStringLiteral("0"), AsCpt, AsType);
}

// For example, "Net" gives "cxGrid_Catg_Net".
QString TDmDatabase::GetCatgRowName(const QString& AsCatgName) { return QStringLiteral("cxGrid_Catg_%1").arg(AsCatgName); }
