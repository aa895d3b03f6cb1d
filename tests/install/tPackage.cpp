// The Debian package as a user gets it: built by cpack from this build, unpacked with dpkg-deb into throwaway
// roots (nothing is installed on this machine), then looked at and run.
#include "uTestSkip.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

namespace {

// The result of one run: iExit stays -1 when the program didn't start, didn't finish, or ended by
// a signal. sOut holds stdout and stderr together.
struct TRun {
    int iExit = -1;
    QString sOut;
};

// Waits up to 300000 ms, five minutes. A program that fails to start also makes waitForFinished
// return false, so that case gets the same message and an exit of -1.
TRun RunProgram(const QString& AsProgram, const QStringList& AArgs, const QProcessEnvironment& AEnv = QProcessEnvironment::systemEnvironment(),
         const QString& AsDir = {})
{
    QProcess p;
    p.setProcessEnvironment(AEnv);
    // The two output channels are merged, so that a failure message shows what the program wrote
    // to stderr.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!AsDir.isEmpty())
        p.setWorkingDirectory(AsDir);
    p.start(AsProgram, AArgs);
    TRun r;
    if (!p.waitForFinished(300000)) {
        r.sOut = QStringLiteral("%1 did not finish: %2").arg(AsProgram, p.errorString());
        return r;
    }
    // A crash counts as -1, so that no crash can pass as exit code 0.
    r.iExit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.sOut = QString::fromUtf8(p.readAll());
    return r;
}

// Both macros check for exit code 0 and print the program's whole output when it fails.
#define EXPECT_RUN_OK(run) EXPECT_EQ((run).iExit, 0) << (run).sOut.toStdString()
#define ASSERT_RUN_OK(run) ASSERT_EQ((run).iExit, 0) << (run).sOut.toStdString()

// Every entry under a folder with its size and modification time: what "untouched" means.
QStringList Snapshot(const QString& AsDir)
{
    QStringList entries;
    // Hidden and system entries are included, and subfolders are walked. The list is sorted so
    // that the order of traversal does not matter.
    QDirIterator it(AsDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        entries << QStringLiteral("%1 %2 %3").arg(info.filePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    entries.sort();
    return entries;
}

// Whether the process has a handler for SIGTERM (its "SigCgt" mask in /proc).
bool HandlesSigTerm(qint64 AiPid)
{
    // A process that has already gone has no status file, and counts as having no handler.
    QFile status(QStringLiteral("/proc/%1/status").arg(AiPid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGTERM - 1));
    return false;
}

QStringList FileNames(const QString& AsDir)
{
    // Only files, hidden ones included, sorted by name. Folders are left out, so a created
    // subfolder does not show here.
    return QDir(AsDir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

class Package : public ::testing::Test {
protected:
    // One package for every test: building it is the slow part.
    static void SetUpTestSuite()
    {
        // Static, so the built package outlives each test and is removed only in
        // TearDownTestSuite.
        FBuildDir = new QTemporaryDir;
        const TRun cpack = RunProgram(QStringLiteral(ZYK_CPACK), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                                           QStringLiteral(ZYK_CPACK_CONFIG), QStringLiteral("-B"), FBuildDir->path()});
        FsBuildLog = cpack.sOut;
        const QStringList debs = QDir(FBuildDir->path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // FsDeb is set only when cpack exits with 0 and leaves exactly one .deb. Otherwise it
        // stays empty, and SetUp stops every test with the build log.
        if (cpack.iExit == 0 && debs.size() == 1)
            FsDeb = QDir(FBuildDir->path()).filePath(debs.first());
    }
    static void TearDownTestSuite()
    {
        delete FBuildDir;
        FBuildDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(FsDeb.isEmpty()) << "cpack made no single package:\n" << FsBuildLog.toStdString();
        // work is a separate temporary folder for each test, made before SetUp runs.
        ASSERT_TRUE(work.isValid());
    }

    // The package's files unpacked into a fresh folder under the test's own; that folder.
    QString Unpack(const QString& AsName)
    {
        const QString root = work.filePath(AsName);
        QDir().mkpath(root);
        // dpkg-deb -x writes the package's files under root without running any of its scripts. A
        // failure is recorded but does not stop the test, and the checks that follow then fail.
        const TRun run = RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), FsDeb, root});
        EXPECT_RUN_OK(run);
        return root;
    }

    static QString Field(const QString& AsName)
    {
        // dpkg-deb -f prints the value of one control field. Trimmed, it can be compared directly.
        return RunProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), FsDeb, AsName}).sOut.trimmed();
    }

    // Effective uid 0. The tests that mount namespaces or call setcap skip themselves without it.
    static bool IsRoot() { return geteuid() == 0; }

    static QTemporaryDir* FBuildDir;
    static QString FsDeb;
    static QString FsBuildLog;
    QTemporaryDir work;
};

QTemporaryDir* Package::FBuildDir = nullptr;
QString Package::FsDeb;
QString Package::FsBuildLog;

struct TLayoutEntry {
    const char* sPath;
    const char* sLinkTarget;  // a symbolic link to this, or nullptr for a regular file
    bool bExecutable;
};

// The programs and database sit in usr/lib/zykcfg. The usr/bin entries are relative links to them.
const TLayoutEntry cLayout[] = {
    {"usr/lib/zykcfg/zykcfg", nullptr, true},
    {"usr/lib/zykcfg/zykcfg-cli", nullptr, true},
    {"usr/lib/zykcfg/zykcfg-modsim", nullptr, true},
    {"usr/lib/zykcfg/data.db", nullptr, false},
    {"usr/bin/zykcfg", "../lib/zykcfg/zykcfg", true},
    {"usr/bin/zykcfg-cli", "../lib/zykcfg/zykcfg-cli", true},
    {"usr/bin/zykcfg-modsim", "../lib/zykcfg/zykcfg-modsim", true},
    {"usr/share/applications/org.zykcfg.ZykCfg.desktop", nullptr, false},
    {"usr/share/icons/hicolor/scalable/apps/zykcfg.svg", nullptr, false},
    {"usr/share/metainfo/org.zykcfg.ZykCfg.metainfo.xml", nullptr, false},
    {"usr/share/man/man1/zykcfg-cli.1.gz", nullptr, false},
    {"usr/share/man/man1/zykcfg-modsim.1.gz", nullptr, false},
    {"usr/share/bash-completion/completions/zykcfg-cli", nullptr, false},
};

} // namespace

TEST_F(Package, HoldsTheProgramFolderItsLinksAndTheDesktopFiles)
{
    const QString root = Unpack("root");
    for (const TLayoutEntry& e : cLayout) {
        SCOPED_TRACE(e.sPath);
        const QFileInfo info(QDir(root).filePath(e.sPath));
        // exists() follows links, so a dangling link would fail it. isSymLink() lets the link
        // itself pass here, and its target is checked next.
        ASSERT_TRUE(info.exists() || info.isSymLink());
        if (e.sLinkTarget)
            EXPECT_EQ(info.symLinkTarget(), QDir::cleanPath(info.absolutePath() + "/" + e.sLinkTarget));
        else
            EXPECT_FALSE(info.isSymLink());
        EXPECT_EQ(info.isExecutable(), e.bExecutable);
        EXPECT_GT(info.size(), 0);
    }
    // Only the package's own folders: no file of it lands anywhere else.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"usr"});
    EXPECT_EQ(QDir(root + "/usr/lib").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"zykcfg"});

    // It depends on what the programs load at run time and on setcap for the post-install step.
    const QString depends = Field("Depends");
    for (const char* package : {"libqt6widgets6", "libqt6network6", "libqt6serialport6", "libsqlite3-0", "qt6-qpa-plugins", "libcap2-bin"})
        EXPECT_TRUE(depends.contains(package)) << package << " missing from " << depends.toStdString();
    EXPECT_EQ(Field("Package"), "zykcfg");

    // The programs run from the unpacked tree through their links, and the database is the shipped one.
    const TRun version = RunProgram(root + "/usr/bin/zykcfg-cli", {"--version"});
    EXPECT_RUN_OK(version);
    EXPECT_TRUE(version.sOut.startsWith("zykcfg-cli ")) << version.sOut.toStdString();
    QFile db(root + "/usr/lib/zykcfg/data.db");
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    // An SQLite file starts with the 16-byte header "SQLite format 3" followed by a NUL.
    EXPECT_TRUE(db.read(16).startsWith("SQLite format 3"));
}

TEST_F(Package, DesktopEntryAndMetadataAreValidAndTheManualPagesNameEveryCommand)
{
    const QString root = Unpack("root");
    const QString desktop = root + "/usr/share/applications/org.zykcfg.ZykCfg.desktop";
    // A validator that is missing leaves its file unchecked: the test then ends as skipped, after the rest.
    QStringList missingValidators;
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        // The check runs only when the validator is on PATH.
        EXPECT_RUN_OK(RunProgram("desktop-file-validate", {desktop}));
    } else {
        missingValidators << "desktop-file-validate (package desktop-file-utils)";
    }
    if (!QStandardPaths::findExecutable("appstreamcli").isEmpty()) {
        EXPECT_RUN_OK(RunProgram("appstreamcli", {"validate", "--no-net", root + "/usr/share/metainfo/org.zykcfg.ZykCfg.metainfo.xml"}));
    } else {
        missingValidators << "appstreamcli (package appstream)";
    }
    QFile entry(desktop);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains("\nExec=zykcfg\n"));
    EXPECT_TRUE(text.contains("\nIcon=zykcfg\n"));

    // The path is passed as $1, and "_" fills $0, so the shell never parses the path itself.
    const TRun page = RunProgram("sh", {"-c", "gzip -dc \"$1\"", "_", root + "/usr/share/man/man1/zykcfg-cli.1.gz"});
    ASSERT_RUN_OK(page);
    EXPECT_TRUE(page.sOut.contains(".TH ZYKCFG-CLI"));
    const TRun usage = RunProgram(root + "/usr/bin/zykcfg-cli", {"--help"});
    // The part of the help text between "Commands:\n" and the next blank line.
    const QString commands = usage.sOut.section("Commands:\n", 1).section("\n\n", 0, 0);
    for (const QString& line : commands.split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("   "))
            continue;  // a summary's further line
        // The first word of a command line is the command's name. Each name needs a ".SS" section
        // in the page.
        const QString command = line.trimmed().section(' ', 0, 0);
        EXPECT_TRUE(page.sOut.contains(".SS " + command + "\n")) << command.toStdString() << " has no section in the manual page";
    }
    const TRun simPage = RunProgram("sh", {"-c", "gzip -dc \"$1\"", "_", root + "/usr/share/man/man1/zykcfg-modsim.1.gz"});
    // Manual pages write each hyphen as "\-". The C++ literal here is the text \-\-module.
    EXPECT_TRUE(simPage.sOut.contains("\\-\\-module")) << simPage.sOut.toStdString();
    // The skip comes after every other check, so that a missing validator does not hide other
    // failures.
    if (!missingValidators.isEmpty())
        ZYK_SKIP("not validated, not installed: " + missingValidators.join(", ").toStdString());
}

struct TFolderCase {
    const char* sWhat;
    bool bReadOnlyProgramFolder;
    bool bXdgConfigHome;      // XDG_CONFIG_HOME set, else only HOME
    // A path relative to the test's folder. For the writable case it lies inside the unpacked
    // tree.
    const char* sExpectedDir; // where Cfg.ini and data.db land, under the test's folder ("root/..." inside the tree)
};

const TFolderCase cFolderCases[] = {
    {"read-only program folder, XDG_CONFIG_HOME set", true, true, "xdg/zykcfg"},
    {"read-only program folder, HOME only", true, false, "home/.config/zykcfg"},
    {"a program folder that can be written keeps its files, as an unpacked archive does", false, true, "root/usr/lib/zykcfg"},
};

TEST_F(Package, StartedFromTheUnpackedTreeTheWindowWritesOnlyWhereItChose)
{
    if (!IsRoot())
        ZYK_SKIP("needs root: the window runs in a network namespace of its own, with its program folder mounted read-only");
    for (const TFolderCase& c : cFolderCases) {
        SCOPED_TRACE(c.sWhat);
        // Cleared for each case, so that files written in an earlier case don't count for this
        // one.
        QDir(work.path()).removeRecursively();
        QDir().mkpath(work.path());
        const QString root = Unpack("root");
        const QString appDir = root + "/usr/lib/zykcfg";
        for (const char* dir : {"xdg", "home", "cwd"})
            QDir(work.path()).mkpath(dir);
        const QStringList before = Snapshot(root);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the window start without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", work.filePath("home"));
        if (c.bXdgConfigHome)
            env.insert("XDG_CONFIG_HOME", work.filePath("xdg"));
        else
            env.remove("XDG_CONFIG_HOME");
        // Its own network namespace (loopback only) and mount namespace, both gone when it exits.
        const QString mountReadOnly = c.bReadOnlyProgramFolder ? "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && " : "";
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(work.filePath("cwd"));
        program.setProcessChannelMode(QProcess::MergedChannels);
        // unshare and sh each exec the next program, so the process QProcess watches ends up being
        // zykcfg itself, and its pid is the one checked for SIGTERM.
        program.start("unshare", {"--mount", "--net", "sh", "-c", mountReadOnly + "exec \"$2\"", "_", appDir, root + "/usr/bin/zykcfg"});
        ASSERT_TRUE(program.waitForStarted());

        // Once it handles SIGTERM, a SIGTERM ends it as closing the window does, settings saved.
        const bool handles = QTest::qWaitFor([&] { return HandlesSigTerm(program.processId()) || program.state() == QProcess::NotRunning; }, 120000);
        ASSERT_TRUE(handles && program.state() == QProcess::Running) << program.readAll().toStdString();
        // terminate() sends SIGTERM.
        program.terminate();
        ASSERT_TRUE(program.waitForFinished(60000));
        const QString output = QString::fromUtf8(program.readAll());
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << output.toStdString();

        // Cfg.ini and data.db must both be found in the folder this case expects.
        const QStringList written = FileNames(work.filePath(c.sExpectedDir));
        EXPECT_TRUE(written.contains("Cfg.ini")) << written.join(' ').toStdString();
        EXPECT_TRUE(written.contains("data.db")) << written.join(' ').toStdString();
        EXPECT_EQ(FileNames(work.filePath("cwd")), QStringList{"SoftCfg.ini"}) << "the remembered fields stay in the working folder";
        if (c.bReadOnlyProgramFolder) {
            EXPECT_EQ(Snapshot(root), before) << "the program folder is left as it was";
            // Nothing lands beside the chosen folder either.
            const QString other = c.bXdgConfigHome ? work.filePath("home") : work.filePath("xdg");
            EXPECT_TRUE(QDir(other).isEmpty()) << other.toStdString();
        } else {
            // With a writable program folder, neither the XDG folder nor HOME gets any file.
            EXPECT_TRUE(QDir(work.filePath("xdg")).isEmpty());
            EXPECT_TRUE(QDir(work.filePath("home")).isEmpty());
        }
    }
}

TEST_F(Package, TheCliFromAReadOnlyProgramFolderReadsTheUsersSettings)
{
    const QString root = Unpack("root");
    const QString appDir = root + "/usr/lib/zykcfg";
    const QString cfgDir = work.filePath("xdg/zykcfg");
    QDir().mkpath(cfgDir);
    QFile cfg(cfgDir + "/Cfg.ini");  // unreadable on purpose: the CLI names the file it read in its warning
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    // The length of 17 is given so that the NUL byte is written too. "[Search]\n" is 9 bytes,
    // "Port=1" is 6, then the NUL and the newline.
    cfg.write(QByteArray("[Search]\nPort=1\0\n", 17));
    cfg.close();
    const QStringList before = Snapshot(root);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", work.filePath("xdg"));
    env.insert("HOME", work.filePath("home"));
    const QString cli = root + "/usr/bin/zykcfg-cli";
    TRun run;
    // Root still writes through permission bits, so only a read-only mount keeps it out of the
    // folder.
    if (IsRoot()) {
        // Root writes through permission bits: the program folder is mounted read-only in a namespace of its own.
        run = RunProgram("unshare", {"--mount", "sh", "-c", "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\" completion", "_", appDir, cli}, env);
    } else {
        // Without root, the folder's write bits are removed for the run and the owner's write bit
        // is given back afterwards.
        QFile::setPermissions(appDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
        run = RunProgram(cli, {"completion"}, env);
        QFile::setPermissions(appDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    EXPECT_RUN_OK(run);
    // The warning must name the file under XDG_CONFIG_HOME, which shows the CLI looked there.
    EXPECT_TRUE(run.sOut.contains("settings file " + cfgDir + "/Cfg.ini is malformed")) << run.sOut.toStdString();
    EXPECT_EQ(Snapshot(root), before);
    EXPECT_EQ(FileNames(cfgDir), QStringList{"Cfg.ini"}) << "the CLI writes nothing";
}

TEST_F(Package, ThePostInstallStepLetsTheProgramsBindLowPorts)
{
    if (!IsRoot())
        ZYK_SKIP("needs root: setcap");
    // getcap often sits in an sbin folder that is not on a normal user's PATH, so both places are
    // searched.
    if (QStandardPaths::findExecutable("getcap", {"/usr/sbin", "/sbin"}).isEmpty() && QStandardPaths::findExecutable("getcap").isEmpty())
        ZYK_SKIP("getcap is not installed (package libcap2-bin)");
    const QString root = Unpack("root");
    const QString control = work.filePath("control");
    // dpkg-deb -e extracts the control files, postinst among them, into the given folder.
    ASSERT_RUN_OK(RunProgram("dpkg-deb", {"-e", FsDeb, control}));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The capabilities are looked for on the unpacked files, so the script must act under
    // DPKG_ROOT and not on the system.
    env.insert("DPKG_ROOT", root);
    // The sbin folders are added because setcap usually lives there.
    env.insert("PATH", env.value("PATH") + ":/usr/sbin:/sbin");
    ASSERT_RUN_OK(RunProgram("sh", {control + "/postinst", "configure"}, env));

    struct {
        const char* sProgram;
        bool bBindsLowPorts;
    } const programs[] = {{"zykcfg", true}, {"zykcfg-cli", true}, {"zykcfg-modsim", false}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.sProgram);
        // Each getcap call gets its own sbin folders on PATH. Its output names the capability for
        // a program that holds one.
        const TRun cap = RunProgram("sh", {"-c", "PATH=$PATH:/usr/sbin:/sbin getcap \"$1\"", "_", root + "/usr/lib/zykcfg/" + p.sProgram});
        EXPECT_RUN_OK(cap);
        EXPECT_EQ(cap.sOut.contains("cap_net_bind_service=ep"), p.bBindsLowPorts) << cap.sOut.toStdString();
    }
    // A program with the capability still starts.
    EXPECT_RUN_OK(RunProgram(root + "/usr/bin/zykcfg-cli", {"--version"}));
}
