/*
 * Tests where the configuration files go: ChooseCfgDir keeps them in the program folder when it
 * can be written and otherwise points at a zykcfg folder under XDG_CONFIG_HOME or ~/.config, and
 * MakeCfgDir creates the chosen path. Each choice case builds its folder layout in a fresh
 * temporary folder and sets HOME and XDG_CONFIG_HOME through TEnvGuard, which restores the old
 * environment when the case ends.
 */
#include "uUserFiles.h"
#include "uUnprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class TEnvGuard {
public:
    // Records whether the variable was set and its old value before changing it; a null AsValue
    // unsets the variable rather than setting it empty.
    TEnvGuard(const char* AsName, const QString& AsValue) : FsName(AsName), FbHad(qEnvironmentVariableIsSet(AsName)), FOld(qgetenv(AsName))
    {
        if (AsValue.isNull())
            qunsetenv(AsName);
        else
            qputenv(AsName, AsValue.toLocal8Bit());
    }
    ~TEnvGuard()
    {
        // A variable that was unset before is unset again, not left set to an empty value.
        if (FbHad)
            qputenv(FsName, FOld);
        else
            qunsetenv(FsName);
    }

private:
    // Kept as the caller's pointer, so the name must outlive the guard; string literals do.
    const char* FsName;
    bool FbHad;
    QByteArray FOld;
};

struct TChoiceCase {
    const char* sWhat;
    const char* sAppDir;   // under the test's folder; "<file>" is a plain file, "<ro>" a folder without write bits
    const char* sXdg;      // XDG_CONFIG_HOME under the test's folder, nullptr: unset
    const char* sExpected; // under the test's folder; nullptr: the program folder itself
    bool bPerUser;
};

// sExpected is relative to the temporary folder and carries the trailing slash the chooser adds.
const TChoiceCase cChoiceCases[] = {
    {"a program folder that can be written keeps the files", "app", "xdg", nullptr, false},
    {"a missing program folder sends them to XDG_CONFIG_HOME", "gone", "xdg", "xdg/zykcfg/", true},
    {"without XDG_CONFIG_HOME they go to ~/.config", "gone", nullptr, "home/.config/zykcfg/", true},
    {"a file where the folder should be is no folder", "<file>", "xdg", "xdg/zykcfg/", true},
    {"a folder without write permission", "<ro>", "xdg", "xdg/zykcfg/", true},
};

} // namespace

TEST(UserFiles, TheProgramFolderWhenItCanBeWrittenElseTheUsersConfigurationFolder)
{
    // Root writes through permission bits: the cases run as an unprivileged user.
    RunUnprivileged([] {
        for (const TChoiceCase& c : cChoiceCases) {
            SCOPED_TRACE(c.sWhat);
            QTemporaryDir tmp;
            ASSERT_TRUE(tmp.isValid());
            QDir(tmp.path()).mkpath("app");
            QDir(tmp.path()).mkpath("home");
            QString appDir = tmp.filePath(c.sAppDir);
            // The markers are replaced by a real plain file or a read-only folder before the
            // choice is made.
            if (QString(c.sAppDir) == "<file>") {
                appDir = tmp.filePath("app.bin");
                QFile f(appDir);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            } else if (QString(c.sAppDir) == "<ro>") {
                appDir = tmp.filePath("ro");
                QDir().mkpath(appDir);
                // Owner read and execute without write makes the folder unwritable for the
                // unprivileged user.
                QFile::setPermissions(appDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            }
            // HOME points into the temporary folder so the ~/.config fallback also lands inside
            // it.
            const TEnvGuard home("HOME", tmp.filePath("home"));
            const TEnvGuard xdg("XDG_CONFIG_HOME", c.sXdg ? tmp.filePath(c.sXdg) : QString());

            const TrCfgDirChoice choice = ChooseCfgDir(appDir);
            // When the program folder is kept, it is expected back with a slash added.
            const QString expected = c.sExpected ? tmp.filePath(c.sExpected) : appDir + "/";
            EXPECT_EQ(choice.sDir, expected);
            EXPECT_EQ(choice.bPerUser, c.bPerUser);
            EXPECT_FALSE(QFileInfo::exists(tmp.filePath("xdg/zykcfg"))) << "choosing creates nothing";
            EXPECT_FALSE(QFileInfo::exists(tmp.filePath("home/.config")));
            // Write permission is given back so QTemporaryDir can remove the folder; in cases
            // without "ro" there is no such folder to act on.
            QFile::setPermissions(tmp.filePath("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    });
}

TEST(UserFiles, MakeCfgDirCreatesTheWholePathOrSaysWhyNot)
{
    QTemporaryDir tmp;
    QString error;
    const QString nested = tmp.filePath("a/b/zykcfg/");
    // All missing levels are created in one call.
    EXPECT_TRUE(MakeCfgDir(nested, error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(nested).isDir());
    EXPECT_TRUE(MakeCfgDir(nested, error)) << "an existing folder is fine";

    QFile blocker(tmp.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    error.clear();
    // A plain file in the path makes creation fail, and the error text must say why.
    EXPECT_FALSE(MakeCfgDir(tmp.filePath("file/zykcfg/"), error));
    EXPECT_FALSE(error.isEmpty());
}
