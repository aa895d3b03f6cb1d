/*
 * Holds what one command run needs: the parsed options, the output streams, the settings, the
 * chosen transport and a log. It also keeps the lists that the registration macros fill.
 * LoadSettings has to run before OpenDb and before any orders run, since it sets the database
 * path, interval, resend count and wait time they use. The transport is made and opened once, on
 * first use, from the first kind whose Selected() holds, or else the network kind. RunOrdersOnEach
 * drives one TOrderRunner per module and turns their outcomes into TCliResult rows, which
 * ReportResults prints as text or JSON records and maps to an exit status.
 */
#include "uCliContext.h"

#include "uIniFile.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uOrder.h"
#include "uOrderRunner.h"
#include "uProgramSettings.h"
#include "uPublic.h"
#include "uRichEditCtrl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
std::vector<TCliCommand>& CommandList()
{
    // A function-local static, so registrars running in other files' static initializers can add
    // to it whatever the order in which files are initialized.
    static std::vector<TCliCommand> list;
    return list;
}
std::vector<TCliTransportKind>& TransportList()
{
    static std::vector<TCliTransportKind> list;
    return list;
}
}  // namespace

void RegisterCliCommand(TCliCommand ACommand) { CommandList().push_back(std::move(ACommand)); }
const std::vector<TCliCommand>& CliCommands() { return CommandList(); }
void RegisterCliTransport(TCliTransportKind AKind) { TransportList().push_back(std::move(AKind)); }
const std::vector<TCliTransportKind>& CliTransports() { return TransportList(); }

// Lines are always kept so that a failing run can dump them later; with --log they are also echoed
// at once.
void TCliLogView::AppendLine(const QString& AText)
{
    Lines << AText;
    if (bEcho) {
        QTextStream err(stderr);
        err << AText << Qt::endl;
    }
}

// The defaults here are program constants; LoadSettings overrides them from the settings file and
// the command line.
TCliContext::TCliContext(QCommandLineParser& AParser, QTextStream& AOut, QTextStream& AErr)
    : FParser(AParser), FOut(AOut), FErr(AErr)
{
    FLog.bEcho = FParser.isSet(QStringLiteral("log"));
    FsSearchWord = gsDefSearchWord;
    FiSearchPort = gwDefSearchPort;
    FiIntervalMs = giDefUdpSendIntervalMs;
}

TCliContext::~TCliContext() = default;

// Standard output is flushed first, so its text comes before the message when both go to one
// terminal. Returning AiExit lets callers write return Fail(...).
int TCliContext::Fail(const QString& AsMessage, int AiExit)
{
    FOut.flush();
    FErr << "zykcfg-cli: " << AsMessage << Qt::endl;
    if (bJson())
        FJson.SetMessage(AsMessage);
    return AiExit;
}

// Unlike Fail, this adds a "warning" record to the JSON output and has no exit status.
void TCliContext::Warn(const QString& AsMessage)
{
    FOut.flush();
    FErr << "zykcfg-cli: " << AsMessage << Qt::endl;
    if (bJson())
        FJson.Record(QStringLiteral("warning"), {{CliField::sMessage, AsMessage}});
}

bool TCliContext::bJson() const { return FParser.isSet(QStringLiteral("json")); }

bool TCliContext::LoadSettings(QString& AsError)
{
    // --cfg wins; otherwise the default settings file is read only when it exists; with neither,
    // the settings objects keep the values they already hold.
    QString cfg = FParser.value(QStringLiteral("cfg"));
    if (cfg.isEmpty() && QFileInfo::exists(GetCfgFileName()))
        cfg = GetCfgFileName();
    if (!cfg.isEmpty()) {
        if (const QString problem = CliInputFileProblem(cfg, QStringLiteral("settings file")); !problem.isEmpty()) {
            AsError = problem;
            return false;
        }
        // Read as the window reads it, by the program's settings objects; never written from here.
        const TIniFile ini(cfg);
        if (ini.IsMalformed())
            Warn(QStringLiteral("settings file %1 is malformed; the values that could be read are used").arg(cfg));
        // A value that gave way to its default is said, as the window's log says it.
        for (const QString& warning : LoadProgramSettings(ini))
            Warn(warning);
    }
    // A search port outside 1..65535 or an interval of 0 or less keeps the constructor's default;
    // a resend count of 0 is taken, a negative one is not.
    FsSearchWord = gIniSearch.FSearchWord;
    if (gIniSearch.FSearchPort > 0 && gIniSearch.FSearchPort < 65536)
        FiSearchPort = quint16(gIniSearch.FSearchPort);
    if (gIniOpt.FATUdpSendIntervalMs > 0)
        FiIntervalMs = gIniOpt.FATUdpSendIntervalMs;
    if (gIniOpt.FATUartSendIntervalMs > 0)
        FiUartIntervalMs = gIniOpt.FATUartSendIntervalMs;
    if (gIniOpt.FATMaxReSendNum >= 0)
        FiReSendNum = gIniOpt.FATMaxReSendNum;
    gbWaitModuleRespond = gIniOpt.FATWaitModuleRespond;
    // An option that is not given leaves `target` untouched; a given one must parse as an integer
    // within min..max inclusive. For example, --resend 101 fails with "--resend needs a number
    // from 0 to 100".
    auto number = [this, &AsError](const char* name, int min, int max, int& target) {
        const QString opt = QString::fromLatin1(name);
        if (!FParser.isSet(opt))
            return true;
        bool ok = false;
        const int v = FParser.value(opt).toInt(&ok);
        if (!ok || v < min || v > max) {
            AsError = QStringLiteral("--%1 needs a number from %2 to %3").arg(opt).arg(min).arg(max);
            return false;
        }
        target = v;
        return true;
    };
    // The port goes through an int because `number` writes an int&; it is narrowed to quint16 only
    // after the range check.
    int port = FiSearchPort;
    // The command line overrides the settings file; the checks short-circuit, so only the first
    // bad option is reported.
    if (!number("search-port", 1, 65535, port) || !number("interval", 1, 3600000, FiIntervalMs)
        || !number("resend", 0, 100, FiReSendNum) || !number("wait", 0, 3600000, FiWaitMs))
        return false;
    FiSearchPort = quint16(port);
    if (FParser.isSet(QStringLiteral("search-word")))
        FsSearchWord = FParser.value(QStringLiteral("search-word"));
    // When neither chosen path exists, FsDbFile keeps the program folder's choice, and OpenDb
    // reports that path as missing.
    FsDbFile = FParser.value(QStringLiteral("db"));
    if (FsDbFile.isEmpty()) {
        // The window's database (an installed program's per-user copy), else the one shipped beside the program.
        FsDbFile = TDmDatabase::ChooseDbFile(GetCfgDir());
        if (!QFileInfo::exists(FsDbFile))
            FsDbFile = TDmDatabase::ChooseDbFile(GetAppDir());
    }
    return true;
}

bool TCliContext::OpenDb(TDmDatabase& ADb, QString& AsError)
{
    // The path is checked before opening, so a missing or unreadable file gets a plain message.
    if (const QString problem = CliInputFileProblem(FsDbFile, QStringLiteral("command database")); !problem.isEmpty()) {
        AsError = problem + QStringLiteral(" (give one with --db)");
        return false;
    }
    // Never written by this program: the schema of a foreign file is left as it is.
    if (!ADb.Db().Open(FsDbFile, TSqliteDb::omReadOnly)) {
        AsError = QStringLiteral("command database %1: %2").arg(FsDbFile, ADb.sLastError());
        return false;
    }
    // A file without a cmd table can still open; this query makes it fail here rather than in
    // later queries.
    ADb.Db().Query(QStringLiteral("SELECT count(*) FROM cmd"));
    if (!ADb.sLastError().isEmpty()) {
        AsError = QStringLiteral("%1 is no command database: %2").arg(FsDbFile, ADb.sLastError());
        return false;
    }
    return true;
}

bool TCliContext::CheckTransportOptions(QString& AsError) const
{
    const TCliTransportKind* kind = ChosenKind();
    // --hosts belongs to the network: over another transport it would be ignored without a word.
    if (kind && kind->sName != QLatin1String("network") && FParser.isSet(QStringLiteral("hosts"))) {
        AsError = QStringLiteral("--hosts searches the network; it cannot be used with the %1 transport").arg(kind->sName);
        return false;
    }
    // A kind without CheckOptions accepts its options as they stand. Having no kind passes here;
    // Transport() reports that case later.
    return !kind || !kind->CheckOptions || kind->CheckOptions(FParser, AsError);
}

namespace {
QString CharName(QChar AChar)
{
    // For example, 'é' gives "é" (U+00E9).
    return QStringLiteral("\"%1\" (U+%2)").arg(AChar).arg(QString::number(AChar.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper());
}
}  // namespace

// The encoding goes into a throwaway buffer; the result is empty when the text can go out over the
// chosen transport.
QString TCliContext::UnsendableText(const QString& AsText) const
{
    QByteArray bytes;
    QString problem;
    return EncodeText(AsText, bytes, problem) ? QString() : problem;
}

bool TCliContext::EncodeText(const QString& AsText, QByteArray& ABytes, QString& AsError) const
{
    const TCliTransportKind* kind = ChosenKind();
    // With no kind, the text is handled as on the network. The first character above 0x7F is named
    // in the error. After this check toLatin1 is exact, since every character is below 0x80.
    if (!kind || kind->bAsciiOnly) {
        for (const QChar c : AsText)
            if (c.unicode() > 0x7F) {
                AsError = QStringLiteral("%1 cannot be sent over the network, which carries 7-bit ASCII only").arg(CharName(c));
                return false;
            }
        ABytes = AsText.toLatin1();
        return true;
    }
    // The round trip back through the locale catches characters the encoder replaced without
    // setting its error flag.
    QStringEncoder encoder(QStringConverter::System);
    ABytes = encoder.encode(AsText);
    if (encoder.hasError() || QString::fromLocal8Bit(ABytes) != AsText) {
        AsError = QStringLiteral("%1 cannot be written in the locale's encoding, which the serial line carries").arg(AsText);
        return false;
    }
    return true;
}

// This is the reverse of EncodeText: bytes given by the user become the text that the transport
// would turn back into the same bytes.
bool TCliContext::TextForBytes(const QByteArray& ABytes, QString& AsText, QString& AsError) const
{
    const TCliTransportKind* kind = ChosenKind();
    if (!kind || kind->bAsciiOnly) {
        for (const char b : ABytes)
            if (quint8(b) > 0x7F) {
                // For example, the byte 0xE9 is reported as \xE9.
                AsError = QStringLiteral("the byte \\x%1 cannot be sent over the network, which carries 7-bit ASCII only (\\x00 to \\x7F)")
                              .arg(QString::number(quint8(b), 16).rightJustified(2, QLatin1Char('0')).toUpper());
                return false;
            }
        AsText = QString::fromLatin1(ABytes);
        return true;
    }
    QStringDecoder decoder(QStringConverter::System);
    AsText = decoder.decode(ABytes);
    // The error lists every byte above 0x7F together, since any of them may be what breaks the
    // text, for example \xC3\x28.
    if (decoder.hasError() || AsText.toLocal8Bit() != ABytes) {
        QStringList eightBit;  // the bytes that can make a text invalid
        for (const char b : ABytes)
            if (quint8(b) > 0x7F)
                eightBit << QStringLiteral("\\x") + QString::number(quint8(b), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        AsError = QStringLiteral("the bytes %1 are no text in the locale's encoding, which the serial line carries, and cannot be sent as they stand")
                      .arg(eightBit.join(QString()));
        return false;
    }
    return true;
}

TDevice* TCliContext::Target(const QString& AsTarget, int& AiExit)
{
    QString problem;
    // The TARGET's form is checked before the transport is opened, so a malformed TARGET is a
    // usage error (2) and nothing is bound or opened.
    if (const TCliTransportKind* kind = ChosenKind(); kind && kind->CheckTarget && !kind->CheckTarget(AsTarget, problem)) {
        AiExit = Fail(problem, ciExitUsage);
        return nullptr;
    }
    TCliTransport* t = Transport();
    if (!t) {
        // Transport() has already printed why it failed, so only the exit status is set here.
        AiExit = ciExitSetup;
        return nullptr;
    }
    TDevice* dev = t->FindTarget(AsTarget, iWaitMs(), problem);
    if (!dev)
        AiExit = Fail(problem, ciExitFailed);
    return dev;
}

QList<TDevice*> TCliContext::Targets(const QStringList& ATargets, int& AiExit)
{
    QStringList targets;
    // Unlike Target, having no kind that checks targets is a usage error here. Repeated words are
    // dropped, and the first-seen order is kept.
    for (const QString& target : ATargets) {
        if (const QString problem = TargetProblem(target); !problem.isEmpty()) {
            AiExit = Fail(problem, ciExitUsage);
            return {};
        }
        if (!targets.contains(target))
            targets << target;
    }
    TCliTransport* t = Transport();
    if (!t) {
        AiExit = ciExitSetup;
        return {};
    }
    QString problem;
    QList<TDevice*> devs;
    for (TDevice* dev : t->FindTargets(targets, iWaitMs(), problem))
        if (!devs.contains(dev))
            devs << dev;  // a MAC and the address of one module
    // The default FindTargets returns an empty list when any target is missing, so one absent
    // module fails the whole call.
    if (devs.isEmpty())
        AiExit = Fail(problem, ciExitFailed);
    return devs;
}

QString TCliContext::TargetProblem(const QString& AsArg) const
{
    const TCliTransportKind* kind = ChosenKind();
    if (!kind || !kind->CheckTarget)
        return QStringLiteral("no transport names modules");
    QString problem;
    return kind->CheckTarget(AsArg, problem) ? QString() : problem;
}

const TCliTransportKind* TCliContext::ChosenKind() const
{
    // Among the kinds that claim the command line, registration order decides. The result is
    // nullptr only when none is selected and no kind is named network.
    for (const TCliTransportKind& kind : CliTransports())
        if (kind.Selected && kind.Selected(FParser))
            return &kind;
    for (const TCliTransportKind& kind : CliTransports())
        if (kind.sName == QLatin1String("network"))
            return &kind;
    return nullptr;
}

TCliTransport* TCliContext::Transport()
{
    // A transport that opened is cached. A failed one is reset, so a later call makes and opens it
    // again.
    if (FTransport)
        return FTransport.get();
    const TCliTransportKind* chosen = ChosenKind();
    if (!chosen) {
        Fail(QStringLiteral("no transport available"), ciExitSetup);
        return nullptr;
    }
    FTransport = chosen->Make(*this);
    QString problem;
    if (!FTransport || !FTransport->Open(problem)) {
        // The log lines written while opening are dumped to explain the failure, unless --log
        // already echoed them.
        if (!FLog.bEcho)
            DumpLog();
        Fail(problem, ciExitSetup);
        FTransport.reset();
        return nullptr;
    }
    return FTransport.get();
}

void TCliContext::DumpLog()
{
    for (const QString& line : FLog.Lines)
        FErr << line << '\n';
    FErr.flush();
}

std::vector<TCliResult> TCliContext::RunOrders(TDevice* ADev, const QList<TOrder*>& AOrders, bool AbGoOnAfterFailure)
{
    // This is the single-module case of RunOrdersOnEach; its one row list is returned.
    return RunOrdersOnEach({ADev}, {AOrders}, AbGoOnAfterFailure).front();
}

// AOrders[i] is the queue for ADevs[i]. All runners are started before any waiting. `open` counts
// the runners still busy; each Finished signal lowers it, and the last one ends the wait. A runner
// whose Run returns false is not counted.
std::vector<std::vector<TCliResult>> TCliContext::RunOrdersOnEach(const QList<TDevice*>& ADevs, const QList<QList<TOrder*>>& AOrders,
                                                                  bool AbGoOnAfterFailure)
{
    std::vector<std::unique_ptr<TOrderRunner>> runners;
    TCliWait wait;
    int open = 0;
    qsizetype most = 0;
    for (qsizetype i = 0; i < ADevs.size(); ++i) {
        auto runner = std::make_unique<TOrderRunner>(FHub);
        runner->setbGoOnAfterFailure(AbGoOnAfterFailure);
        QObject::connect(runner.get(), &TOrderRunner::Finished, wait.Context(), [&wait, &open] {
            if (--open == 0)
                wait.Done();
        });
        ++open;
        if (!runner->Run(ADevs[i], AOrders[i]))
            --open;
        most = qMax(most, AOrders[i].size());
        runners.push_back(std::move(runner));
    }
    // The modules are served side by side: the longest queue's time-outs of the last resend plus the tick
    // that reports them, with room to spare.
    const int limitMs = (iReSendNum() + 4) * iIntervalMs() * (int(most) + 1);
    if (open > 0)
        wait.Exec(limitMs);
    // The rows are built from the orders rather than from the runners, so every order gets a row.
    // The order's own status is replaced by the runner's when the runner reported that order.
    std::vector<std::vector<TCliResult>> all;
    for (qsizetype i = 0; i < ADevs.size(); ++i) {
        std::vector<TCliResult> results;
        for (TOrder* o : AOrders[i]) {
            TCliResult r;
            r.Order = o;
            if (TQueryOrder* q = o->AsQueryOrder())
                r.sCmd = q->sCmdWord();
            else if (TSaveOrder* s = o->AsSaveOrder()) {
                r.sCmd = s->sCmdWord();
                // The values are everything after the first '=' of the sent text, without CR and
                // LF. For example, "AT+FOO=1,2\r\n" gives "1,2".
                r.sValues = s->sToSendText().section(QLatin1Char('='), 1);
                r.sValues.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
            }
            r.Status = o->OrderStatus();
            for (const TOrderRunResult& done : runners[size_t(i)]->Results())
                if (done.Order == o && done.bReported) {
                    r.bReported = true;
                    r.Status = done.Status;
                }
            results.push_back(r);
        }
        all.push_back(std::move(results));
    }
    return all;
}

QString TCliContext::DevText(const TDevice* ADev)
{
    // A module with neither a MAC nor an IP is described as the serial one.
    if (ADev->DsMac().isEmpty() && ADev->DsIp().isEmpty())
        return QStringLiteral("on the serial line");
    return QStringLiteral("%1 (%2)").arg(ADev->DsMac(), ADev->DsIp());
}

QString TCliContext::NormalizedMac(const QString& AsText)
{
    // For example, "aa:bb-cc.dd:ee:ff" gives "AABBCCDDEEFF"; anything that is not 12 hex digits
    // once separators are removed gives an empty string.
    QString mac = AsText.toUpper();
    mac.remove(QLatin1Char(':')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    static const QRegularExpression hex12(QStringLiteral("^[0-9A-F]{12}$"));
    return hex12.match(mac).hasMatch() ? mac : QString();
}

QString TCliContext::AnswerValue(const QString& AsCmd, const QString& AsAnswer)
{
    // For example, with AsCmd "VER", "+ver:1.2\r\n" gives "1.2". The prefix match ignores case; an
    // answer without the prefix is returned whole, minus CR and LF.
    QString text = AsAnswer;
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const QString head = QStringLiteral("+%1:").arg(AsCmd);
    if (text.startsWith(head, Qt::CaseInsensitive))
        return text.mid(head.size());
    return text;
}

bool TCliContext::WaitFor(const std::function<bool()>& APred, int AiMs)
{
    // The predicate is tested once more after the deadline, so a last event that made it true
    // still counts. Without the 10 ms timer, WaitForMoreEvents could sleep past the deadline when
    // no other event comes.
    QDeadlineTimer deadline(AiMs);
    QTimer wake;  // the loop below sleeps until an event; this one comes every 10 ms
    wake.start(10);
    while (!APred()) {
        if (deadline.hasExpired())
            return APred();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

QString TCliContext::StatusText(TOrderStatus AStatus)
{
    switch (AStatus) {
    case osSuccess: return QStringLiteral("ok");
    case osFailure: return QStringLiteral("failed");
    case osRequestTimedOut: return QStringLiteral("timed out");
    case osWaitResult: return QStringLiteral("no answer");
    case osUnExecuted: break;
    }
    // osUnExecuted, and any value the switch does not name, read as "not sent".
    return QStringLiteral("not sent");
}

QString TCliContext::ResultProblem(const TDevice* ADev, const TCliResult& AResult, const QString& AsFirstFailed)
{
    // The result is empty for success. For a timeout, the count shown is iSendedNum() plus one, so
    // iSendedNum() of 2 reads "sent 3 times".
    switch (AResult.Status) {
    case osSuccess:
        break;
    case osFailure: {
        const QString value = AnswerValue(AResult.sCmd, AResult.Order->sNewRcv());
        return QStringLiteral("module %1 answered %2").arg(DevText(ADev), value.isEmpty() ? QStringLiteral("nothing it could mean") : value);
    }
    case osRequestTimedOut:
    case osWaitResult:
        return QStringLiteral("no answer from module %1 (sent %2 times)").arg(DevText(ADev)).arg(AResult.Order->iSendedNum() + 1);
    case osUnExecuted:
        return QStringLiteral("not sent, the module's remaining orders were dropped after %1").arg(AsFirstFailed);
    }
    return {};
}

int TCliContext::ReportResults(TDevice* ADev, const std::vector<TCliResult>& AResults)
{
    // The command column is at least 4 wide and as wide as the longest command word, so the status
    // words line up.
    int width = 4;
    for (const TCliResult& r : AResults)
        width = qMax(width, int(r.sCmd.size()));
    QStringList problems;
    QString firstFailed;
    for (const TCliResult& r : AResults) {
        // firstFailed is updated only after this row, so an unsent row names the earlier order
        // that failed first.
        const QString problem = ResultProblem(ADev, r, firstFailed);
        if (bJson()) {
            QJsonObject o = TCliJson::ModuleFields(ADev);
            o.insert(CliField::sCommand, r.sCmd);
            o.insert(CliField::sValue, r.sValues);
            o.insert(CliField::sStatus, StatusText(r.Status));
            if (!problem.isEmpty())
                o.insert(CliField::sMessage, problem);
            FJson.Record(QStringLiteral("result"), o);
        } else {
            FOut << r.sCmd.leftJustified(width) << "  " << (r.Status == osSuccess ? QStringLiteral("OK") : StatusText(r.Status)) << "  (" << r.sValues << ")\n";
        }
        if (!problem.isEmpty())
            problems << QStringLiteral("%1: %2").arg(r.sCmd, problem);
        // Unsent orders are left out, so firstFailed is always an order that actually failed or
        // got no answer.
        if (r.Status != osSuccess && r.Status != osUnExecuted && firstFailed.isEmpty())
            firstFailed = r.sCmd;
    }
    FOut.flush();
    if (problems.isEmpty())
        return ciExitOk;
    // Each problem goes to standard error separately; the run as a whole exits with status 1.
    for (const QString& p : problems)
        Fail(p, ciExitFailed);
    // A success or a failure answer shows that the module was reached, and then no silence hint is
    // given.
    ExplainFailures(std::any_of(AResults.begin(), AResults.end(), [](const TCliResult& r) { return r.Status == osSuccess || r.Status == osFailure; }));
    if (bJson())
        FJson.SetMessage(QStringLiteral("%1 of %2 commands failed").arg(problems.size()).arg(AResults.size()));
    return ciExitFailed;
}

void TCliContext::ExplainFailures(bool AbAnyAnswer)
{
    // The silence hint is offered only when no order got any answer and a transport was actually
    // made.
    if (!FLog.bEcho && Parser().isSet(QStringLiteral("log")))
        DumpLog();
    if (!AbAnyAnswer && FTransport)
        if (const QString hint = FTransport->SilenceHint(); !hint.isEmpty())
            Fail(hint, ciExitFailed);
}
