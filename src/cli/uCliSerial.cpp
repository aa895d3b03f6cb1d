// The serial transport of zykcfg-cli ("--serial PORT" and the line settings) and the config-mode command.
// Over a serial line there is one module and no addressing: the TARGET of read, write and send is "-".
#include "uCliContext.h"
#include "uCommCtrl.h"
#include "uPublic.h"
#include "uRichEditCtrl.h"
#include "uUartTrx.h"

#include <optional>

namespace {

// How long config-mode --leave waits for the module's answer to AT+ENTM.
constexpr int ciLeaveAnswerMs = 1000;

// CheckSerialTarget uses this text for every TARGET other than "-".
const QString csTargetHelp = QStringLiteral("with --serial the TARGET is \"-\" (the module on the serial line)");

// A name of the list, or the way people usually write it ("even", "7", "1.5", "rtscts").
int ParseSetting(const QString& AsText, const QStringList& ANames, const QStringList& AAliases)
{
    // Compares case-insensitively with the name at each position and with the alias at the same
    // position, and returns that position, or -1 when nothing matches. With the parity aliases,
    // "even" is alias 2 and so gives 2.
    for (int i = 0; i < ANames.size(); ++i)
        if (AsText.compare(ANames[i], Qt::CaseInsensitive) == 0 || AsText.compare(AAliases.value(i), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The line settings the options give; false with a message on a bad value.
bool LineSettings(const QCommandLineParser& p, TrOpenCom& AParam, QString& AsError)
{
    // An empty --serial value is rejected here, so an option without a port never reaches the
    // device code.
    AParam.sComName = p.value(QStringLiteral("serial")).toLocal8Bit();
    if (AParam.sComName.isEmpty()) {
        AsError = QStringLiteral("--serial needs a port name (such as ttyUSB0) or path");
        return false;
    }
    bool ok = false;
    // Parsed as 64-bit so that values beyond INT_MAX are caught before narrowing to quint32; "0",
    // "-9600" and "fast" all fail.
    const qint64 baud = p.value(QStringLiteral("baud")).toLongLong(&ok);
    if (!ok || baud <= 0 || baud > INT_MAX) {
        AsError = QStringLiteral("--baud needs a baud rate such as 9600 or 115200");
        return false;
    }
    AParam.BaudRate = quint32(baud);
    // Each index is cast straight to its enum below, so each alias list must follow the order of
    // the name list it is matched with.
    QStringList names;
    TCommCtrl::FillParityList(names, 0);
    const int parity = ParseSetting(p.value(QStringLiteral("parity")), names, {"n", "o", "e", "m", "s"});
    TCommCtrl::FillByteSizeList(names, 0);
    const int bits = ParseSetting(p.value(QStringLiteral("data-bits")), names, {"5", "6", "7", "8"});
    TCommCtrl::FillStopBitsList(names, 0);
    const int stop = ParseSetting(p.value(QStringLiteral("stop-bits")), names, {"1", "1.5", "2"});
    // The flow names are given here rather than filled from TCommCtrl; "rtscts" gives 1, which is
    // FC.
    const int flow = ParseSetting(p.value(QStringLiteral("flow")), {"NFC", "FC", "FCR"}, {"none", "rtscts", "xonxoff"});
    // All four settings are parsed first. The message names the first bad one, in the order
    // parity, data bits, stop bits, flow.
    if (parity < 0 || bits < 0 || stop < 0 || flow < 0) {
        AsError = parity < 0 ? QStringLiteral("--parity is one of None, Odd, Even, Mark, Space")
                : bits < 0   ? QStringLiteral("--data-bits is one of 5, 6, 7, 8")
                : stop < 0   ? QStringLiteral("--stop-bits is one of 1, 1.5, 2")
                             : QStringLiteral("--flow is one of NFC (none), FC (RTS/CTS), FCR (XON/XOFF)");
        return false;
    }
    AParam.Parity = TParity(parity);
    AParam.ByteSize = TByteSize(bits);
    AParam.StopBits = TStopBits(stop);
    AParam.FcType = TFcType(flow);
    AParam.iReadIntervalTimeout = 50;
    return true;
}

// Over serial the only valid TARGET is "-"; anything else fails with the shared help text.
bool CheckSerialTarget(const QString& AsTarget, QString& AsError)
{
    if (AsTarget == QLatin1String("-"))
        return true;
    AsError = csTargetHelp;
    return false;
}

// Creates the UART transceiver, attaches the context's log and gives ownership to the hub. A raw
// pointer is kept, which stays usable while the hub holds the transceiver.
class TCliSerial : public TCliTransport {
public:
    explicit TCliSerial(TCliContext& ACtx) : FCtx(ACtx)
    {
        auto trx = std::make_unique<TUartTrx>();
        FTrx = trx.get();
        FTrx->CreatLogCtrl(&ACtx.Log());
        ACtx.Hub().SetTrx(std::move(trx));
    }
    ISend& Send() override { return *FTrx; }
    TUartTrx& Trx() { return *FTrx; }

    // The line settings are read again from the parser. The queue interval and resend count from
    // the context are applied before the port is activated. A failed SetIsActive is reported with
    // the port name and the comm layer's last error.
    bool Open(QString& AsError) override
    {
        TrOpenCom p;
        if (!LineSettings(FCtx.Parser(), p, AsError))
            return false;
        FTrx->SetQueueParams(quint32(FCtx.iUartIntervalMs()), FCtx.iReSendNum());
        FTrx->SetTrxParam(p);
        if (FTrx->SetIsActive(true))
            return true;
        AsError = QStringLiteral("cannot open serial port %1: %2").arg(FTrx->Comm()->sComName(), FTrx->Comm()->sLastError());
        return false;
    }

    // The search arguments are ignored: the one device the transceiver holds is the whole result.
    QList<TDevice*> Discover(int, int, QString&) override { return {FTrx->GetCurrentDev()}; }

    // The target text is ignored; CheckSerialTarget is what limits it to "-".
    TDevice* FindTarget(const QString&, int, QString&) override { return FTrx->GetCurrentDev(); }

    // A module answers AT commands only in configuration mode; in transparent mode it passes them on.
    QString SilenceHint() const override
    {
        return QStringLiteral("the module on %1 answered nothing: is it in configuration mode? (zykcfg-cli config-mode --serial %1)")
            .arg(FTrx->Comm()->sComName());
    }

private:
    TCliContext& FCtx;
    TUartTrx* FTrx = nullptr;  // owned by the context's hub
};

void AddSerialOptions(QCommandLineParser& AParser)
{
    AParser.addOptions({
        {QStringLiteral("serial"), QStringLiteral("Talk to the module on this serial port (ttyUSB0, or a path) instead of the network; TARGET is then \"-\"."),
         QStringLiteral("PORT")},
        {QStringLiteral("baud"), QStringLiteral("Serial baud rate (115200)."), QStringLiteral("N"), QStringLiteral("115200")},
        {QStringLiteral("parity"), QStringLiteral("Serial parity: None, Odd, Even, Mark, Space (None)."), QStringLiteral("P"), QStringLiteral("None")},
        {QStringLiteral("data-bits"), QStringLiteral("Serial data bits: 5, 6, 7, 8 (8)."), QStringLiteral("N"), QStringLiteral("8")},
        {QStringLiteral("stop-bits"), QStringLiteral("Serial stop bits: 1, 1.5, 2 (1)."), QStringLiteral("N"), QStringLiteral("1")},
        {QStringLiteral("flow"), QStringLiteral("Serial flow control: NFC (none), FC (RTS/CTS), FCR (XON/XOFF, set up like none) (NFC)."),
         QStringLiteral("FC"), QStringLiteral("NFC")},
    });
}

// config-mode: the handshake that puts the module on the serial line into configuration mode, or with
// --leave the "AT+ENTM" that returns it to transparent mode.
int RunConfigMode(TCliContext& ACtx)
{
    // This is checked before Transport(), since only --serial gives this command a transport it
    // can use.
    if (!ACtx.Parser().isSet(QStringLiteral("serial")))
        return ACtx.Fail(QStringLiteral("config-mode needs --serial PORT"), ciExitUsage);
    if (!ACtx.Args().isEmpty())
        return ACtx.Fail(QStringLiteral("config-mode takes no arguments"), ciExitUsage);
    TCliTransport* t = ACtx.Transport();
    if (!t)
        return ciExitSetup;
    // The cast depends on --serial being set, which is the predicate that selects TCliSerial in
    // the registration below.
    TUartTrx& trx = static_cast<TCliSerial*>(t)->Trx();
    const QString port = trx.Comm()->sComName();

    if (ACtx.Parser().isSet(QStringLiteral("leave"))) {
        // The module answers "OK" (after the echo of the command when its echo is on); one whole line that is
        // not the echo is its answer.
        QString received;
        QString answer;
        TCliWait wait;
        QObject::connect(&ACtx.Hub(), &TSendHub::RcvStr, wait.Context(), [&](TDevice*, const QString& s) {
            received += s;
            // Only text up to the last CR LF counts, so a half-received line is not judged. With
            // "AT+ENTM\r\nOK\r\n", the last CR LF is at 11; left(11) splits into "AT+ENTM" and
            // "OK", and "OK" becomes the answer.
            const qsizetype end = received.lastIndexOf(QStringLiteral("\r\n"));
            for (const QString& line : received.left(qMax<qsizetype>(end, 0)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                if (line != QLatin1String("AT+ENTM") && answer.isEmpty()) {
                    answer = line;
                    wait.Done();
                }
        });
        trx.LeaveCfgMode();
        wait.Exec(ciLeaveAnswerMs);
        // Only an exact "OK" counts. An empty answer means the 1000 ms passed without a complete
        // line.
        const bool ok = answer == QLatin1String("OK");
        if (ACtx.bJson())
            ACtx.Json().Record(QStringLiteral("result"), {{QStringLiteral("port"), port},
                                                          {CliField::sCommand, QStringLiteral("ENTM")},
                                                          {CliField::sValue, answer},
                                                          {CliField::sStatus, ok ? QStringLiteral("ok") : QStringLiteral("failed")}});
        else if (ok)
            ACtx.Out() << "AT+ENTM sent, the module answered OK\n";
        // Flushed in both modes, before any failure message.
        ACtx.Out().flush();
        if (ok)
            return ciExitOk;
        // On failure the log is dumped, unless it is already being echoed.
        if (!ACtx.Log().bEcho)
            ACtx.DumpLog();
        // Silence and a wrong answer get separate messages; both exit with ciExitFailed.
        if (answer.isEmpty())
            return ACtx.Fail(QStringLiteral("AT+ENTM sent, but nothing came back from %1 within %2 ms: no module on the line, or it is not in "
                                            "configuration mode (where it answers AT commands)")
                                 .arg(port)
                                 .arg(ciLeaveAnswerMs),
                             ciExitFailed);
        return ACtx.Fail(QStringLiteral("AT+ENTM sent, the module on %1 answered %2 instead of OK").arg(port, answer),
                         ciExitFailed);
    }

    // The outcome notice goes to a log of its own: its text is what this command prints.
    TCliLogView notices;
    // With the header filter set to htNull, notices.Lines collects what the handshake logs. Its
    // last line is the outcome that is printed or put in the JSON message.
    TRichEditCtrl noticeLog(&notices, QString());
    noticeLog.setHeadFilter(TsetHeadType{htNull});
    // Stays empty when the callback never runs, so a time-out compares unequal to hrSucceed.
    std::optional<TUartTrx::THandshakeResult> result;
    TCliWait wait;
    trx.EnterCfgMode(&noticeLog, [&](TUartTrx::THandshakeResult r) {
        result = r;
        wait.Done();
    });
    // The wait allows 2000 ms beyond the handshake's own limit. CancelCfgMode runs whatever the
    // outcome, before the result is read.
    wait.Exec(TUartTrx::ciHandshakeLimitMs + 2000);
    trx.CancelCfgMode();
    const bool ok = result == TUartTrx::hrSucceed;
    // Empty when the handshake logged nothing.
    const QString notice = notices.Lines.isEmpty() ? QString() : notices.Lines.last();
    if (ACtx.bJson()) {
        ACtx.Json().Record(QStringLiteral("result"), {{QStringLiteral("port"), port},
                                                      {CliField::sStatus, ok ? QStringLiteral("ok") : QStringLiteral("failed")},
                                                      {CliField::sMessage, notice}});
    } else if (ok) {
        ACtx.Out() << notice << '\n';
        ACtx.Out().flush();
    }
    if (ok)
        return ciExitOk;
    if (!ACtx.Log().bEcho)
        ACtx.DumpLog();
    // The failure message gives the trimmed notice, the port and the handshake limit.
    return ACtx.Fail(QStringLiteral("%1 (no \"a\" and \"+ok\" from the module on %2 within %3 ms)")
                         .arg(notice.trimmed(), port)
                         .arg(TUartTrx::ciHandshakeLimitMs),
                     ciExitFailed);
}

}  // namespace

// The transport is selected when --serial is set. The check lambda parses the line settings into a
// throwaway TrOpenCom, so bad values are reported before the port is opened, and CheckSerialTarget
// vets each TARGET.
ZYK_CLI_TRANSPORT(Serial, {QStringLiteral("serial"), AddSerialOptions,
                           [](const QCommandLineParser& p) { return p.isSet(QStringLiteral("serial")); },
                           [](TCliContext& ACtx) { return std::unique_ptr<TCliTransport>(new TCliSerial(ACtx)); },
                           [](const QCommandLineParser& p, QString& AsError) {
                               TrOpenCom settings;
                               return LineSettings(p, settings, AsError);
                           },
                           CheckSerialTarget, false});

// Registers config-mode; --leave switches RunConfigMode from the handshake to AT+ENTM.
ZYK_CLI_COMMAND(ConfigMode, {QStringLiteral("config-mode"), QStringLiteral("--serial PORT [--leave]"),
                             QStringLiteral("Put the module on a serial port into configuration mode (\"+++\", \"a\", \"+ok\"), or back with --leave."),
                             [](QCommandLineParser& p) {
                                 p.addOption({QStringLiteral("leave"), QStringLiteral("Send AT+ENTM: back to transparent mode.")});
                             },
                             RunConfigMode});
