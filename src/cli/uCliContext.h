#pragma once
// What every subcommand gets: the parsed command line, the settings (Cfg.ini and options), the command
// database, the transport, the log, output helpers and the queue runner.
#include "uCliCommand.h"
#include "uCliJson.h"
#include "uCliOptions.h"
#include "uCliWait.h"
#include "uDmDatabase.h"
#include "uLineView.h"
#include "uPublic.h"
#include "uSendHub.h"

#include <QJsonObject>
#include <QTextStream>
#include <memory>

class TRichEditCtrl;

// The transport's log: kept, and printed on stderr as it comes with --log.
class TCliLogView : public ILineView {
public:
    bool bEcho = false;
    QStringList Lines;
    qint64 LineCount() const override { return Lines.size(); }
    void Clear() override { Lines.clear(); }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void SetAttributes(TLogColor, int, bool) override {}
    void AppendLine(const QString& AText) override;
    void RequestScrollToEnd() override {}
};

// What became of one order run through a device's queue.
struct TCliResult {
    TOrder* Order = nullptr;
    QString sCmd;
    QString sValues;         // what a set order writes
    TOrderStatus Status = osUnExecuted;
    bool bReported = false;  // an answer or a time-out was reported for it
};

class TCliContext {
public:
    TCliContext(QCommandLineParser& AParser, QTextStream& AOut, QTextStream& AErr);
    ~TCliContext();

    QCommandLineParser& Parser() { return FParser; }
    QStringList Args() const { return FParser.positionalArguments().mid(1); }
    // Standard output for tables and text; with --json everything goes through Json() instead.
    QTextStream& Out() { return FOut; }
    QTextStream& Err() { return FErr; }
    // The --json records (see uCliJson.h); main() closes them with the summary.
    TCliJson& Json() { return FJson; }
    // Prints "zykcfg-cli: <message>" on stderr and returns `AiExit`; with --json the summary carries the
    // last such message.
    int Fail(const QString& AsMessage, int AiExit);
    // Prints "zykcfg-cli: <message>" on stderr, at once; with --json also as a "warning" record.
    void Warn(const QString& AsMessage);

    bool bJson() const;
    int iWaitMs() const { return FiWaitMs; }
    QString sSearchWord() const { return FsSearchWord; }
    quint16 iSearchPort() const { return FiSearchPort; }
    int iIntervalMs() const { return FiIntervalMs; }
    // The send interval over a serial line: --interval, else Cfg.ini [AT] ATUartSendIntervalMs.
    int iUartIntervalMs() const { return FParser.isSet(QStringLiteral("interval")) ? FiIntervalMs : FiUartIntervalMs; }
    int iReSendNum() const { return FiReSendNum; }
    QString sDbFile() const { return FsDbFile; }

    // Reads Cfg.ini through the program's settings objects (as the window does) and applies the options
    // over it; false with a message on a bad value.
    bool LoadSettings(QString& AsError);
    // The chosen transport's options; false with a message on a bad value.
    bool CheckTransportOptions(QString& AsError) const;
    // Text goes out as it stands or not at all (never with "?" for what the transport cannot carry).
    // Why `AsText` cannot go over the chosen transport unchanged; empty when it can.
    QString UnsendableText(const QString& AsText) const;
    // The bytes of `AsText` on the chosen transport; false with a message for a character it cannot carry.
    bool EncodeText(const QString& AsText, QByteArray& ABytes, QString& AsError) const;
    // The text that goes out as exactly `ABytes` on the chosen transport; false with a message when none does.
    bool TextForBytes(const QByteArray& ABytes, QString& AsText, QString& AsError) const;
    // The command database; false with a message when it is missing or unreadable.
    bool OpenDb(TDmDatabase& ADb, QString& AsError);
    // The transport chosen by the options, opened, with its log on TCliLogView; nullptr after Fail().
    TCliTransport* Transport();
    // The transport's transceiver (made current by the transport) and its events as Qt signals.
    TSendHub& Hub() { return FHub; }
    // The module named by MAC or IP (or "-" on a serial line) over the chosen transport; nullptr after
    // Fail(), with the exit status in AiExit (ciExitUsage for a TARGET the transport cannot name).
    TDevice* Target(const QString& AsTarget, int& AiExit);
    // The modules of `ATargets` (each once, in the order first named), looked for at once; empty after
    // Fail(), with the exit status in AiExit.
    QList<TDevice*> Targets(const QStringList& ATargets, int& AiExit);
    TCliLogView& Log() { return FLog; }
    // Prints the log's lines on stderr (after a failure, when --log did not already show them).
    void DumpLog();

    // Runs `AOrders` through the device's queue (in order) until each has its result; after a failure the
    // rest are dropped (not sent), or with `AbGoOnAfterFailure` queued again. Results in order.
    std::vector<TCliResult> RunOrders(TDevice* ADev, const QList<TOrder*>& AOrders, bool AbGoOnAfterFailure);
    // The same for many devices at once, each on its own queue, so that they are served side by side.
    // Results per device, in the order of `ADevs`.
    std::vector<std::vector<TCliResult>> RunOrdersOnEach(const QList<TDevice*>& ADevs, const QList<QList<TOrder*>>& AOrders,
                                                          bool AbGoOnAfterFailure);

    // Prints the results of RunOrders (table, or "result" records with --json) and returns the exit status;
    // every order that did not succeed gets a message on stderr saying which and why.
    int ReportResults(TDevice* ADev, const std::vector<TCliResult>& AResults);
    static QString StatusText(TOrderStatus AStatus);
    // Why a result is not a success, for messages ("module ... answered ERR"); empty on success. The
    // text after a dropped order names `AsFirstFailed`, the order after which the rest were dropped.
    static QString ResultProblem(const TDevice* ADev, const TCliResult& AResult, const QString& AsFirstFailed);
    // After orders failed: the log when --log asked for it and it was not shown yet, and the transport's
    // hint when nothing at all answered.
    void ExplainFailures(bool AbAnyAnswer);

    // Runs the event loop until `APred` holds or `AiMs` passed; returns `APred()`. For conditions no signal
    // tells; wait for a signal with TCliWait.
    static bool WaitFor(const std::function<bool()>& APred, int AiMs);

    // Whether `AsArg` names a module as the chosen transport names them (a MAC or an address, "-" on a
    // serial line), rather than being a command word.
    bool IsTarget(const QString& AsArg) const { return TargetProblem(AsArg).isEmpty(); }
    // Why `AsArg` names no module on the chosen transport; empty when it does.
    QString TargetProblem(const QString& AsArg) const;

    // Common shape of the target's description for messages.
    static QString DevText(const TDevice* ADev);
    // A MAC with or without separators, upper case; empty when the text is no MAC.
    static QString NormalizedMac(const QString& AsText);
    // The value part of an answer: the text after "+CMD:" without CR and LF.
    static QString AnswerValue(const QString& AsCmd, const QString& AsAnswer);

private:
    // The transport kind the options select (the network one unless another is selected); nullptr if none.
    const TCliTransportKind* ChosenKind() const;

    QCommandLineParser& FParser;
    QTextStream& FOut;
    QTextStream& FErr;
    TCliJson FJson{FOut};
    TCliLogView FLog;
    TSendHub FHub;  // owns the transceiver; outlives the transport that made it
    std::unique_ptr<TCliTransport> FTransport;
    int FiWaitMs = 1000;
    QString FsSearchWord;
    quint16 FiSearchPort = 48899;
    int FiIntervalMs = 1000;
    int FiUartIntervalMs = giDefUartSendIntervalMs;
    int FiReSendNum = 3;
    QString FsDbFile;
};
