/*
 * Builds throwaway networks for tests out of Linux network namespaces, all driven by the ip
 * program. Each TNetLab names its namespaces with a prefix made of the process id and a lab
 * number. On construction it starts a detached shell reaper that blocks reading a pipe. When the
 * lab is destroyed, or its process dies and the kernel closes the write end, the reaper deletes
 * every namespace with that prefix. AddNs and Link create namespaces and veth pairs, Run and Spawn
 * execute programs inside them, and Fail keeps the first error of any step. TTwoLanLab joins a pc
 * namespace to two LANs and can add a third LAN reached through a router namespace.
 */
#include "uNetLab.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Numbers the labs of one process, so two labs in the same test run get different prefixes.
std::atomic<int> giLabNo{0};

// Dynamic QProcess property where Output keeps every byte read so far, because readAll drains the
// buffer and later calls would otherwise lose earlier text.
const char* const csOutputProp = "zykNetLabOutput";

// Run by the reaper ($1 the prefix, $2 the owner's pid, $3 the ip program as the lab finds it, so that a PATH
// without /usr/sbin leaves nothing behind): waits for the lab's pipe to close, then removes every namespace of
// the prefix. It finds them in /run/netns itself: "ip netns list" also asks the kernel for each namespace's id
// and may complain about another lab's namespace being torn down meanwhile. Namespace names go on with a
// letter after the prefix, so lab 1 never takes lab 10's.
const char* const csReaperScript =
    "trap '' HUP INT PIPE;"
    "read -r _ ;"
    "for f in /run/netns/\"$1\"[!0-9]*; do"
    "  [ -e \"$f\" ] || continue;"
    "  n=${f##*/};"
    "  for p in $(\"$3\" netns pids \"$n\" 2>/dev/null); do [ \"$p\" = \"$2\" ] || kill -9 \"$p\" 2>/dev/null; done;"
    "  \"$3\" netns del \"$n\" 2>/dev/null;"
    "done";

// Fixed paths come first, so the program is found even when PATH lacks the sbin directories.
// Otherwise PATH is searched; the result is empty if ip is nowhere, which SkipReason reports.
QString IpProgram()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    return QStandardPaths::findExecutable(QStringLiteral("ip"));
}

// Standard error is merged into the output, so error text reaches Fail messages. Returns -1 if the
// program does not start, outruns timeoutMs (it is then killed and reaped) or crashes; otherwise
// it returns the exit code. Input is only written when it is non-empty, and the write channel is
// then closed so a program reading stdin sees end of file.
int RunProgram(const QString& program, const QStringList& args, QString* output, int timeoutMs,
               const QByteArray& input = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(timeoutMs))
        return -1;
    if (!input.isEmpty()) {
        p.write(input);
        p.closeWriteChannel();
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace

// An empty result means labs can run: the process is root, ip exists, and "ip netns list" exits
// with 0, whose output otherwise ends up in the reason.
QString TNetLab::SkipReason()
{
    if (geteuid() != 0)
        return QStringLiteral("needs root to create network namespaces (run the tests as root)");
    const QString ip = IpProgram();
    if (ip.isEmpty())
        return QStringLiteral("the ip program (iproute2) is not installed");
    QString out;
    if (RunProgram(ip, {QStringLiteral("netns"), QStringLiteral("list")}, &out, 10000) != 0)
        return QStringLiteral("'ip netns' does not work here: ") + out.trimmed();
    return {};
}

TNetLab::TNetLab()
{
    // For example, the second lab of pid 4321 gets "zk4321n1", and its namespaces are then named
    // like "zk4321n1pc".
    FsPrefix = QStringLiteral("zk%1n%2").arg(getpid()).arg(giLabNo++);
    int fds[2];
    // O_CLOEXEC keeps both ends out of programs started later. The dup2 onto the reaper's standard
    // input makes a copy without that flag, so only the reaper holds the read end and only this
    // process the write end; otherwise a leaked copy would keep the reaper from waking.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        Fail(QStringLiteral("pipe2 failed"));
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // Not the owner's output: that may be a pipe whose reader is gone by the time the reaper runs (a test
    // that started a lab's owner with QProcess stops reading when the owner dies), and a write to it would
    // kill the reaper's commands by SIGPIPE before the namespaces are gone.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Standard error goes to /dev/null as well.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session keeps the reaper out of this process's group and terminal, so a signal sent to
    // the owner's group does not reach it and it outlives the owner.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    const QByteArray prefix = FsPrefix.toLatin1();
    const QByteArray selfPid = QByteArray::number(getpid());
    const QByteArray ip = IpProgram().toLocal8Bit();
    // For sh -c the word after the script becomes $0, so prefix, pid and ip program arrive as $1,
    // $2 and $3.
    const char* argv[] = {"sh", "-c", csReaperScript, "zyk-netlab-reaper", prefix.constData(), selfPid.constData(), ip.constData(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[0]);
    if (rc != 0) {
        close(fds[1]);
        Fail(QStringLiteral("could not start the namespace reaper"));
        return;
    }
    FiReaperPipe = fds[1];
    FiReaperPid = pid;
}

// Spawned processes are killed and reaped first; the reaper then also kills any other process left
// in the namespaces, except this one (its pid is $2).
TNetLab::~TNetLab()
{
    for (auto& p : FProcs)
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
    FProcs.clear();
    if (FiReaperPipe >= 0) {
        // Wakes the reaper, which removes the namespaces; wait for it so the next lab starts clean.
        close(FiReaperPipe);
        int status = 0;
        waitpid(FiReaperPid, &status, 0);
    }
}

// Only the first message is kept, so the reported error names the earliest step that failed.
void TNetLab::Fail(const QString& AsWhat)
{
    if (FsError.isEmpty())
        FsError = AsWhat;
}

// The name is recorded in FNamespaces before the loopback step, so it is kept even if that step
// fails. Returns an empty string on either failure; lo is brought up because a new namespace
// starts with it down.
QString TNetLab::AddNs(const QString& AsShort)
{
    const QString name = FsPrefix + AsShort;
    QString out;
    if (RunProgram(IpProgram(), {QStringLiteral("netns"), QStringLiteral("add"), name}, &out, 10000) != 0) {
        Fail(QStringLiteral("ip netns add %1: %2").arg(name, out.trimmed()));
        return {};
    }
    FNamespaces << name;
    if (Run(name, {IpProgram(), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}, &out) != 0) {
        Fail(QStringLiteral("loopback of %1: %2").arg(name, out.trimmed()));
        return {};
    }
    return name;
}

// With FiLinkNo at 0, dev is "veth0" and tmp "zkp1". The peer lives in B under tmp only until it
// is renamed to dev, so both ends end up with the same name. Returns dev, or an empty string on
// any failure.
QString TNetLab::Link(const QString& AsNsA, const QString& AsAddrA, const QString& AsNsB, const QString& AsAddrB)
{
    const QString dev = QStringLiteral("veth%1").arg(FiLinkNo++);
    const QString tmp = QStringLiteral("zkp%1").arg(FiLinkNo);
    QString out;
    // Both ends are created directly inside the namespaces: nothing appears in the host's.
    const QStringList add{QStringLiteral("link"), QStringLiteral("add"), dev, QStringLiteral("type"), QStringLiteral("veth"),
                          QStringLiteral("peer"), QStringLiteral("name"), tmp, QStringLiteral("netns"), AsNsB};
    if (Run(AsNsA, QStringList{IpProgram()} + add, &out) != 0) {
        Fail(QStringLiteral("veth %1-%2: %3").arg(AsNsA, AsNsB, out.trimmed()));
        return {};
    }
    const QString ip = IpProgram();
    // The chain stops at the first failing step, so out still holds that step's output for the
    // message.
    const bool ok =
        Run(AsNsB, {ip, QStringLiteral("link"), QStringLiteral("set"), tmp, QStringLiteral("name"), dev}, &out) == 0
        && Run(AsNsA, {ip, QStringLiteral("addr"), QStringLiteral("add"), AsAddrA, QStringLiteral("dev"), dev}, &out) == 0
        && Run(AsNsB, {ip, QStringLiteral("addr"), QStringLiteral("add"), AsAddrB, QStringLiteral("dev"), dev}, &out) == 0
        && Run(AsNsA, {ip, QStringLiteral("link"), QStringLiteral("set"), dev, QStringLiteral("up")}, &out) == 0
        && Run(AsNsB, {ip, QStringLiteral("link"), QStringLiteral("set"), dev, QStringLiteral("up")}, &out) == 0;
    if (!ok) {
        Fail(QStringLiteral("set up %1: %2").arg(dev, out.trimmed()));
        return {};
    }
    // Until the kernel's link worker has switched the carrier on, what is sent on a link just set up is
    // dropped without an error: wait until both ends say UP.
    for (const QString& ns : {AsNsA, AsNsB}) {
        QDeadlineTimer deadline(10000);
        // "ip -br link show" prints the name, then the state, then the rest (like "veth0@if2 UP
        // ..."); section 1 of the simplified line is that state. Each end is polled every 5 ms for
        // up to 10 s.
        while (!(Run(ns, {ip, QStringLiteral("-br"), QStringLiteral("link"), QStringLiteral("show"), QStringLiteral("dev"), dev}, &out) == 0
                 && out.simplified().section(QLatin1Char(' '), 1, 1) == QLatin1String("UP"))) {
            if (deadline.hasExpired()) {
                Fail(QStringLiteral("%1 in %2 did not come up: %3").arg(dev, ns, out.trimmed()));
                return {};
            }
            QThread::msleep(5);
        }
    }
    return dev;
}

// All addresses go to one "ip -n NS -batch -" run as stdin lines, one per address, instead of one
// process each; the 120 s timeout allows long lists.
bool TNetLab::AddAddrs(const QString& AsNs, const QString& AsDev, const QStringList& AsCidrs)
{
    QByteArray batch;
    for (const QString& cidr : AsCidrs)
        batch += QStringLiteral("addr add %1 dev %2\n").arg(cidr, AsDev).toLatin1();
    QString out;
    const int rc = RunProgram(IpProgram(), {QStringLiteral("-n"), AsNs, QStringLiteral("-batch"), QStringLiteral("-")}, &out, 120000, batch);
    if (rc != 0) {
        Fail(QStringLiteral("addresses in %1: %2").arg(AsNs, out.trimmed()));
        return false;
    }
    return true;
}

// The arguments run through "ip netns exec NS", so their first element is the program. An empty
// list returns -1 without running anything.
int TNetLab::Run(const QString& AsNs, const QStringList& AArgv, QString* AsOutput, int AiTimeoutMs)
{
    if (AArgv.isEmpty())
        return -1;
    return RunProgram(IpProgram(), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), AsNs} + AArgv, AsOutput, AiTimeoutMs);
}

// PR_SET_PDEATHSIG is set in the child before exec, so the program gets SIGKILL if the thread that
// started it dies without this destructor running. The lab owns the process through FProcs: the
// pointer stays valid until the lab is destroyed, and nullptr is returned if the start fails.
QProcess* TNetLab::Spawn(const QString& AsNs, const QString& AsProgram, const QStringList& AArgs)
{
    auto proc = std::make_unique<QProcess>();
    proc->setProcessChannelMode(QProcess::MergedChannels);
    proc->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    proc->start(IpProgram(), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), AsNs, AsProgram} + AArgs);
    if (!proc->waitForStarted(10000)) {
        Fail(QStringLiteral("could not start %1 in %2").arg(AsProgram, AsNs));
        return nullptr;
    }
    FProcs.push_back(std::move(proc));
    return FProcs.back().get();
}

// Returns everything read so far, not just the new bytes, so text split across reads still
// matches.
QByteArray TNetLab::Output(QProcess* AProc)
{
    if (!AProc)
        return {};
    QByteArray all = AProc->property(csOutputProp).toByteArray() + AProc->readAll();
    AProc->setProperty(csOutputProp, all);
    return all;
}

// Waits in steps of at most 100 ms for more data. The last check after the time runs out or the
// process stops catches output that arrived together with its exit.
bool TNetLab::WaitOutput(QProcess* AProc, const QByteArray& AText, int AiTimeoutMs)
{
    if (!AProc)
        return false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (Output(AProc).contains(AText))
            return true;
        const qint64 left = AiTimeoutMs - clock.elapsed();
        if (left <= 0 || AProc->state() == QProcess::NotRunning)
            return Output(AProc).contains(AText);
        AProc->waitForReadyRead(int(qMin<qint64>(left, 100)));
    }
}

// Waits up to 5 s for the process to end; the QProcess stays in FProcs until the lab is destroyed.
void TNetLab::Kill(QProcess* AProc)
{
    if (AProc && AProc->state() != QProcess::NotRunning) {
        AProc->kill();
        AProc->waitForFinished(5000);
    }
}

// setns changes only the calling thread's namespace, so the original is saved through
// /proc/thread-self. FbOk is true only if both files opened and the switch worked. Sockets this
// thread creates meanwhile belong to the entered namespace.
TNetLab::TEnter::TEnter(const QString& AsNs)
{
    FiOrigFd = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const QByteArray path = QByteArrayLiteral("/run/netns/") + AsNs.toLocal8Bit();
    const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (FiOrigFd >= 0 && fd >= 0)
        FbOk = setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        close(fd);
}

TNetLab::TEnter::~TEnter()
{
    if (FiOrigFd >= 0) {
        if (FbOk && setns(FiOrigFd, CLONE_NEWNET) != 0)
            std::abort();  // never run on in the wrong namespace
        close(FiOrigFd);
    }
}

TTwoLanLab::TTwoLanLab()
{
    if (!IsOk())
        return;
    sPc = AddNs(QStringLiteral("pc"));
    sLan1 = AddNs(QStringLiteral("lan1"));
    sLan2 = AddNs(QStringLiteral("lan2"));
    if (!IsOk())
        return;
    sDev1 = Link(sPc, csPcIp1 + QStringLiteral("/16"), sLan1, QStringLiteral("10.1.0.2/16"));
    sDev2 = Link(sPc, csPcIp2 + QStringLiteral("/16"), sLan2, QStringLiteral("10.2.0.2/16"));
}

// Examples: AiNo 0 gives idx 9, so 10.L.0.10; AiNo 244 gives idx 253, so 10.L.0.254; AiNo 245
// gives idx 254, so 10.L.1.1.
QString TTwoLanLab::ModuleIp(int AiLan, int AiNo)
{
    // Host addresses in order, the last byte running 1..254: 10.L.0.10 .. 10.L.0.254, 10.L.1.1, ...
    const int idx = AiNo + 9;
    return QStringLiteral("10.%1.%2.%3").arg(AiLan).arg(idx / 254).arg(idx % 254 + 1);
}

// LAN 3 addresses get /32 on its /30 link, while LANs 1 and 2 get /16. The device follows the LAN
// number, and all addresses are added in one batch.
bool TTwoLanLab::AddModuleAddrs(int AiLan, int AiCount)
{
    QStringList cidrs;
    for (int i = 0; i < AiCount; ++i)
        cidrs << ModuleIp(AiLan, i) + (AiLan == 3 ? QStringLiteral("/32") : QStringLiteral("/16"));
    return AddAddrs(LanNs(AiLan), AiLan == 1 ? sDev1 : AiLan == 2 ? sDev2 : sDev3, cidrs);
}

bool TTwoLanLab::AddRoutedLan()
{
    if (!IsOk())
        return false;
    sRouter = AddNs(QStringLiteral("rt"));
    sLan3 = AddNs(QStringLiteral("lan3"));
    if (!IsOk())
        return false;
    sDevRt = Link(sPc, csPcIp4 + QStringLiteral("/16"), sRouter, QStringLiteral("10.4.0.2/16"));
    sDev3 = Link(sRouter, QStringLiteral("10.5.0.1/30"), sLan3, QStringLiteral("10.5.0.2/30"));
    if (!IsOk())
        return false;
    const QString ip = IpProgram();
    QString out;
    const bool ok =
        Run(sRouter, {QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo 1 > /proc/sys/net/ipv4/ip_forward")}, &out) == 0
        && Run(sRouter, {ip, QStringLiteral("route"), QStringLiteral("add"), csRoutedNet, QStringLiteral("via"), QStringLiteral("10.5.0.2")}, &out) == 0
        && Run(sPc, {ip, QStringLiteral("route"), QStringLiteral("add"), csRoutedNet, QStringLiteral("via"), QStringLiteral("10.4.0.2")}, &out) == 0
        && Run(sLan3, {ip, QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"), QStringLiteral("10.5.0.1")}, &out) == 0;
    if (!ok)
        Fail(QStringLiteral("routed network: %1").arg(out.trimmed()));
    return IsOk();
}
