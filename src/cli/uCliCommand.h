#pragma once
// zykcfg-cli's extension points: subcommands and transports register themselves from their own files.
//
// A subcommand: a file uCli<Name>.cpp in this folder (the build picks up every uCli*.cpp) with
//
//     static int RunFoo(TCliContext& ACtx) { ... return ciExitOk; }
//     ZYK_CLI_COMMAND(Foo, {QStringLiteral("foo"), QStringLiteral("TARGET ..."), QStringLiteral("what it does"),
//                           [](QCommandLineParser& p) { p.addOption(...); },   // its own options, or nullptr
//                           RunFoo});
//
// A transport (the network one is built in; a serial one adds "--serial PORT"): a TCliTransportKind
// registered with ZYK_CLI_TRANSPORT. The first registered kind whose Selected() is true is used; the
// network kind is the fallback.
#include "uSendIntf.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TCliContext;

// Exit statuses.
inline constexpr int ciExitOk = 0;
inline constexpr int ciExitFailed = 1;     // a module did not answer, or an order failed
inline constexpr int ciExitUsage = 2;      // bad command line
inline constexpr int ciExitSetup = 3;      // no command database, port held by another program, ...
inline constexpr int ciExitNotSaved = 4;   // a file could not be written; its content went to standard output

struct TCliCommand {
    QString sName;
    QString sArgs;      // for the usage line, such as "TARGET CMD=VALUES..."
    QString sSummary;
    std::function<void(QCommandLineParser&)> AddOptions;
    std::function<int(TCliContext&)> Run;
};

void RegisterCliCommand(TCliCommand ACommand);
const std::vector<TCliCommand>& CliCommands();

struct TCliCommandRegistrar {
    explicit TCliCommandRegistrar(TCliCommand ACommand) { RegisterCliCommand(std::move(ACommand)); }
};
#define ZYK_CLI_COMMAND(Id, ...) static const TCliCommandRegistrar gCliCommand##Id(TCliCommand __VA_ARGS__)

// The modules a command talks to, over one kind of transport.
class TCliTransport {
public:
    virtual ~TCliTransport() = default;
    virtual ISend& Send() = 0;
    // Makes the transport ready (binds, opens); false with a message for the user.
    virtual bool Open(QString& AsError) = 0;
    // Every module that can be reached (network: those answering a search within `AiWaitMs`, or the first
    // `AiCount` of them when it is above 0).
    virtual QList<TDevice*> Discover(int AiWaitMs, int AiCount, QString& AsError) = 0;
    // The module named by `AsTarget` (checked by the kind's CheckTarget); nullptr with a message when absent.
    virtual TDevice* FindTarget(const QString& AsTarget, int AiWaitMs, QString& AsError) = 0;
    // The modules of `ATargets`, in their order; empty with a message when one is absent. A transport that
    // searches looks for all of them at once.
    virtual QList<TDevice*> FindTargets(const QStringList& ATargets, int AiWaitMs, QString& AsError)
    {
        QList<TDevice*> found;
        for (const QString& target : ATargets) {
            TDevice* dev = FindTarget(target, AiWaitMs, AsError);
            if (!dev)
                return {};
            found << dev;
        }
        return found;
    }
    // What may be wrong when a module answered none of its orders; empty when the transport knows no reason.
    virtual QString SilenceHint() const { return {}; }
};

struct TCliTransportKind {
    QString sName;
    std::function<void(QCommandLineParser&)> AddOptions;
    std::function<bool(const QCommandLineParser&)> Selected;
    std::function<std::unique_ptr<TCliTransport>(TCliContext&)> Make;
    // The kind's options, checked before anything is opened; false with a message (a command-line error).
    std::function<bool(const QCommandLineParser&, QString&)> CheckOptions;
    // Whether a TARGET is written as this kind names modules; false with a message (a command-line error).
    std::function<bool(const QString&, QString&)> CheckTarget;
    // The text the kind carries: 7-bit ASCII (the network), or the locale's 8-bit encoding (a serial line).
    bool bAsciiOnly = true;
};

void RegisterCliTransport(TCliTransportKind AKind);
const std::vector<TCliTransportKind>& CliTransports();

struct TCliTransportRegistrar {
    explicit TCliTransportRegistrar(TCliTransportKind AKind) { RegisterCliTransport(std::move(AKind)); }
};
#define ZYK_CLI_TRANSPORT(Id, ...) static const TCliTransportRegistrar gCliTransport##Id(TCliTransportKind __VA_ARGS__)
