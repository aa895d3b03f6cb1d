/*
 * Wraps one SQLite connection. Open picks the flags for the mode and sets how the connection
 * behaves; ExecBatch runs raw statement text; Exec and Query share Run, which prepares one
 * statement, binds the parameters by position, steps through every row and copies each cell as
 * text into a TDbCursor. Every failure goes through SetError, which stores the connection's error
 * code and message, and each success resets the code to 0. Open must succeed first: without a
 * handle every call fails with SQLITE_CANTOPEN.
 */
#include "uSqlite.h"

#include <sqlite3.h>

TDbCursor::TDbCursor(QStringList columns, std::vector<QStringList> rows)
    : FColumns(std::move(columns)), FRows(std::move(rows))
{
}

QString TDbCursor::Value(int row, const QString& column) const
{
    // indexOf finds the first column with that name, so when a query has two equal column names
    // only the first is read; a row or column outside the cursor yields an empty string.
    const qsizetype col = FColumns.indexOf(column);
    if (row < 0 || row >= RowCount() || col < 0)
        return {};
    return FRows[size_t(row)].value(col);
}

TSqliteDb::~TSqliteDb() { Close(); }

bool TSqliteDb::Open(const QString& fileName, TOpenMode mode)
{
    Close();
    // FULLMUTEX opens the connection in serialized mode, so SQLite itself locks around each call
    // on this handle.
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case omReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case omReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case omMemory: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY; break;
    }
    const QByteArray name = mode == omMemory ? QByteArray(":memory:") : fileName.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &FDb, flags, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 normally hands back a handle even when it fails, so SetError can read
        // its code and message from it. When that code is 0, the return code is kept instead, and
        // Close then frees the handle.
        SetError();
        if (FiLastErrorCode == 0)
            FiLastErrorCode = rc;
        Close();
        return false;
    }
    // Only primary result codes are reported, so iLastErrorCode compares against plain values such
    // as SQLITE_BUSY.
    sqlite3_extended_result_codes(FDb, 0);
    // A locked database is retried for up to 2000 ms before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(FDb, 2000);
    FsLastError.clear();
    FiLastErrorCode = 0;
    return true;
}

void TSqliteDb::Close()
{
    if (FDb)
        sqlite3_close_v2(FDb);
    FDb = nullptr;
}

// sqlite3_db_readonly gives -1 when there is no database named main, so only an exact 1 counts as
// read-only.
bool TSqliteDb::IsReadOnly() const { return FDb && sqlite3_db_readonly(FDb, "main") == 1; }

void TSqliteDb::SetError()
{
    FiLastErrorCode = FDb ? sqlite3_errcode(FDb) : SQLITE_CANTOPEN;
    FsLastError = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb)) : QStringLiteral("unable to open database file");
}

bool TSqliteDb::ExecBatch(const QString& sql)
{
    if (!FDb) {
        SetError();
        return false;
    }
    // sqlite3_exec runs the statements of the text in turn and stops at the first one that fails;
    // the statements before it stay done.
    if (sqlite3_exec(FDb, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        SetError();
        return false;
    }
    FiLastErrorCode = 0;
    return true;
}

bool TSqliteDb::Exec(const QString& sql, const QVariantList& params) { return Run(sql, params, nullptr); }

TDbCursor TSqliteDb::Query(const QString& sql, const QVariantList& params)
{
    TDbCursor cursor;
    Run(sql, params, &cursor);
    return cursor;
}

bool TSqliteDb::Run(const QString& sql, const QVariantList& params, TDbCursor* result)
{
    if (!FDb) {
        SetError();
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(FDb, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        SetError();
        return false;
    }
    // SQLite numbers its parameters from 1. A Bool binds as the integer 0 or 1; every type other
    // than null, Int, LongLong, Bool and Double binds as its text form.
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        if (v.isNull())
            sqlite3_bind_null(stmt, i + 1);
        else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool)
            sqlite3_bind_int64(stmt, i + 1, v.toLongLong());
        else if (v.typeId() == QMetaType::Double)
            sqlite3_bind_double(stmt, i + 1, v.toDouble());
        else {
            const QByteArray text = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `text` is
            // freed at the end of this branch.
            sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
    // Column names are read before stepping, so a query that returns no rows still yields its
    // columns.
    QStringList columns;
    const int columnCount = sqlite3_column_count(stmt);
    for (int c = 0; c < columnCount; ++c)
        columns.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
    std::vector<QStringList> rows;
    int rc = SQLITE_OK;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList row;
        row.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            // sqlite3_column_text is called before sqlite3_column_bytes so that the length counts
            // the UTF-8 form; a NULL cell gives a null pointer and reads as an empty string.
            row.append(text ? QString::fromUtf8(text, sqlite3_column_bytes(stmt, c)) : QString());
        }
        rows.push_back(std::move(row));
    }
    // Any code other than SQLITE_DONE after the last row is a failure, and the rows read before it
    // still reach the cursor.
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        SetError();
    else
        FiLastErrorCode = 0;
    sqlite3_finalize(stmt);
    if (result)
        *result = TDbCursor(std::move(columns), std::move(rows));
    return ok;
}

QString SqlIdentifier(const QString& name)
{
    // Each embedded double quote is doubled before the name is wrapped, so the name my"t yields
    // "my""t".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
