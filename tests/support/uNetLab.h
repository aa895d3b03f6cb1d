#pragma once
// A throwaway network of Linux network namespaces for tests and benchmarks.
//
// Nothing is ever created in the host's own namespace: every namespace, veth pair and address
// lives inside namespaces named "zk<pid>n<k><short>", and all of them are removed when the lab
// is destroyed. A small reaper process (started with the lab, in its own session) removes them
// too when the test process dies in any way (failed assertion, abort, sanitizer report, SIGKILL
// from a ctest time-out): it waits for the lab's pipe to close, kills whatever still runs in the
// lab's namespaces and deletes them.
//
// Needs root (CAP_SYS_ADMIN and CAP_NET_ADMIN) and iproute2. Tests check SkipReason() first (ZYK_SKIP, from
// uTestSkip.h, skips or, under ZYK_REQUIRE_LABS=1, fails):
//
//     TEST(MyNet, Works) {
//         if (const QString why = TNetLab::SkipReason(); !why.isEmpty())
//             ZYK_SKIP(why.toStdString());
//         TTwoLanLab lab;                       // namespaces pc, lan1, lan2, linked, addresses set
//         ASSERT_TRUE(lab.IsOk()) << lab.sError().toStdString();
//         lab.AddModuleAddrs(1, 3);             // 10.1.0.10 .. 10.1.0.12 on lan1
//         QProcess* sim = lab.Spawn(lab.sLan1, "zykcfg-modsim", {...});
//         ASSERT_TRUE(lab.WaitOutput(sim, "ready", 5000));
//         {
//             TNetLab::TEnter in(lab.sPc);      // this thread's new sockets now live in pc
//             ...                               // QUdpSocket, TUdpTrx, QProcess children, ...
//         }                                     // back in the host namespace
//     }
//
// TEnter switches only the calling thread (setns); sockets keep the namespace they were created
// in, so a test can make a "module side" socket inside a lan namespace and use it after leaving.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TNetLab {
public:
    // Empty when labs can be built here; otherwise why not (for ZYK_SKIP).
    static QString SkipReason();

    TNetLab();
    virtual ~TNetLab();
    TNetLab(const TNetLab&) = delete;
    TNetLab& operator=(const TNetLab&) = delete;

    bool IsOk() const { return FsError.isEmpty(); }
    QString sError() const { return FsError; }
    // The prefix every namespace of this lab starts with.
    QString sPrefix() const { return FsPrefix; }

    // Creates namespace sPrefix()+AsShort with its loopback up; returns its full name ("" on error).
    QString AddNs(const QString& AsShort);
    // A veth pair between two namespaces of this lab, each end up with its address ("10.1.0.1/16").
    // Returns the device name, the same in both namespaces ("" on error).
    QString Link(const QString& AsNsA, const QString& AsAddrA, const QString& AsNsB, const QString& AsAddrB);
    // Adds addresses ("10.1.0.10/16", ...) to a device, in one batch.
    bool AddAddrs(const QString& AsNs, const QString& AsDev, const QStringList& AsCidrs);

    // Runs a command inside a namespace and waits; returns its exit code (-1 when it could not run).
    int Run(const QString& AsNs, const QStringList& AArgv, QString* AsOutput = nullptr, int AiTimeoutMs = 60000);
    // Starts a program inside a namespace; stdout and stderr merged. The lab owns the process and
    // kills it at destruction; it also dies with the test process.
    QProcess* Spawn(const QString& AsNs, const QString& AsProgram, const QStringList& AArgs);
    // Waits until the process has printed AText (or ends, or the time is up).
    static bool WaitOutput(QProcess* AProc, const QByteArray& AText, int AiTimeoutMs);
    // Everything a spawned process printed so far (kept by WaitOutput too).
    static QByteArray Output(QProcess* AProc);
    // Stops one spawned process (SIGKILL) and waits for it.
    void Kill(QProcess* AProc);

    // Switches the calling thread into a namespace for the guard's lifetime.
    class TEnter {
    public:
        explicit TEnter(const QString& AsNs);
        ~TEnter();
        TEnter(const TEnter&) = delete;
        TEnter& operator=(const TEnter&) = delete;
        bool IsOk() const { return FbOk; }

    private:
        int FiOrigFd = -1;
        bool FbOk = false;
    };

protected:
    // Keeps the first error; IsOk() is false from then on.
    void Fail(const QString& AsWhat);

private:
    QString FsPrefix;
    QString FsError;
    QStringList FNamespaces;
    std::vector<std::unique_ptr<QProcess>> FProcs;
    int FiLinkNo = 0;
    int FiReaperPipe = -1;
    int FiReaperPid = -1;
};

// The usual test network: a PC namespace with two networks, modules in lan1 and lan2.
//   pc  10.1.0.1/16 --veth-- lan1 (modules 10.1.x.y)
//   pc  10.2.0.1/16 --veth-- lan2 (modules 10.2.x.y)
class TTwoLanLab : public TNetLab {
public:
    static inline const QString csPcIp1 = QStringLiteral("10.1.0.1");
    static inline const QString csPcIp2 = QStringLiteral("10.2.0.1");

    TTwoLanLab();

    // Address of module number AiNo (0-based) on network AiLan (1 or 2): host addresses in order from
    // 10.<lan>.0.10, the last byte running 1..254 (..., 10.1.0.254, 10.1.1.1, ...). zykcfg-modsim's
    // "--modules FIRST+N" counts the same way.
    static QString ModuleIp(int AiLan, int AiNo);
    // Adds the addresses of modules 0 .. AiCount-1 to the lan namespace's link (lan 3: AddRoutedLan first).
    bool AddModuleAddrs(int AiLan, int AiCount);
    QString LanNs(int AiLan) const { return AiLan == 1 ? sLan1 : AiLan == 2 ? sLan2 : sLan3; }

    // A third network of modules behind a router, which the PC's broadcasts do not reach:
    //   pc 10.4.0.1/16 --veth-- rt 10.4.0.2/16, forwarding, 10.5.0.1/30 --veth-- lan3 10.5.0.2/30
    // with the route to 10.3.0.0/16 through rt; modules 10.3.x.y sit in lan3 as single addresses, so an
    // address that no module holds costs the router no address resolution.
    bool AddRoutedLan();
    static inline const QString csPcIp4 = QStringLiteral("10.4.0.1");
    static inline const QString csRoutedNet = QStringLiteral("10.3.0.0/16");

    QString sPc, sLan1, sLan2;     // full namespace names
    QString sDev1, sDev2;          // link device names (pc<->lan1, pc<->lan2)
    QString sRouter, sLan3;        // after AddRoutedLan
    QString sDevRt, sDev3;         // link device names (pc<->rt, rt<->lan3)
};
