#pragma once
// The command database: which file, its schema and migrations, the option defaults and every query.
#include "uSqlite.h"

#include <QString>

class TOrders;

class TDmDatabase {
public:
    enum TOpenResult {
        orOk,           // the chosen file is open for reading and writing
        orReadOnly,     // the file is write-protected: it is read, nothing is written to it
        orNotDatabase,  // the file is not an SQLite database: left untouched, no command set
        orCannotOpen    // the file cannot be opened or created: no command set
    };

    TDmDatabase() = default;
    ~TDmDatabase();

    // Start-up: chooses "data.db" or "Kivvet.db" in `AsAppDir`, creates the schema, migrates and
    // inserts the missing options. When the file cannot be used, an empty in-memory command set
    // with the default options stands in, so every query still answers.
    TOpenResult Open(const QString& AsAppDir);
    void Close();
    // The command database file of a program folder: "data.db", else an existing "Kivvet.db", else
    // "data.db" (to be created).
    static QString ChooseDbFile(const QString& AsAppDir);
    // A program folder that cannot be written keeps its command database for everyone and each user works
    // on a copy: unless `AsUserDir` already holds a command database, the file ChooseDbFile picks in
    // `AsAppDir` is copied there under its own name, writable by the user. `AsCopied` names the copy (empty
    // when nothing was copied); false with the reason when the copy failed.
    static bool CopyToUserDir(const QString& AsAppDir, const QString& AsUserDir, QString& AsCopied, QString& AsError);

    // The file chosen at start-up, and a message for the user when it could not be used as it is.
    QString sDbFile() const { return FsDbFile; }
    TOpenResult OpenResult() const { return FOpenResult; }
    QString sOpenProblem() const { return FsOpenProblem; }
    QString sLastError() const { return FDb.sLastError(); }

    bool SetDatabase(const QString& AsDbFile);
    bool IsFieldExist(const QString& AsTableName, const QString& AsFieldName);
    bool InsFieldIfNotExist(const QString& AsTableName, const QString& AsFieldName, const QString& AsType);

    TDbCursor QueryCatgs();
    TDbCursor QueryCCP();
    TDbCursor QueryOpt(const QString& AsKey);
    // The commands marked read-only (`cmd_read_only` other than 0), in command order; none in a file
    // without that column. Static so that tools reading a file of their own share the rule.
    QStringList QueryReadOnlyCmds() { return QueryReadOnlyCmds(FDb); }
    static QStringList QueryReadOnlyCmds(TSqliteDb& ADb);
    TDbCursor QueryPfm();
    bool QueryOptKeyExist(const QString& AsKey, QString& AsValue);
    bool QueryOptKeyExist(const QString& AsKey, bool& AbValue);
    QString QueryOptStr(const QString& AsKey);
    bool QueryOptBool(const QString& AsKey);
    bool InsOptItem(const QString& AsKey, const QString& AsValue, const QString& AsCpt, const QString& AsType);
    bool InsOptItem(const QString& AsKey, bool AbValue, const QString& AsCpt, const QString& AsType);
    // Keeps a literal value such as "0" from choosing the Boolean overload.
    bool InsOptItem(const QString& AsKey, const char* AsValue, const QString& AsCpt, const QString& AsType)
    {
        return InsOptItem(AsKey, QString::fromUtf8(AsValue), AsCpt, AsType);
    }

    // Clears `AOrders` and fills it with one query order per command of the command set, each with its
    // parameters (uDmDatabaseOrders.cpp).
    void DefQueryOrders(TOrders& AOrders);

    static QString GetCatgRowName(const QString& AsCatgName);

    // The raw connection, for tools and tests that inspect the file.
    TSqliteDb& Db() { return FDb; }

private:
    bool CreateSchema();
    bool Migrate();
    bool InsertMissingOptions();
    bool PrepareFile();
    void UseEmptyCommandSet(TOpenResult result, const QString& problem);

    TSqliteDb FDb;
    QString FsDbFile;
    TOpenResult FOpenResult = orCannotOpen;
    QString FsOpenProblem;
};
