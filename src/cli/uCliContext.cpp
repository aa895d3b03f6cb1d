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
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
std::vector<TCliCommand>& CommandList()
{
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

void TCliLogView::AppendLine(const QString& AText)
{
    Lines << AText;
    if (bEcho) {
        QTextStream err(stderr);
        err << AText << Qt::endl;
    }
}

void AddCommonCliOptions(QCommandLineParser& AParser, bool AbWithTransports)
{
    AParser.addOptions({
        {QStringLiteral("cfg"), QStringLiteral("Settings file (default: the window's Cfg.ini, beside the program or in ~/.config/zykcfg, if there)."), QStringLiteral("FILE")},
        {QStringLiteral("db"), QStringLiteral("Command database (default: the window's data.db or Kivvet.db, else the one beside the program)."), QStringLiteral("FILE")},
        {QStringLiteral("search-word"), QStringLiteral("Discovery keyword (Cfg.ini [Search] Word)."), QStringLiteral("WORD")},
        {QStringLiteral("search-port"), QStringLiteral("Discovery and command port (Cfg.ini [Search] Port)."), QStringLiteral("PORT")},
        {QStringLiteral("interval"), QStringLiteral("Send interval in ms (Cfg.ini [AT] ATUdpSendIntervalMs)."), QStringLiteral("MS")},
        {QStringLiteral("resend"), QStringLiteral("Resends of an unanswered order (Cfg.ini [AT] ATMaxReSendNum)."), QStringLiteral("N")},
        {QStringLiteral("wait"), QStringLiteral("How long discovery waits for answers, in ms (1000)."), QStringLiteral("MS")},
        {QStringLiteral("json"), QStringLiteral("One JSON object per line instead of a table.")},
        {QStringLiteral("log"), QStringLiteral("Print every frame sent and received on stderr.")},
    });
    if (!AbWithTransports)
        return;
    for (const TCliTransportKind& kind : CliTransports())
        if (kind.AddOptions)
            kind.AddOptions(AParser);
}

TCliContext::TCliContext(QCommandLineParser& AParser, QTextStream& AOut, QTextStream& AErr)
    : FParser(AParser), FOut(AOut), FErr(AErr)
{
    FLog.bEcho = FParser.isSet(QStringLiteral("log"));
    FsSearchWord = gsDefSearchWord;
    FiSearchPort = gwDefSearchPort;
    FiIntervalMs = giDefUdpSendIntervalMs;
}

TCliContext::~TCliContext() = default;

int TCliContext::Fail(const QString& AsMessage, int AiExit)
{
    FOut.flush();
    FErr << "zykcfg-cli: " << AsMessage << Qt::endl;
    return AiExit;
}

void TCliContext::Warn(const QString& AsMessage)
{
    FOut.flush();
    FErr << "zykcfg-cli: " << AsMessage << Qt::endl;
}

bool TCliContext::bJson() const { return FParser.isSet(QStringLiteral("json")); }

bool TCliContext::LoadSettings(QString& AsError)
{
    QString cfg = FParser.value(QStringLiteral("cfg"));
    if (cfg.isEmpty() && QFileInfo::exists(GetCfgFileName()))
        cfg = GetCfgFileName();
    if (!cfg.isEmpty()) {
        if (!QFileInfo(cfg).isFile()) {
            AsError = QStringLiteral("settings file %1 not found").arg(cfg);
            return false;
        }
        // Read as the window reads it, by the program's settings objects; never written from here.
        const TIniFile ini(cfg);
        if (ini.IsMalformed())
            Warn(QStringLiteral("settings file %1 is malformed; the values that could be read are used").arg(cfg));
        for (TIniSettings* settings : ProgramSettings())
            settings->LoadSettings(&ini);
    }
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
    int port = FiSearchPort;
    if (!number("search-port", 1, 65535, port) || !number("interval", 1, 3600000, FiIntervalMs)
        || !number("resend", 0, 100, FiReSendNum) || !number("wait", 0, 3600000, FiWaitMs))
        return false;
    FiSearchPort = quint16(port);
    if (FParser.isSet(QStringLiteral("search-word")))
        FsSearchWord = FParser.value(QStringLiteral("search-word"));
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
    if (!QFileInfo(FsDbFile).isFile()) {
        AsError = QStringLiteral("command database %1 not found (give one with --db)").arg(FsDbFile);
        return false;
    }
    // Never written by this program: the schema of a foreign file is left as it is.
    if (!ADb.Db().Open(FsDbFile, TSqliteDb::omReadOnly)) {
        AsError = QStringLiteral("command database %1: %2").arg(FsDbFile, ADb.sLastError());
        return false;
    }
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
    return !kind || !kind->CheckOptions || kind->CheckOptions(FParser, AsError);
}

namespace {
QString CharName(QChar AChar)
{
    return QStringLiteral("\"%1\" (U+%2)").arg(AChar).arg(QString::number(AChar.unicode(), 16).rightJustified(4, QLatin1Char('0')).toUpper());
}
}  // namespace

QString TCliContext::UnsendableText(const QString& AsText) const
{
    QByteArray bytes;
    QString problem;
    return EncodeText(AsText, bytes, problem) ? QString() : problem;
}

bool TCliContext::EncodeText(const QString& AsText, QByteArray& ABytes, QString& AsError) const
{
    const TCliTransportKind* kind = ChosenKind();
    if (!kind || kind->bAsciiOnly) {
        for (const QChar c : AsText)
            if (c.unicode() > 0x7F) {
                AsError = QStringLiteral("%1 cannot be sent over the network, which carries 7-bit ASCII only").arg(CharName(c));
                return false;
            }
        ABytes = AsText.toLatin1();
        return true;
    }
    QStringEncoder encoder(QStringConverter::System);
    ABytes = encoder.encode(AsText);
    if (encoder.hasError() || QString::fromLocal8Bit(ABytes) != AsText) {
        AsError = QStringLiteral("%1 cannot be written in the locale's encoding, which the serial line carries").arg(AsText);
        return false;
    }
    return true;
}

bool TCliContext::TextForBytes(const QByteArray& ABytes, QString& AsText, QString& AsError) const
{
    const TCliTransportKind* kind = ChosenKind();
    if (!kind || kind->bAsciiOnly) {
        for (const char b : ABytes)
            if (quint8(b) > 0x7F) {
                AsError = QStringLiteral("the byte \\x%1 cannot be sent over the network, which carries 7-bit ASCII only (\\x00 to \\x7F)")
                              .arg(QString::number(quint8(b), 16).rightJustified(2, QLatin1Char('0')).toUpper());
                return false;
            }
        AsText = QString::fromLatin1(ABytes);
        return true;
    }
    QStringDecoder decoder(QStringConverter::System);
    AsText = decoder.decode(ABytes);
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
    if (const TCliTransportKind* kind = ChosenKind(); kind && kind->CheckTarget && !kind->CheckTarget(AsTarget, problem)) {
        AiExit = Fail(problem, ciExitUsage);
        return nullptr;
    }
    TCliTransport* t = Transport();
    if (!t) {
        AiExit = ciExitSetup;
        return nullptr;
    }
    TDevice* dev = t->FindTarget(AsTarget, iWaitMs(), problem);
    if (!dev)
        AiExit = Fail(problem, ciExitFailed);
    return dev;
}

const TCliTransportKind* TCliContext::ChosenKind() const
{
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
    TOrderRunner runner(FHub);
    runner.setbGoOnAfterFailure(AbGoOnAfterFailure);
    TCliWait wait;
    QObject::connect(&runner, &TOrderRunner::Finished, [&wait] { wait.Done(); });
    // The time-out of the last resend plus the tick that reports it, with room to spare.
    const int limitMs = (iReSendNum() + 4) * iIntervalMs() * (int(AOrders.size()) + 1);
    if (runner.Run(ADev, AOrders) && runner.bRunning())
        wait.Exec(limitMs);
    std::vector<TCliResult> results;
    for (TOrder* o : AOrders) {
        TCliResult r;
        r.Order = o;
        if (TQueryOrder* q = o->AsQueryOrder())
            r.sCmd = q->sCmdWord();
        else if (TSaveOrder* s = o->AsSaveOrder()) {
            r.sCmd = s->sCmdWord();
            r.sValues = s->sToSendText().section(QLatin1Char('='), 1);
            r.sValues.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        }
        r.Status = o->OrderStatus();
        for (const TOrderRunResult& done : runner.Results())
            if (done.Order == o && done.bReported) {
                r.bReported = true;
                r.Status = done.Status;
            }
        results.push_back(r);
    }
    return results;
}

void TCliContext::PrintJson(const QJsonObject& AObj)
{
    FOut << QJsonDocument(AObj).toJson(QJsonDocument::Compact) << '\n';
    FOut.flush();
}

QString TCliContext::DevText(const TDevice* ADev)
{
    if (ADev->DsMac().isEmpty() && ADev->DsIp().isEmpty())
        return QStringLiteral("on the serial line");
    return QStringLiteral("%1 (%2)").arg(ADev->DsMac(), ADev->DsIp());
}

QString TCliContext::NormalizedMac(const QString& AsText)
{
    QString mac = AsText.toUpper();
    mac.remove(QLatin1Char(':')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    static const QRegularExpression hex12(QStringLiteral("^[0-9A-F]{12}$"));
    return hex12.match(mac).hasMatch() ? mac : QString();
}

QString TCliContext::AnswerValue(const QString& AsCmd, const QString& AsAnswer)
{
    QString text = AsAnswer;
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const QString head = QStringLiteral("+%1:").arg(AsCmd);
    if (text.startsWith(head, Qt::CaseInsensitive))
        return text.mid(head.size());
    return text;
}

bool TCliContext::WaitFor(const std::function<bool()>& APred, int AiMs)
{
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
    return QStringLiteral("not sent");
}

int TCliContext::ReportResults(TDevice* ADev, const std::vector<TCliResult>& AResults, bool AbShowValues)
{
    int width = 4;
    for (const TCliResult& r : AResults)
        width = qMax(width, int(r.sCmd.size()));
    QStringList problems;
    QString firstFailed;
    for (const TCliResult& r : AResults) {
        const QString answer = r.Order->sNewRcv();
        const QString value = AnswerValue(r.sCmd, answer);
        if (bJson()) {
            QJsonObject o{{QStringLiteral("mac"), ADev->DsMac()},
                          {QStringLiteral("ip"), ADev->DsIp()},
                          {QStringLiteral("cmd"), r.sCmd},
                          {QStringLiteral("status"), StatusText(r.Status)}};
            if (r.Order->AsSaveOrder())
                o.insert(QStringLiteral("values"), r.sValues);
            if (r.Status == osSuccess && AbShowValues) {
                o.insert(QStringLiteral("value"), value);
                if (TQueryOrder* q = r.Order->AsQueryOrder()) {
                    QJsonObject params;
                    for (int i = 0; i < q->Params().Count(); ++i)
                        params.insert(q->Params().GetItem(i)->sParamName(), q->Params().GetItem(i)->sParamQueried());
                    if (!params.isEmpty())
                        o.insert(QStringLiteral("params"), params);
                }
            }
            if (r.Status == osFailure)
                o.insert(QStringLiteral("answer"), value);
            PrintJson(o);
        } else {
            QString shown = StatusText(r.Status);
            if (r.Status == osSuccess && AbShowValues)
                shown = value;
            else if (r.Order->AsSaveOrder() && r.Status == osSuccess)
                shown = QStringLiteral("OK");
            FOut << r.sCmd.leftJustified(width) << "  " << shown;
            if (r.Order->AsSaveOrder())
                FOut << "  (" << r.sValues << ')';
            FOut << '\n';
        }
        switch (r.Status) {
        case osSuccess:
            break;
        case osFailure:
            problems << QStringLiteral("%1: module %2 answered %3").arg(r.sCmd, DevText(ADev), value.isEmpty() ? QStringLiteral("nothing it could mean") : value);
            break;
        case osRequestTimedOut:
        case osWaitResult:
            problems << QStringLiteral("%1: no answer from module %2 (sent %3 times)").arg(r.sCmd, DevText(ADev)).arg(r.Order->iSendedNum() + 1);
            break;
        case osUnExecuted:
            problems << QStringLiteral("%1: not sent, the module's remaining orders were dropped after %2").arg(r.sCmd, firstFailed);
            break;
        }
        if (r.Status != osSuccess && r.Status != osUnExecuted && firstFailed.isEmpty())
            firstFailed = r.sCmd;
    }
    FOut.flush();
    if (problems.isEmpty())
        return ciExitOk;
    if (!FLog.bEcho && Parser().isSet(QStringLiteral("log")))
        DumpLog();
    for (const QString& p : problems)
        Fail(p, ciExitFailed);
    const bool anyAnswer = std::any_of(AResults.begin(), AResults.end(), [](const TCliResult& r) { return r.Status == osSuccess || r.Status == osFailure; });
    const bool anyTimedOut = std::any_of(AResults.begin(), AResults.end(), [](const TCliResult& r) { return r.Status == osRequestTimedOut || r.Status == osWaitResult; });
    if (!anyAnswer && anyTimedOut && FTransport)
        if (const QString hint = FTransport->SilenceHint(); !hint.isEmpty())
            Fail(hint, ciExitFailed);
    return ciExitFailed;
}
