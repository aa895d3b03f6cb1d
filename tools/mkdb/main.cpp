// Builds the shipped command database: the program's own schema and options, then the rows of a .sql file.
#include "uDmDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: zykcfg-mkdb COMMANDS.sql OUTPUT.db\n";
        return 2;
    }
    QFile sql(args[1]);
    if (!sql.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "cannot read " << args[1] << ": " << sql.errorString() << "\n";
        return 1;
    }
    // The output path is made absolute so the scratch directory beside it and the final rename use
    // the same folder whatever the working directory is. An old output file is removed first so
    // that nothing is left in the way of QFile::rename.
    const QString output = QFileInfo(args[2]).absoluteFilePath();
    QFile::remove(output);
    QDir().mkpath(QFileInfo(output).absolutePath());
    TDmDatabase db;
    const QString tempDir = QFileInfo(output).absolutePath() + QStringLiteral("/.mkdb");
    QDir(tempDir).removeRecursively();
    QDir().mkpath(tempDir);
    // Open is given a directory, not a file. The SQL file is then run as one batch. Either failure
    // prints the last SQL error followed by the open problem.
    if (db.Open(tempDir) != TDmDatabase::orOk || !db.Db().ExecBatch(QString::fromUtf8(sql.readAll()))) {
        QTextStream(stderr) << "cannot build the command database: " << db.sLastError() << db.sOpenProblem() << "\n";
        return 1;
    }
    const QString built = db.sDbFile();
    // The database is closed before the move, so the file is no longer held open when it is
    // renamed into place.
    db.Close();
    // The exit status is 0 only when the built file reaches the output path. The scratch directory
    // is removed whether or not the move succeeded.
    const bool moved = QFile::rename(built, output);
    QDir(tempDir).removeRecursively();
    return moved ? 0 : 1;
}
