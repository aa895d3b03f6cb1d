// The window's start-up with a program folder that keeps its files and a settings folder of the user's.
#include "uAppRun.h"
#include "uDmDatabase.h"
#include "uLogLineWidget.h"
#include "uMain.h"
#include "uWindowLabTest.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every file under a folder with its size and modification time: what "untouched" means.
QStringList Snapshot(const QString& AsDir)
{
    QStringList entries;
    // Recurses into subfolders, includes hidden entries, and leaves out "." and "..", so any file
    // written anywhere under the folder changes the result.
    QDirIterator it(AsDir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Modification time in milliseconds, together with size, detects a file that was rewritten
        // as well as one that was added.
        entries << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    // Sorted so that two snapshots compare equal regardless of the order in which the iterator
    // yields entries.
    entries.sort();
    return entries;
}

// SetUp creates an empty program folder but leaves the settings folder under "home" uncreated, so
// the program must make it on start; it returns early when the base fixture skipped or failed.
class PerUserFiles : public TWindowLabTest {
protected:
    void SetUp() override
    {
        TWindowLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QDir(dir.path()).mkpath("program");
        programDir = dir.filePath("program");
        cfgDir = dir.filePath("home/.config/zykcfg");
    }

    // Starts and stops the program once; the main log's text.
    QString RunOnce(const std::function<void(TAppRun&)>& check = nullptr)
    {
        // The check runs while the program is still up, before `Shutdown`; the log is flushed
        // first so that lines still pending are included in its text.
        TAppRun run(programDir, cfgDir);
        run.Start();
        run.MainForm()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(run.MainForm()));
        run.MainForm()->MainLogView()->Flush();
        const QString log = run.MainForm()->MainLogView()->Text();
        if (check)
            check(run);
        EXPECT_TRUE(run.Shutdown());
        return log;
    }

    QString programDir;
    QString cfgDir;
};

struct TShippedCase {
    const char* sWhat;
    const char* sShipped;  // the command database in the program folder, nullptr: none
    const char* sCopy;     // what the settings folder holds after the first start
};

const TShippedCase cShippedCases[] = {
    {"data.db is copied", "data.db", "data.db"},
    {"a program folder with only Kivvet.db gives a copy of it", "Kivvet.db", "Kivvet.db"},
    {"without a shipped database the settings folder gets a new one", nullptr, "data.db"},
};

} // namespace

TEST_F(PerUserFiles, FirstStartCopiesTheShippedDatabaseAndEverythingWrittenGoesToTheSettingsFolder)
{
    for (const TShippedCase& c : cShippedCases) {
        SCOPED_TRACE(c.sWhat);
        // Each case starts from a missing settings folder and from a program folder holding
        // neither database name, so one case's files cannot carry into the next.
        QDir(dir.filePath("home")).removeRecursively();
        for (const char* name : {"data.db", "Kivvet.db"})
            QFile::remove(QDir(programDir).filePath(name));
        if (c.sShipped) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), QDir(programDir).filePath(c.sShipped)));
        }
        // The program folder's data.db, where present, is made read-only, so the program cannot
        // write into it.
        QFile::setPermissions(QDir(programDir).filePath("data.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const QStringList before = Snapshot(programDir);

        const QString log = RunOnce([&](TAppRun& run) {
            EXPECT_EQ(run.Database()->sDbFile(), QDir(cfgDir).filePath(c.sCopy));
            EXPECT_EQ(run.Database()->OpenResult(), TDmDatabase::orOk) << run.Database()->sOpenProblem().toStdString();
            // A new database has no commands, while a copied one has the shipped ones.
            EXPECT_EQ(run.Database()->QueryCCP().IsEmpty(), c.sShipped == nullptr);
        });

        // The settings folder appears in the log exactly once.
        EXPECT_EQ(log.count(cfgDir), 1) << "the log names the settings folder once:\n" << log.toStdString();
        EXPECT_TRUE(log.contains(programDir)) << log.toStdString();
        EXPECT_TRUE(QFile::exists(QDir(cfgDir).filePath("Cfg.ini")));
        EXPECT_EQ(Snapshot(programDir), before) << "the program folder is left as it was";
        EXPECT_TRUE(QFileInfo(QDir(cfgDir).filePath(c.sCopy)).isWritable());
    }
}

TEST_F(PerUserFiles, TheUsersCopyIsKeptAcrossStarts)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), QDir(programDir).filePath("data.db")));
    RunOnce();
    {
        // The user's copy is edited between starts; the block's scope closes the database before
        // the second run opens it.
        TDmDatabase db;
        db.Open(cfgDir);
        ASSERT_TRUE(db.InsOptItem("product_name", "MINE", "", "SYS"));
    }
    RunOnce([](TAppRun& run) { EXPECT_TRUE(run.MainForm()->windowTitle().startsWith("ZYK-MINE V")); });
}

TEST_F(PerUserFiles, ASettingsFolderThatCannotBeMadeIsReportedAndTheShippedDatabaseIsOnlyRead)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZYK_DATA_DB), QDir(programDir).filePath("data.db")));
    QFile::setPermissions(QDir(programDir).filePath("data.db"), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Because "home" is a file, the settings folder under it cannot be created, and the program
    // falls back to reading the shipped database.
    QFile blocker(dir.filePath("home"));  // a file where the settings folder's parent should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QStringList before = Snapshot(programDir);

    TAppRun run(programDir, cfgDir);
    run.Start();
    run.MainForm()->MainLogView()->Flush();
    const QString log = run.MainForm()->MainLogView()->Text();
    EXPECT_TRUE(log.contains("cannot be created")) << log.toStdString();
    EXPECT_TRUE(log.contains("could not be copied")) << log.toStdString();
    EXPECT_EQ(run.Database()->sDbFile(), QDir(programDir).filePath("data.db"));
    EXPECT_EQ(run.Database()->OpenResult(), TDmDatabase::orReadOnly);
    EXPECT_FALSE(run.Database()->QueryCCP().IsEmpty()) << "the shipped commands are still there";
    QString error;
    // Shutdown reports failure here and passes back an error text.
    EXPECT_FALSE(run.Shutdown(&error));
    EXPECT_EQ(Snapshot(programDir), before);
}
