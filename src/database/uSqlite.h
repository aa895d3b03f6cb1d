#pragma once
// A thin owner of one SQLite connection: prepared statements with bound values, rows read as text.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

struct sqlite3;

// Rows of one query, read from the first to the last; columns found by name (the first of equal names).
class TDbCursor {
public:
    TDbCursor() = default;
    TDbCursor(QStringList columns, std::vector<QStringList> rows);

    int RowCount() const { return int(FRows.size()); }
    bool IsEmpty() const { return FRows.empty(); }
    const QStringList& Columns() const { return FColumns; }
    // The column's text in row `row`; a NULL or a missing column reads as an empty text.
    QString Value(int row, const QString& column) const;

private:
    QStringList FColumns;
    std::vector<QStringList> FRows;
};

class TSqliteDb {
public:
    enum TOpenMode { omReadWriteCreate, omReadOnly, omMemory };

    TSqliteDb() = default;
    ~TSqliteDb();
    TSqliteDb(const TSqliteDb&) = delete;
    TSqliteDb& operator=(const TSqliteDb&) = delete;

    bool Open(const QString& fileName, TOpenMode mode);
    void Close();
    bool IsOpen() const { return FDb != nullptr; }
    bool IsReadOnly() const;

    // Runs one or more statements without parameters.
    bool ExecBatch(const QString& sql);
    // Runs one statement with its `?` parameters bound in order.
    bool Exec(const QString& sql, const QVariantList& params = {});
    TDbCursor Query(const QString& sql, const QVariantList& params = {});

    QString sLastError() const { return FsLastError; }
    // The SQLite result code of the last failure (SQLITE_NOTADB, SQLITE_READONLY, ...), 0 after success.
    int iLastErrorCode() const { return FiLastErrorCode; }

private:
    bool Run(const QString& sql, const QVariantList& params, TDbCursor* result);
    void SetError();

    sqlite3* FDb = nullptr;
    QString FsLastError;
    int FiLastErrorCode = 0;
};

// A name quoted as an SQL identifier.
QString SqlIdentifier(const QString& name);
