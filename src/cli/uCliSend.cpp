// zykcfg-cli send: sends raw text to one module and prints what comes back.
#include "uCliContext.h"

#include <QRegularExpression>
#include <QTimer>

namespace {

// The bytes to send: \r \n \t and \\ stand for their characters, \xHH for the byte HH; other text is in
// the transport's encoding. False with a message for text the transport cannot carry.
bool UnescapedBytes(const TCliContext& ACtx, const QString& AsText, QByteArray& ABytes, QString& AsError)
{
    // Text without escapes collects in plain and is encoded in one go. flush must run before each
    // raw \xHH byte so the bytes keep the order of the text: "A\x01B" gives encode("A"), then
    // 0x01, then encode("B").
    QString plain;  // text not yet encoded
    auto flush = [&]() {
        QByteArray bytes;
        if (!ACtx.EncodeText(plain, bytes, AsError))
            return false;
        ABytes += bytes;
        plain.clear();
        return true;
    };
    for (qsizetype i = 0; i < AsText.size(); ++i) {
        // A backslash that is the last character has nothing to escape, so it is kept as a plain
        // backslash.
        if (AsText[i] != QLatin1Char('\\') || i + 1 >= AsText.size()) {
            plain += AsText[i];
            continue;
        }
        const QChar c = AsText[++i];
        static const QRegularExpression twoHexDigits(QStringLiteral("^[0-9A-Fa-f]{2}$"));
        // Near the end, mid may return fewer than two characters, and the anchored pattern then
        // rejects them, so "\x4" at the end stays literal.
        const QString hex = AsText.mid(i + 1, 2);
        if (c == QLatin1Char('x') && twoHexDigits.match(hex).hasMatch()) {
            if (!flush())
                return false;
            ABytes += char(hex.toInt(nullptr, 16));
            i += 2;
        } else if (c == QLatin1Char('r')) {
            plain += QLatin1Char('\r');
        } else if (c == QLatin1Char('n')) {
            plain += QLatin1Char('\n');
        } else if (c == QLatin1Char('t')) {
            plain += QLatin1Char('\t');
        } else if (c == QLatin1Char('x')) {
            plain += QStringLiteral("\\x");
        } else {
            plain += c;
        }
    }
    // The last run is encoded here. An encoding failure anywhere returns false and leaves ABytes
    // partly filled.
    return flush();
}

int RunSend(TCliContext& ACtx)
{
    const QStringList args = ACtx.Args();
    if (args.size() != 2)
        return ACtx.Fail(QStringLiteral("send needs a TARGET and one TEXT (quote it)"), ciExitUsage);
    bool ok = false;
    // The option has a default of 1000, so it always has a value. A negative or non-numeric value
    // is a usage error.
    const int answerWait = ACtx.Parser().value(QStringLiteral("answer-wait")).toInt(&ok);
    if (!ok || answerWait < 0)
        return ACtx.Fail(QStringLiteral("--answer-wait needs a number of ms"), ciExitUsage);
    QByteArray bytes;
    QString text, problem;
    // The escaped bytes are turned back into text because SendStrToDev takes a QString. Bytes the
    // transport cannot represent as text fail here, before any module is looked up.
    if (!UnescapedBytes(ACtx, args[1], bytes, problem) || !ACtx.TextForBytes(bytes, text, problem))
        return ACtx.Fail(QStringLiteral("%1: %2").arg(args[1], problem), ciExitUsage);
    // CR LF is appended only once: text that already ends in it is sent unchanged.
    if (!ACtx.Parser().isSet(QStringLiteral("no-crlf")) && !text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");
    QString until;
    // The --until text goes through the same escapes and the same round trip, so it is compared in
    // the same form as what arrives.
    if (const QString u = ACtx.Parser().value(QStringLiteral("until")); !u.isEmpty()) {
        QByteArray untilBytes;
        if (!UnescapedBytes(ACtx, u, untilBytes, problem) || !ACtx.TextForBytes(untilBytes, until, problem))
            return ACtx.Fail(QStringLiteral("--until %1: %2").arg(u, problem), ciExitUsage);
    }

    int exit = 0;
    TDevice* dev = ACtx.Target(args[0], exit);
    if (!dev)
        return exit;
    QStringList answers;
    QString received;
    TCliWait wait;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(300);
    // Chunks from other devices are ignored. received gathers every chunk, so a --until text split
    // across chunks still matches. Each chunk that does not finish the wait restarts the 300 ms
    // quiet timer.
    QObject::connect(&ACtx.Hub(), &TSendHub::RcvStr, wait.Context(), [&](TDevice* d, const QString& s) {
        if (d != dev)
            return;
        answers << s;
        received += s;
        if (!until.isEmpty() && received.contains(until))
            wait.Done();
        else
            quiet.start();
        if (ACtx.bJson()) {
            QJsonObject o = TCliJson::ModuleFields(d);
            o.insert(CliField::sValue, s);
            ACtx.Json().Record(QStringLiteral("received"), o);
        } else {
            ACtx.Out() << s;
            if (!s.endsWith(QLatin1Char('\n')))
                ACtx.Out() << '\n';
            ACtx.Out().flush();
        }
    });
    ACtx.Transport()->Send().SendStrToDev(dev, text);
    // Without --until, once something came back the answer is complete when the line stays quiet a while.
    if (until.isEmpty())
        QObject::connect(&quiet, &QTimer::timeout, [&wait] { wait.Done(); });
    // answerWait bounds the whole wait; the quiet timer or a --until match only ends it sooner.
    wait.Exec(answerWait);
    // Getting no chunk at all and missing the --until text are reported separately, both as
    // failures.
    if (answers.isEmpty())
        return ACtx.Fail(QStringLiteral("no answer from module %1 within %2 ms").arg(TCliContext::DevText(dev)).arg(answerWait), ciExitFailed);
    if (!until.isEmpty() && !received.contains(until))
        return ACtx.Fail(QStringLiteral("no \"%1\" from module %2 within %3 ms").arg(ACtx.Parser().value(QStringLiteral("until")), TCliContext::DevText(dev)).arg(answerWait),
                         ciExitFailed);
    return ciExitOk;
}

}  // namespace

// Registers send and its options; --answer-wait defaults to 1000 ms.
ZYK_CLI_COMMAND(Send, {QStringLiteral("send"), QStringLiteral("TARGET TEXT"),
                       QStringLiteral("Send raw text (\\r \\n \\t \\xHH escapes; CR LF added unless --no-crlf) and print what comes back."),
                       [](QCommandLineParser& p) {
                           p.addOptions({{QStringLiteral("no-crlf"), QStringLiteral("Do not add CR LF at the end.")},
                                         {QStringLiteral("answer-wait"), QStringLiteral("How long to wait for an answer, in ms (1000)."),
                                          QStringLiteral("MS"), QStringLiteral("1000")},
                                         {QStringLiteral("until"),
                                          QStringLiteral("Wait until what came back holds TEXT (escapes as above), up to the answer wait; "
                                                         "without it, until the line stays quiet for 300 ms after an answer."),
                                          QStringLiteral("TEXT")}});
                       },
                       RunSend});
