// The zykcfg.fleet collection as an integrator runs it: ansible-playbook in a control namespace reaches two
// site hosts over real SSH (each site namespace runs its own sshd with throwaway keys), and each site host
// drives its own network of simulated modules with zykcfg-cli. What the playbooks report is checked against
// what the modules hold, read with zykcfg-cli on the site.
//
//   ctl 10.8.1.1/24 --veth-- site1 10.8.1.2/24, 10.1.0.1/16 --veth-- mods1 (modules 10.1.0.10, .11)
//   ctl 10.8.2.1/24 --veth-- site2 10.8.2.2/24, 10.2.0.1/16 --veth-- mods2 (modules 10.2.0.10, .11, .12)
#include "uNetTestKit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace {

// One site of the lab: its two namespaces, the address its sshd listens on, and the sshd and
// simulator processes Build starts in them.
struct TSite {
    QString sNs, sModsNs;
    QString sSshIp;          // where the control namespace reaches the site's sshd
    int iLan = 0;            // the modules' network 10.<lan>.0.0/16
    int iModules = 0;
    QProcess* Sshd = nullptr;
    QProcess* Sim = nullptr;
};

// The LAN goes in as two hex digits and 10 + the module number as four, in upper case: MacOf(2, 1)
// ends in "02000B". Module numbers ascend in the same order as the strings, which the facts test
// relies on.
QString MacOf(int AiLan, int AiNo) { return QStringLiteral("02A00A%1%2").arg(AiLan, 2, 16, QLatin1Char('0')).arg(10 + AiNo, 4, 16, QLatin1Char('0')).toUpper(); }

// The hosts' results of one task, by host name, from the run's report.
QJsonObject TaskHosts(const QJsonObject& ARun, const QString& AsTask)
{
    // The first task whose name matches, across every play, is used. A missing task or an unparsed
    // report gives an empty object, so the later lookups yield empty values and the checks fail
    // instead of crashing.
    for (const QJsonValue& play : ARun.value(QStringLiteral("plays")).toArray())
        for (const QJsonValue& task : play.toObject().value(QStringLiteral("tasks")).toArray())
            if (task.toObject().value(QStringLiteral("task")).toObject().value(QStringLiteral("name")).toString() == AsTask)
                return task.toObject().value(QStringLiteral("hosts")).toObject();
    return {};
}

class AnsibleFleet : public ::testing::Test {
protected:
    // Without the lab nothing is built and each test skips in SetUp. A build failure is kept as
    // text rather than thrown, so every test reports the same reason.
    static void SetUpTestSuite()
    {
        if (!TNetLab::SkipReason().isEmpty())
            return;
        FWork = std::make_unique<TWork>();
        FsSetupError = FWork->Build();
    }
    // Destroying TWork ends the lab and removes the temporary folder along with its keys, configs
    // and reports.
    static void TearDownTestSuite() { FWork.reset(); }

    void SetUp() override
    {
        // The skip comes first, so a machine without the lab never reaches the assertion on a
        // setup error that was never set.
        SKIP_UNLESS_LAB();
        ASSERT_TRUE(FsSetupError.isEmpty()) << FsSetupError.toStdString();
    }

    // Everything the tests share: the lab, the keys, sshd and the simulators per site, the collection
    // installed for the control namespace.
    struct TWork {
        TNetLab Lab;
        QTemporaryDir Dir;
        QString sCtl;
        TSite Sites[2];

        QString Path(const QString& AsName) const { return Dir.filePath(AsName); }

        // Returns an empty string on success, or the first reason setup failed. It stops at the
        // first error because each step relies on the files, namespaces or processes made before
        // it.
        QString Build()
        {
            for (const char* tool : {"ansible-playbook", "ansible-galaxy", "ssh-keygen"})
                if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                    return QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(QString::fromLatin1(tool));
            if (!QFile::exists(QStringLiteral("/usr/sbin/sshd")))
                return QStringLiteral("/usr/sbin/sshd is not installed (scripts/install-deps.sh installs openssh-server)");
            if (!Lab.IsOk() || !Dir.isValid())
                return Lab.sError() + QStringLiteral(" / no temporary folder");
            // sshd's unprivileged child chroots here; the ssh service would make it on start.
            if (!QDir().mkpath(QStringLiteral("/run/sshd")))
                return QStringLiteral("/run/sshd cannot be made");
            // One client key serves both sites: its public half becomes the single authorized_keys
            // file that every sshd reads.
            if (QString e = Keygen(QStringLiteral("user_key")); !e.isEmpty())
                return e;
            if (!QFile::copy(Path(QStringLiteral("user_key.pub")), Path(QStringLiteral("authorized_keys"))))
                return QStringLiteral("authorized_keys cannot be written");

            sCtl = Lab.AddNs(QStringLiteral("ctl"));
            QString knownHosts;
            // For site i + 1 (no is "1" or "2"), ctl's 10.8.<no>.1 is linked to the site's
            // 10.8.<no>.2, and the site's 10.<no>.0.1/16 is linked to the modules namespace.
            for (int i = 0; i < 2; ++i) {
                TSite& s = Sites[i];
                const QString no = QString::number(i + 1);
                s.iLan = i + 1;
                s.iModules = i == 0 ? 2 : 3;
                s.sSshIp = QStringLiteral("10.8.%1.2").arg(no);
                s.sNs = Lab.AddNs(QStringLiteral("site") + no);
                s.sModsNs = Lab.AddNs(QStringLiteral("mods") + no);
                Lab.Link(sCtl, QStringLiteral("10.8.%1.1/24").arg(no), s.sNs, s.sSshIp + QStringLiteral("/24"));
                // The returned device in the modules namespace carries module 0's address, and the
                // other modules' addresses are added to that same device.
                const QString dev = Lab.Link(s.sNs, QStringLiteral("10.%1.0.1/16").arg(no), s.sModsNs, TTwoLanLab::ModuleIp(s.iLan, 0) + QStringLiteral("/16"));
                QStringList more;
                // m starts at 1 because module 0 got its address with the link; for site 2 this
                // adds modules 1 and 2.
                for (int m = 1; m < s.iModules; ++m)
                    more << TTwoLanLab::ModuleIp(s.iLan, m) + QStringLiteral("/16");
                Lab.AddAddrs(s.sModsNs, dev, more);
                if (!Lab.IsOk())
                    return Lab.sError();

                // Each site gets its own host key. known_hosts pairs it with the site's SSH
                // address, so host_key_checking in ansible.cfg can verify the right host.
                if (QString e = Keygen(QStringLiteral("host_key") + no); !e.isEmpty())
                    return e;
                knownHosts += s.sSshIp + QLatin1Char(' ') + QString::fromLatin1(ReadFile(Path(QStringLiteral("host_key%1.pub").arg(no))));
                const QString config = Path(QStringLiteral("sshd%1.conf").arg(no));
                // sshd listens only on the site's control-side address. PidFile none keeps the two
                // daemons from sharing a pid file, only the key can log in, and StrictModes no
                // lets sshd accept key files in the temporary folder whatever their ownership.
                WriteFile(config, QStringLiteral("ListenAddress %1:22\n"
                                                 "HostKey %2\n"
                                                 "AuthorizedKeysFile %3\n"
                                                 "PidFile none\n"
                                                 "PermitRootLogin prohibit-password\n"
                                                 "PasswordAuthentication no\n"
                                                 "KbdInteractiveAuthentication no\n"
                                                 "UsePAM no\n"
                                                 "StrictModes no\n"
                                                 "Subsystem sftp /usr/lib/openssh/sftp-server\n")
                                      .arg(s.sSshIp, Path(QStringLiteral("host_key") + no), Path(QStringLiteral("authorized_keys")))
                                      .toUtf8());
                // -D keeps sshd in the foreground and -e sends its log to stderr, where WaitOutput
                // finds the listening line.
                s.Sshd = Lab.Spawn(s.sNs, QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
                if (!TNetLab::WaitOutput(s.Sshd, "Server listening on", 15000))
                    return QStringLiteral("sshd of site %1 did not start: %2").arg(no, QString::fromLocal8Bit(TNetLab::Output(s.Sshd)));

                // The third module of site 2 acknowledges NTPSER but keeps its old value.
                QStringList simArgs{QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--fw-expect"), Path(QStringLiteral("fw.bin")),
                                    QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0"), QStringLiteral("--modules"),
                                    TTwoLanLab::ModuleIp(s.iLan, 0) + QStringLiteral("+2")};
                // Only Sites[1] has three modules, so only that simulator gets the module that
                // ignores NTPSER.
                if (s.iModules == 3)
                    simArgs << QStringLiteral("--ignore-set") << QStringLiteral("NTPSER") << QStringLiteral("--module") << TTwoLanLab::ModuleIp(s.iLan, 2);
                // The image is written once, before the first simulator starts. Both simulators
                // expect the same path, and the firmware test passes that path as image.
                if (i == 0)
                    WriteFile(Path(QStringLiteral("fw.bin")), QByteArray("ZK20") + QByteArray(4096, '\x5a'));
                s.Sim = Lab.Spawn(s.sModsNs, QStringLiteral(ZYK_MODSIM), simArgs);
                if (!TNetLab::WaitOutput(s.Sim, "ready:", 15000))
                    return QStringLiteral("simulator of site %1 did not start: %2").arg(no, QString::fromLocal8Bit(TNetLab::Output(s.Sim)));
            }
            // Written after the loop because the file holds a line for each site.
            WriteFile(Path(QStringLiteral("known_hosts")), knownHosts.toUtf8());
            WriteConfig();

            // The collection as users get it: built into a tarball and installed from it, with no network.
            QString out;
            // HOME points at the temporary folder so ansible-galaxy keeps its per-user files
            // there. The install step names the tarball it expects the build to have written into
            // Dir.
            if (Lab.Run(sCtl, {QStringLiteral("ansible-galaxy"), QStringLiteral("collection"), QStringLiteral("build"), QStringLiteral(ZYK_COLLECTION_DIR),
                               QStringLiteral("--output-path"), Dir.path()},
                        &out, 120000)
                != 0)
                return QStringLiteral("ansible-galaxy collection build: ") + out;
            if (Lab.Run(sCtl, {QStringLiteral("env"), QStringLiteral("HOME=") + Dir.path(), QStringLiteral("ansible-galaxy"), QStringLiteral("collection"),
                               QStringLiteral("install"), QStringLiteral("-p"), Path(QStringLiteral("collections")),
                               Path(QStringLiteral("zykcfg-fleet-1.0.0.tar.gz"))},
                        &out, 120000)
                != 0)
                return QStringLiteral("ansible-galaxy collection install: ") + out;
            return {};
        }

        // An empty -N argument gives a key without a passphrase, which ssh in BatchMode can use
        // without prompting. The key is written as <name> and <name>.pub in Dir.
        QString Keygen(const QString& AsName)
        {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                                                   QStringLiteral("-C"), QStringLiteral("zykcfg-test"), QStringLiteral("-f"), Path(AsName)});
            if (!p.waitForFinished(30000) || p.exitCode() != 0)
                return QStringLiteral("ssh-keygen %1: %2").arg(AsName, QString::fromLocal8Bit(p.readAll()));
            return {};
        }

        // Everything ansible uses lives under Dir. -F /dev/null ignores any user ssh config,
        // BatchMode fails instead of prompting, forks = 2 lets both sites run at once, and the
        // zyk_report callback writes the report Playbook reads.
        void WriteConfig()
        {
            WriteFile(Path(QStringLiteral("ansible.cfg")),
                      QStringLiteral("[defaults]\n"
                                     "inventory = %1/inventory.yml\n"
                                     "collections_path = %1/collections\n"
                                     "local_tmp = %1/local-tmp\n"
                                     "remote_tmp = %1/remote-tmp\n"
                                     "interpreter_python = /usr/bin/python3\n"
                                     "host_key_checking = True\n"
                                     "retry_files_enabled = False\n"
                                     "callback_plugins = " ZYK_PLAYBOOK_DIR "/callback_plugins\n"
                                     "callbacks_enabled = zyk_report\n"
                                     "forks = 2\n"
                                     "[ssh_connection]\n"
                                     "ssh_args = -F /dev/null -o ControlMaster=no -o ControlPersist=no -o BatchMode=yes -o IdentitiesOnly=yes "
                                     "-o UserKnownHostsFile=%1/known_hosts\n"
                                     "pipelining = True\n")
                          .arg(Dir.path())
                          .toUtf8());
            QString hosts;
            for (int i = 0; i < 2; ++i) {
                // Each site host keeps its own files, as separate machines do.
                const QString own = Path(QStringLiteral("site%1").arg(i + 1));
                QDir().mkpath(own);
                // Each host's state, history and backups sit in its own folder; the profile test
                // checks that backup paths start with site<n>/backups/.
                hosts += QStringLiteral("    site%1:\n      ansible_host: %2\n      zykcfg_history: %3/FwUpHistory.ini\n      zykcfg_state_dir: %3\n"
                                        "      zykcfg_backup_dir: %3/backups\n")
                             .arg(i + 1)
                             .arg(Sites[i].sSshIp, own);
                // Only site2 gets a sheet. The profile test writes that file before running the
                // playbook; site1 has none.
                if (i == 1)
                    hosts += QStringLiteral("      zykcfg_sheet: %1\n").arg(Path(QStringLiteral("site2.csv")));
            }
            // The shared vars come first, and the host block is appended after "hosts:" with
            // matching indentation.
            WriteFile(Path(QStringLiteral("inventory.yml")),
                      QStringLiteral("sites:\n"
                                     "  vars:\n"
                                     "    ansible_user: root\n"
                                     "    ansible_ssh_private_key_file: %1\n"
                                     "    zykcfg_cli: %2\n"
                                     "    zykcfg_db: %3\n"
                                     "  hosts:\n")
                              .arg(Path(QStringLiteral("user_key")), QStringLiteral(ZYK_CLI), QStringLiteral(ZYK_DATA_DB))
                          .toUtf8()
                          + hosts.toUtf8());
        }
    };

    // A missing or unreadable file gives an empty array, which QJsonDocument turns into an empty
    // object.
    static QByteArray ReadFile(const QString& AsPath)
    {
        QFile f(AsPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A failed write is recorded as a test failure but does not stop the test.
    static void WriteFile(const QString& AsPath, const QByteArray& AContent)
    {
        QFile f(AsPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(AContent) != AContent.size())
            ADD_FAILURE() << AsPath.toStdString() << " cannot be written";
    }

    // One playbook run; iExit stays -1 unless the run sets it.
    struct TPlay {
        int iExit = -1;
        QString sLog;        // the command line, what ansible-playbook printed and the report
        QJsonObject Run;     // the report of tests/ansible/callback_plugins/zyk_report.py
        // The play recap's figure for a host ("changed", "failures", "ok", ...).
        int Stat(const QString& AsHost, const QString& AsWhat) const
        {
            // A missing host or figure gives -1, which keeps "no report" apart from a real 0.
            return Run.value(QStringLiteral("stats")).toObject().value(AsHost).toObject().value(AsWhat).toInt(-1);
        }
    };

    // ansible-playbook in the control namespace: one of tests/ansible's playbooks, extra variables
    // ("name=value") and options ("--check").
    static TPlay Playbook(const QString& AsPlaybook, const QStringList& AExtra = {})
    {
        // The simulators keep their state for the whole suite, so each test starts from what the
        // one before it left: after the profile test, every module holds HEARTTM=45.
        TWork& w = *FWork;
        const QString report = w.Path(QStringLiteral("report.json"));
        // The old report is removed so a run that writes none leaves Run empty instead of showing
        // the previous run's report.
        QFile::remove(report);
        QStringList argv{QStringLiteral("env"),
                         QStringLiteral("HOME=") + w.Dir.path(),
                         QStringLiteral("ANSIBLE_CONFIG=") + w.Path(QStringLiteral("ansible.cfg")),
                         QStringLiteral("ZYK_ANSIBLE_REPORT=") + report,
                         QStringLiteral("ansible-playbook"),
                         QStringLiteral(ZYK_PLAYBOOK_DIR "/") + AsPlaybook};
        // An argument starting with "-" passes through as an option, and anything else becomes
        // "-e". For example, {"profile_file=/p", "--check"} gives "-e profile_file=/p --check".
        for (const QString& e : AExtra)
            argv << (e.startsWith(QLatin1Char('-')) ? QStringList{e} : QStringList{QStringLiteral("-e"), e});
        TPlay play;
        // A 600000 ms limit covers firmware transfers on both sites.
        play.iExit = w.Lab.Run(w.sCtl, argv, &play.sLog, 600000);
        play.Run = QJsonDocument::fromJson(ReadFile(report)).object();
        // The log starts with the command line and ends with at most 20000 characters of the
        // report, to keep failure messages bounded.
        play.sLog = argv.join(QLatin1Char(' ')) + QLatin1Char('\n') + play.sLog + QString::fromUtf8(ReadFile(report)).left(20000);
        return play;
    }

    // What a module holds for some commands, read with zykcfg-cli on its site (a command it did not answer
    // is left out).
    static QMap<QString, QString> Held(const TSite& ASite, const QString& AsMac, const QStringList& ACmds)
    {
        QString out;
        // --wait 30000 gives the modules up to 30 s to answer, inside the 120000 ms limit on the
        // run.
        FWork->Lab.Run(ASite.sNs,
                       QStringList{QStringLiteral(ZYK_CLI), QStringLiteral("read"), AsMac} + ACmds
                           + QStringList{QStringLiteral("--json"), QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB), QStringLiteral("--wait"), QStringLiteral("30000")},
                       &out, 120000);
        QMap<QString, QString> held;
        // Each line is read as a JSON object, so lines that are not JSON give empty objects and
        // are skipped. The name comes from "command" or, failing that, "cmd", and only "ok" lines
        // count, so an unanswered command is simply absent.
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            const QString cmd = o.contains(QStringLiteral("command")) ? o.value(QStringLiteral("command")).toString() : o.value(QStringLiteral("cmd")).toString();
            if (!cmd.isEmpty() && o.value(QStringLiteral("status")).toString() == QStringLiteral("ok"))
                held.insert(cmd, o.value(QStringLiteral("value")).toString());
        }
        return held;
    }
    // An absent command gives an empty string.
    static QString Held(const TSite& ASite, const QString& AsMac, const QString& AsCmd) { return Held(ASite, AsMac, QStringList{AsCmd}).value(AsCmd); }

    // Each module's MAC and version as the site's own search lists them.
    static QMap<QString, QString> Versions(const TSite& ASite)
    {
        QString out;
        // Each JSON line that has a "mac" becomes an entry. A MAC listed twice keeps its last
        // version, so size() counts distinct modules.
        FWork->Lab.Run(ASite.sNs, {QStringLiteral(ZYK_CLI), QStringLiteral("discover"), QStringLiteral("--json"), QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)},
                       &out, 120000);
        QMap<QString, QString> found;
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.contains(QStringLiteral("mac")))
                found.insert(o.value(QStringLiteral("mac")).toString(), o.value(QStringLiteral("version")).toString());
        }
        return found;
    }

    // FWork and FsSetupError are shared by every test in the suite, and so are the lab and the
    // simulators they hold.
    static inline std::unique_ptr<TWork> FWork;
    static inline QString FsSetupError;
};

// The exit code is checked with the run's full log attached, so a failure shows what the playbook
// printed.
#define EXPECT_PLAY(play, code) EXPECT_EQ((play).iExit, code) << (play).sLog.toStdString()

}  // namespace

TEST_F(AnsibleFleet, FactsOfEachSiteListOnlyItsOwnModules)
{
    const TPlay play = Playbook(QStringLiteral("facts.yml"));
    EXPECT_PLAY(play, 0);
    // The name must match the task's name in the playbook exactly; otherwise hosts is empty.
    const QJsonObject hosts = TaskHosts(play.Run, QStringLiteral("The modules the site finds"));
    for (int i = 0; i < 2; ++i) {
        const TSite& s = FWork->Sites[i];
        SCOPED_TRACE(s.sNs.toStdString());
        const QJsonArray modules =
            hosts.value(QStringLiteral("site%1").arg(i + 1)).toObject().value(QStringLiteral("ansible_facts")).toObject().value(QStringLiteral("zykcfg_modules")).toArray();
        QStringList macs;
        for (const QJsonValue& m : modules) {
            const QJsonObject o = m.toObject();
            macs << o.value(QStringLiteral("mac")).toString();
            // local_ip is the site's own address on the modules' network, 10.<lan>.0.1, which
            // shows each site searched only its own network.
            EXPECT_EQ(o.value(QStringLiteral("local_ip")).toString(), QStringLiteral("10.%1.0.1").arg(s.iLan)) << play.sLog.toStdString();
            EXPECT_TRUE(o.value(QStringLiteral("ip")).toString().startsWith(QStringLiteral("10.%1.0.").arg(s.iLan)));
            EXPECT_FALSE(o.value(QStringLiteral("name")).toString().isEmpty());
            EXPECT_FALSE(o.value(QStringLiteral("version")).toString().isEmpty());
        }
        // After sorting, the found MACs line up with want, which MacOf fills in ascending order.
        macs.sort();
        QStringList want;
        for (int m = 0; m < s.iModules; ++m)
            want << MacOf(s.iLan, m);
        EXPECT_EQ(macs, want) << play.sLog.toStdString();
        // Gathering facts changes nothing on either site.
        EXPECT_EQ(play.Stat(QStringLiteral("site%1").arg(i + 1), QStringLiteral("changed")), 0);
    }
}

TEST_F(AnsibleFleet, ProfileWrittenWhereItDiffersThenNothingToChangeAndCheckModeWritesNothing)
{
    const QString profile = FWork->Path(QStringLiteral("pump.profile"));
    // The comment line checks that the profile reader skips it.
    WriteFile(profile, "# pumps of every site\nHEARTDT=pump-beat\nHEARTTM=45\nUARTFT=100\n");
    // Site 2's first module gets its own heartbeat text; an empty cell keeps the profile's.
    WriteFile(FWork->Path(QStringLiteral("site2.csv")),
              QStringLiteral("MAC,HEARTDT\n%1,pump-one\n%2,\n%3,\n").arg(MacOf(2, 0), MacOf(2, 1), MacOf(2, 2)).toUtf8());
    const QString profileVar = QStringLiteral("profile_file=") + profile;

    const TPlay first = Playbook(QStringLiteral("profile.yml"), {profileVar});
    EXPECT_PLAY(first, 0);
    for (int i = 0; i < 2; ++i) {
        const TSite& s = FWork->Sites[i];
        // changed counts tasks, not modules: a value of 1 means the one writing task changed
        // something on that host, however many modules it wrote.
        EXPECT_EQ(first.Stat(QStringLiteral("site%1").arg(i + 1), QStringLiteral("changed")), 1) << first.sLog.toStdString();
        for (int m = 0; m < s.iModules; ++m) {
            const QMap<QString, QString> want{{QStringLiteral("HEARTDT"), i == 1 && m == 0 ? QStringLiteral("pump-one") : QStringLiteral("pump-beat")},
                                              {QStringLiteral("HEARTTM"), QStringLiteral("45")},
                                              {QStringLiteral("UARTFT"), QStringLiteral("100")}};
            EXPECT_EQ(Held(s, MacOf(s.iLan, m), want.keys()), want) << MacOf(s.iLan, m).toStdString();
        }
    }

    // Each written module's values before the run were kept, as a profile that restores them.
    const QJsonObject written = TaskHosts(first.Run, QStringLiteral("The site's modules hold the profile"));
    for (int i = 0; i < 2; ++i) {
        const QJsonArray backups = written.value(QStringLiteral("site%1").arg(i + 1)).toObject().value(QStringLiteral("backups")).toArray();
        EXPECT_EQ(backups.size(), FWork->Sites[i].iModules) << first.sLog.toStdString();
        for (const QJsonValue& b : backups) {
            EXPECT_TRUE(b.toString().startsWith(FWork->Path(QStringLiteral("site%1/backups/").arg(i + 1)))) << b.toString().toStdString();
            const QByteArray kept = ReadFile(b.toString());
            EXPECT_TRUE(kept.contains("HEARTTM=30\n") && kept.contains("HEARTDT=heart\n")) << b.toString().toStdString() << ":\n" << kept.toStdString();
        }
    }

    // A second run finds nothing that differs: no task changes anything, and one task reports ok.
    const TPlay again = Playbook(QStringLiteral("profile.yml"), {profileVar});
    EXPECT_PLAY(again, 0);
    for (const QString& host : {QStringLiteral("site1"), QStringLiteral("site2")}) {
        EXPECT_EQ(again.Stat(host, QStringLiteral("changed")), 0) << again.sLog.toStdString();
        EXPECT_EQ(again.Stat(host, QStringLiteral("ok")), 1) << again.sLog.toStdString();
    }

    const QString other = FWork->Path(QStringLiteral("night.profile"));
    // This profile differs from what the modules now hold only in HEARTTM (90 against 45), so each
    // module shows exactly one difference.
    WriteFile(other, "HEARTDT=pump-beat\nHEARTTM=90\nUARTFT=100\n");
    const TPlay check = Playbook(QStringLiteral("profile.yml"), {QStringLiteral("profile_file=") + other, QStringLiteral("--check"), QStringLiteral("--diff")});
    EXPECT_PLAY(check, 0);
    const QJsonObject checked = TaskHosts(check.Run, QStringLiteral("The site's modules hold the profile"));
    for (int i = 0; i < 2; ++i) {
        const TSite& s = FWork->Sites[i];
        const QString host = QStringLiteral("site%1").arg(i + 1);
        EXPECT_EQ(check.Stat(host, QStringLiteral("changed")), 1) << check.sLog.toStdString();
        // Every module is listed with the one command that differs, and diff mode shows it.
        const QJsonObject result = checked.value(host).toObject();
        const QJsonArray modules = result.value(QStringLiteral("modules")).toArray();
        EXPECT_EQ(modules.size(), s.iModules) << check.sLog.toStdString();
        for (const QJsonValue& m : modules) {
            const QJsonArray diffs = m.toObject().value(QStringLiteral("differences")).toArray();
            ASSERT_EQ(diffs.size(), 1) << check.sLog.toStdString();
            EXPECT_EQ(diffs[0].toObject().value(QStringLiteral("command")).toString(), QStringLiteral("HEARTTM"));
            EXPECT_EQ(diffs[0].toObject().value(QStringLiteral("module")).toString(), QStringLiteral("45"));
            EXPECT_EQ(diffs[0].toObject().value(QStringLiteral("profile")).toString(), QStringLiteral("90"));
        }
        const QJsonArray shown = result.value(QStringLiteral("diff")).toArray();
        EXPECT_EQ(shown.size(), s.iModules) << check.sLog.toStdString();
        for (const QJsonValue& d : shown) {
            EXPECT_EQ(d.toObject().value(QStringLiteral("before")).toString(), QStringLiteral("HEARTTM=45\n"));
            EXPECT_EQ(d.toObject().value(QStringLiteral("after")).toString(), QStringLiteral("HEARTTM=90\n"));
        }
        // Reading the modules back shows check mode wrote nothing: HEARTTM is still 45.
        for (int m = 0; m < s.iModules; ++m)
            EXPECT_EQ(Held(s, MacOf(s.iLan, m), QStringLiteral("HEARTTM")), QStringLiteral("45")) << "check mode wrote to " << MacOf(s.iLan, m).toStdString();
    }
}

TEST_F(AnsibleFleet, WriteThatDoesNotReadBackFailsNamingModuleAndCommand)
{
    const QString profile = FWork->Path(QStringLiteral("ntp.profile"));
    WriteFile(profile, "NTPSER=time.example.org\n");
    // NTPSER goes to every module on both sites. The third module of site 2 acknowledges the write
    // but keeps its old value.
    const TPlay play = Playbook(QStringLiteral("profile.yml"), {QStringLiteral("profile_file=") + profile, QStringLiteral("zykcfg_targets=all")});
    EXPECT_NE(play.iExit, 0) << play.sLog.toStdString();
    EXPECT_EQ(play.Stat(QStringLiteral("site1"), QStringLiteral("failures")), 0) << play.sLog.toStdString();
    // Only site2 fails, and only once, because its failing module is the only one that does not
    // read back.
    EXPECT_EQ(play.Stat(QStringLiteral("site2"), QStringLiteral("failures")), 1) << play.sLog.toStdString();
    const QString msg =
        TaskHosts(play.Run, QStringLiteral("The site's modules hold the profile")).value(QStringLiteral("site2")).toObject().value(QStringLiteral("msg")).toString();
    EXPECT_TRUE(msg.contains(MacOf(2, 2)) && msg.contains(QStringLiteral("NTPSER"))) << msg.toStdString();
    // The message names only the module whose value did not read back.
    EXPECT_FALSE(msg.contains(MacOf(2, 0)) || msg.contains(MacOf(2, 1))) << msg.toStdString();
    // Module 1 of site 2 still holds the new value, so one module's failure leaves the writes to
    // the others in place.
    EXPECT_EQ(Held(FWork->Sites[1], MacOf(2, 1), QStringLiteral("NTPSER")), QStringLiteral("time.example.org"));
}

TEST_F(AnsibleFleet, FirmwareRolledOutOnceThenEveryModuleIsCurrent)
{
    const QStringList vars{QStringLiteral("image=") + FWork->Path(QStringLiteral("fw.bin")), QStringLiteral("version=V2.0")};
    // In check mode each site reports a change, but every module stays at version V1.0.3.
    const TPlay check = Playbook(QStringLiteral("firmware.yml"), vars + QStringList{QStringLiteral("--check")});
    EXPECT_PLAY(check, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(check.Stat(QStringLiteral("site%1").arg(i + 1), QStringLiteral("changed")), 1) << check.sLog.toStdString();
        for (const QString& v : Versions(FWork->Sites[i]))
            EXPECT_EQ(v, QStringLiteral("V1.0.3")) << "check mode upgraded a module";
    }

    const TPlay rollout = Playbook(QStringLiteral("firmware.yml"), vars);
    EXPECT_PLAY(rollout, 0);
    for (int i = 0; i < 2; ++i) {
        const TSite& s = FWork->Sites[i];
        EXPECT_EQ(rollout.Stat(QStringLiteral("site%1").arg(i + 1), QStringLiteral("changed")), 1) << rollout.sLog.toStdString();
        const QMap<QString, QString> versions = Versions(s);
        EXPECT_EQ(versions.size(), s.iModules);
        for (auto it = versions.begin(); it != versions.end(); ++it)
            EXPECT_EQ(it.value(), QStringLiteral("V2.0")) << it.key().toStdString();
    }
    // The number of "back with version" lines in site 1's simulator output after the rollout
    // serves as its transfer count.
    const int transfers = int(TNetLab::Output(FWork->Sites[0].Sim).count("back with version"));

    const TPlay again = Playbook(QStringLiteral("firmware.yml"), vars);
    EXPECT_PLAY(again, 0);
    for (const QString& host : {QStringLiteral("site1"), QStringLiteral("site2")})
        EXPECT_EQ(again.Stat(host, QStringLiteral("changed")), 0) << again.sLog.toStdString();
    // An unchanged count shows the third run sent no image to site 1's modules.
    EXPECT_EQ(TNetLab::Output(FWork->Sites[0].Sim).count("back with version"), transfers) << "a module was upgraded again";
}
