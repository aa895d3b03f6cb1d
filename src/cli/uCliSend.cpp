// zykcfg-cli send: sends raw text to one module and prints what comes back.
#include "uCliContext.h"

#include <QTimer>

namespace {

// \r \n \t \\ and \xHH stand for their characters.
QString Unescape(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('\\') || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        const QChar c = s[++i];
        if (c == QLatin1Char('r'))
            out += QLatin1Char('\r');
        else if (c == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else if (c == QLatin1Char('t'))
            out += QLatin1Char('\t');
        else if (c == QLatin1Char('x') && i + 2 < s.size() + 0 && i + 2 <= s.size() - 1 + 1) {
            bool ok = false;
            const int v = s.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(v);
                i += 2;
            } else {
                out += QStringLiteral("\\x");
            }
        } else {
            out += c;
        }
    }
    return out;
}

int RunSend(TCliContext& ACtx)
{
    const QStringList args = ACtx.Args();
    if (args.size() != 2)
        return ACtx.Fail(QStringLiteral("send needs a TARGET and one TEXT (quote it)"), ciExitUsage);
    bool ok = false;
    const int answerWait = ACtx.Parser().value(QStringLiteral("answer-wait")).toInt(&ok);
    if (!ok || answerWait < 0)
        return ACtx.Fail(QStringLiteral("--answer-wait needs a number of ms"), ciExitUsage);
    QString text = Unescape(args[1]);
    if (!ACtx.Parser().isSet(QStringLiteral("no-crlf")) && !text.endsWith(QStringLiteral("\r\n")))
        text += QStringLiteral("\r\n");

    int exit = 0;
    TDevice* dev = ACtx.Target(args[0], exit);
    if (!dev)
        return exit;
    QStringList answers;
    TCliWait wait;
    // Once something came back, the answer is complete when the line stays quiet this long.
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(300);
    QObject::connect(&quiet, &QTimer::timeout, [&wait] { wait.Done(); });
    QObject::connect(&ACtx.Hub(), &TSendHub::RcvStr, wait.Context(), [&](TDevice* d, const QString& s) {
        if (d != dev)
            return;
        answers << s;
        quiet.start();
        if (ACtx.bJson()) {
            ACtx.PrintJson({{QStringLiteral("mac"), d->DsMac()}, {QStringLiteral("ip"), d->DsIp()}, {QStringLiteral("text"), s}});
        } else {
            ACtx.Out() << s;
            if (!s.endsWith(QLatin1Char('\n')))
                ACtx.Out() << '\n';
            ACtx.Out().flush();
        }
    });
    ACtx.Transport()->Send().SendStrToDev(dev, text);
    wait.Exec(answerWait);
    if (answers.isEmpty())
        return ACtx.Fail(QStringLiteral("no answer from module %1 within %2 ms").arg(TCliContext::DevText(dev)).arg(answerWait), ciExitFailed);
    return ciExitOk;
}

}  // namespace

ZYK_CLI_COMMAND(Send, {QStringLiteral("send"), QStringLiteral("TARGET TEXT"),
                       QStringLiteral("Send raw text (\\r \\n \\t \\xHH escapes; CR LF added unless --no-crlf) and print what comes back."),
                       [](QCommandLineParser& p) {
                           p.addOptions({{QStringLiteral("no-crlf"), QStringLiteral("Do not add CR LF at the end.")},
                                         {QStringLiteral("answer-wait"), QStringLiteral("How long to wait for an answer, in ms (1000)."),
                                          QStringLiteral("MS"), QStringLiteral("1000")}});
                       },
                       RunSend});
