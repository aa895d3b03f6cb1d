// zykcfg-cli over a serial line, as a user runs it: the simulator plays the module on one end of a
// pseudo-terminal pair, the CLI opens the other end.
#include "uPtyKit.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Result of one CLI run: the exit code, which is -1 unless the process ended normally; both output
// streams decoded with the local 8-bit codec; and the wall-clock time in milliseconds. Text() puts
// both streams in one string for failure messages.
struct TRun {
    int iExit = -1;
    QString sOut;
    QString sErr;
    qint64 iMs = 0;
    std::string Text() const { return ("stdout:\n" + sOut + "\nstderr:\n" + sErr).toStdString(); }
};

// SetUp skips every test through SKIP_UNLESS_SOCAT. A test that lets Cli pick the port must call
// StartSim first, because a null port reads sim->sPort() and sim stays empty until StartSim runs.
class CliSerial : public ::testing::Test {
protected:
    std::unique_ptr<TPtySim> sim;

    void SetUp() override { SKIP_UNLESS_SOCAT(); }
    void StartSim(const QStringList& AArgs = {})
    {
        // Each test gets its own simulator, built with the extra options of that test and the same
        // data.db that Cli passes to the CLI.
        sim = std::make_unique<TPtySim>(AArgs, QStringLiteral(ZYK_DATA_DB));
        // An ASSERT in a void helper only returns from the helper, so callers wrap StartSim in
        // ASSERT_NO_FATAL_FAILURE to stop the test itself.
        ASSERT_TRUE(sim->IsOk()) << sim->sError().toStdString();
    }
    // The command, then --serial <port> --db <data.db>, then `AArgs`.
    TRun Cli(const QString& AsCommand, const QStringList& AArgs, const QString& AsPort = QString())
    {
        QProcess p;
        QElapsedTimer clock;
        clock.start();
        // A null AsPort means the simulator's port. A non-null empty string is passed through as
        // it is, which BadInputGetsAClearMessage relies on to get "--serial needs a port name".
        p.start(QStringLiteral(ZYK_CLI), QStringList{AsCommand, QStringLiteral("--serial"), AsPort.isNull() ? sim->sPort() : AsPort,
                                                     QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)} + AArgs);
        TRun r;
        // The two-minute limit keeps a hung CLI from hanging the suite. A run that goes past it is
        // killed.
        if (!p.waitForFinished(120000))
            p.kill();
        r.iMs = clock.elapsed();
        // The exit code counts only after a normal exit. A crash or a kill gives -1, and no test
        // expects -1.
        r.iExit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        // Both pipes are read only after the process has ended, so each field holds the whole
        // stream.
        r.sOut = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.sErr = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    // Returns the first line that starts with '{', parsed as JSON. If no line matches, or the line
    // does not parse, it returns an empty object, so value() gives empty strings and the EXPECT
    // fails with the run's text instead of crashing.
    static QJsonObject Json(const QString& AsOut)
    {
        for (const QString& line : AsOut.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1Char('{')))
                return QJsonDocument::fromJson(line.toUtf8()).object();
        return {};
    }
};

// On a mismatch this prints both streams of the run, so a failed exit code shows what the CLI
// said.
#define EXPECT_RUN(run, code) EXPECT_EQ((run).iExit, code) << (run).Text()

// These options are appended to the read and write runs, and to every row of the 8-bit test,
// including its send rows.
const QStringList csFast{QStringLiteral("--interval"), QStringLiteral("300"), QStringLiteral("--resend"), QStringLiteral("1")};

}  // namespace

// Each Cli call is a new process, but the simulator keeps its state between calls, so the order
// matters. Commands fail before config-mode, work after it, and fail again after --leave.
TEST_F(CliSerial, ConfigModeThenReadWriteSendAndLeave)
{
    ASSERT_NO_FATAL_FAILURE(StartSim());
    // In transparent mode the module does not answer AT commands.
    const TRun early = Cli(QStringLiteral("read"), QStringList{QStringLiteral("-"), QStringLiteral("VER")} + csFast);
    EXPECT_RUN(early, 1);
    EXPECT_TRUE(early.sErr.contains(QStringLiteral("VER: no answer from module on the serial line"))) << early.Text();
    const QString hint = QStringLiteral("the module on %1 answered nothing: is it in configuration mode? (zykcfg-cli config-mode --serial %1)").arg(sim->sPort());
    EXPECT_TRUE(early.sErr.contains(hint)) << early.Text();
    // Nor does it answer AT+ENTM: leaving is no success.
    const TRun leaveEarly = Cli(QStringLiteral("config-mode"), {QStringLiteral("--leave")});
    EXPECT_RUN(leaveEarly, 1);
    EXPECT_TRUE(leaveEarly.sOut.isEmpty()) << leaveEarly.Text();
    EXPECT_TRUE(leaveEarly.sErr.contains(QStringLiteral("AT+ENTM sent, but nothing came back from %1 within 1000 ms").arg(sim->sPort()))) << leaveEarly.Text();

    const TRun enter = Cli(QStringLiteral("config-mode"), {});
    EXPECT_RUN(enter, 0);
    // The expected text is compared exactly, including its inner and trailing spaces.
    EXPECT_EQ(enter.sOut, QStringLiteral("Enter config mode Succeed   (^_^) \n"));

    const TRun all = Cli(QStringLiteral("read"), QStringList{QStringLiteral("-")} + csFast);
    EXPECT_RUN(all, 0);
    // The pattern is anchored at the start or after a newline, so it matches the VER row's name
    // column and not VER inside another row's text.
    EXPECT_TRUE(all.sOut.contains(QRegularExpression(QStringLiteral("(^|\\n)VER\\s+V1\\.0\\.3\\n")))) << all.Text();
    EXPECT_TRUE(all.sOut.contains(QRegularExpression(QStringLiteral("(^|\\n)MAC\\s+02A00A090001\\n")))) << all.Text();

    const TRun write = Cli(QStringLiteral("write"), QStringList{QStringLiteral("-"), QStringLiteral("DNS=1.1.1.1")} + csFast);
    EXPECT_RUN(write, 0);
    EXPECT_TRUE(write.sOut.contains(QRegularExpression(QStringLiteral("DNS\\s+OK\\s+\\(1\\.1\\.1\\.1\\)")))) << write.Text();

    // The value written just before is read back through --json and checked through the object's
    // status and value fields.
    const TRun back = Cli(QStringLiteral("read"), QStringList{QStringLiteral("-"), QStringLiteral("DNS"), QStringLiteral("--json")} + csFast);
    EXPECT_RUN(back, 0);
    const QJsonObject dns = Json(back.sOut);
    EXPECT_EQ(dns.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(dns.value(QStringLiteral("value")).toString(), QStringLiteral("1.1.1.1"));

    // In the C++ source, "\\r\\n" is a backslash, r, backslash, n, which the CLI receives as an
    // escape. The expected stdout ends in a real CR LF, so the CLI turned the escape into line-end
    // bytes.
    const TRun send = Cli(QStringLiteral("send"), {QStringLiteral("-"), QStringLiteral("AT+DNS"), QStringLiteral("--until"), QStringLiteral("\\r\\n"),
                                                   QStringLiteral("--answer-wait"), QStringLiteral("30000")});
    EXPECT_RUN(send, 0);
    EXPECT_EQ(send.sOut, QStringLiteral("+DNS:1.1.1.1\r\n"));

    const TRun leave = Cli(QStringLiteral("config-mode"), {QStringLiteral("--leave")});
    EXPECT_RUN(leave, 0);
    EXPECT_EQ(leave.sOut, QStringLiteral("AT+ENTM sent, the module answered OK\n"));

    // Once the module has left configuration mode, the same send gets no answer within its 500 ms
    // wait and exits with 1.
    const TRun after = Cli(QStringLiteral("send"), {QStringLiteral("-"), QStringLiteral("AT+DNS"), QStringLiteral("--answer-wait"), QStringLiteral("500")});
    EXPECT_RUN(after, 1);
    EXPECT_TRUE(after.sErr.contains(QStringLiteral("no answer from module on the serial line within 500 ms"))) << after.Text();
    const TRun writeAfter = Cli(QStringLiteral("write"), QStringList{QStringLiteral("-"), QStringLiteral("DNS=8.8.8.8")} + csFast);
    EXPECT_RUN(writeAfter, 1);
    EXPECT_TRUE(writeAfter.sErr.contains(hint)) << writeAfter.Text();
}

// With nothing on the other end of the line, leaving configuration mode and reading both fail and say why.
TEST_F(CliSerial, NothingOnTheLine)
{
    // No simulator is started here, so each run passes pair.sA() explicitly. Nothing sits on the
    // other end of that pty.
    TPtyPair pair;
    ASSERT_TRUE(pair.IsOk()) << pair.sError().toStdString();
    const TRun leave = Cli(QStringLiteral("config-mode"), {QStringLiteral("--leave"), QStringLiteral("--json")}, pair.sA());
    EXPECT_RUN(leave, 1);
    // Even on failure, --json puts an object on stdout with status "failed", and the reason goes
    // to stderr.
    EXPECT_EQ(Json(leave.sOut).value(QStringLiteral("status")).toString(), QStringLiteral("failed")) << leave.Text();
    EXPECT_TRUE(leave.sErr.contains(QStringLiteral("nothing came back from %1 within 1000 ms: no module on the line, or it is not in configuration mode").arg(pair.sA())))
        << leave.Text();
    const TRun read = Cli(QStringLiteral("read"), QStringList{QStringLiteral("-"), QStringLiteral("VER"), QStringLiteral("MAC")} + csFast, pair.sA());
    EXPECT_RUN(read, 1);
    EXPECT_TRUE(read.sErr.contains(QStringLiteral("the module on %1 answered nothing: is it in configuration mode?").arg(pair.sA()))) << read.Text();
}

// A serial line carries the locale's 8-bit text: what is written goes out and reads back as written, and
// escaped bytes go out as they are when they are text; bytes that are no text are refused.
TEST_F(CliSerial, EightBitTextGoesOutAsWrittenOrIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(StartSim());
    ASSERT_EQ(Cli(QStringLiteral("config-mode"), {}).iExit, 0);
    // The rows run in order against one simulator. The refused rows expect the value left by the
    // row before them to still be there, which shows that refused bytes never reached the module.
    const struct {
        const char* command;
        QStringList args;
        int exit;
        const char* readBack;  // MID afterwards
        const char* message;
    } rows[] = {
        {"write", {"-", "MID=Zürich"}, 0, "Zürich", "(Zürich)"},
        {"send", {"-", "AT+MID=\\xC3\\xA9t\\xC3\\xA9"}, 0, "été", "OK"},
        {"send", {"-", "AT+MID=\\xFF"}, 2, "été", "AT+MID=\\xFF: the bytes \\xFF are no text in the locale's encoding, which the serial line carries"},
        {"send", {"-", "AT+MID=\\xC3"}, 2, "été", "the bytes \\xC3 are no text in the locale's encoding"},
    };
    for (const auto& row : rows) {
        const TRun r = Cli(QString::fromLatin1(row.command), row.args + csFast);
        EXPECT_RUN(r, row.exit);
        // The message is looked for in both streams, because a success reports on stdout and a
        // refusal on stderr.
        EXPECT_TRUE((r.sOut + r.sErr).contains(QString::fromUtf8(row.message))) << r.Text();
        const TRun back = Cli(QStringLiteral("read"), QStringList{QStringLiteral("-"), QStringLiteral("MID"), QStringLiteral("--json")} + csFast);
        EXPECT_EQ(Json(back.sOut).value(QStringLiteral("value")).toString(), QString::fromUtf8(row.readBack)) << back.Text();
    }
}

TEST_F(CliSerial, ConfigModeFailureIsReportedAfterTheLimit)
{
    // The simulator is started with --serial-no-ok. EXPECT_GE checks that config-mode kept trying
    // for at least 3000 ms before it reported failure.
    ASSERT_NO_FATAL_FAILURE(StartSim({QStringLiteral("--serial-no-ok")}));
    const TRun r = Cli(QStringLiteral("config-mode"), {QStringLiteral("--json")});
    EXPECT_RUN(r, 1);
    EXPECT_GE(r.iMs, 3000);
    const QJsonObject o = Json(r.sOut);
    EXPECT_EQ(o.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
    EXPECT_EQ(o.value(QStringLiteral("message")).toString(), QStringLiteral("Enter config mode Failure!   T_T "));
    // The JSON message carries the bare failure text. stderr adds the reason and the port.
    EXPECT_TRUE(r.sErr.contains(QStringLiteral("Enter config mode Failure!   T_T (no \"a\" and \"+ok\" from the module on ") + sim->sPort()))
        << r.Text();
    // What went over the line is shown after a failure.
    EXPECT_TRUE(r.sErr.contains(QStringLiteral("\n+++\n"))) << r.Text();
}

TEST_F(CliSerial, LineSettingsReachThePort)
{
    // The simulator is started with --serial-config. The --log output on stderr has to show the
    // baud rate, stop bits and flow control given on the command line.
    ASSERT_NO_FATAL_FAILURE(StartSim({QStringLiteral("--serial-config")}));
    const TRun r = Cli(QStringLiteral("send"), {QStringLiteral("-"), QStringLiteral("AT+VER"), QStringLiteral("--until"), QStringLiteral("\\r\\n"),
                                                QStringLiteral("--answer-wait"), QStringLiteral("30000"), QStringLiteral("--log"), QStringLiteral("--baud"),
                                                QStringLiteral("57600"), QStringLiteral("--stop-bits"), QStringLiteral("2"), QStringLiteral("--flow"),
                                                QStringLiteral("FC"), QStringLiteral("--data-bits"), QStringLiteral("_8")});
    EXPECT_RUN(r, 0);
    // The log text is matched literally, tokens and spelling as the CLI prints them.
    EXPECT_TRUE(r.sErr.contains(sim->sPort() + QStringLiteral(" (57600,None,_8,_2,100) Opend "))) << r.Text();
    EXPECT_EQ(r.sOut, QStringLiteral("+VER:V1.0.3\r\n"));
}

TEST_F(CliSerial, BadInputGetsAClearMessage)
{
    ASSERT_NO_FATAL_FAILURE(StartSim({QStringLiteral("--serial-config")}));
    // A port of {} is null and means the simulator's port; "" is an empty port name. Usage errors
    // exit with 2. A port that cannot be opened exits with 3, and the message starts with the
    // path, followed by the system's reason.
    const struct {
        QString cmd;
        QStringList args;
        QString port;  // null: the simulator's
        int exit;
        QString message;
    } rows[] = {
        {"send", {"10.9.0.1", "AT"}, {}, 2, "with --serial the TARGET is \"-\" (the module on the serial line)"},
        {"read", {"02A00A090001", "VER"}, {}, 2, "with --serial the TARGET is \"-\" (the module on the serial line)"},
        {"send", {"-", "AT"}, "/nonexistent/ttyX", 3, "cannot open serial port /nonexistent/ttyX: "},
        {"send", {"-", "AT"}, "", 2, "--serial needs a port name"},
        {"send", {"-", "AT", "--baud", "fast"}, {}, 2, "--baud needs a baud rate"},
        {"send", {"-", "AT", "--parity", "X"}, {}, 2, "--parity is one of None, Odd, Even, Mark, Space"},
        {"send", {"-", "AT", "--data-bits", "9"}, {}, 2, "--data-bits is one of 5, 6, 7, 8"},
        {"send", {"-", "AT", "--stop-bits", "3"}, {}, 2, "--stop-bits is one of 1, 1.5, 2"},
        {"send", {"-", "AT", "--flow", "hw"}, {}, 2, "--flow is one of NFC (none), FC (RTS/CTS), FCR (XON/XOFF)"},
        {"config-mode", {"--baud", "0"}, {}, 2, "--baud needs a baud rate"},
        {"config-mode", {"extra"}, {}, 2, "config-mode takes no arguments"},
        {"read", {"-", "VER", "--hosts", "10.3.0.10"}, {}, 2, "--hosts searches the network; it cannot be used with the serial transport"},
    };
    for (const auto& row : rows) {
        const TRun r = Cli(row.cmd, row.args, row.port);
        // The arguments of the row are printed first, so a failure shows which row it was.
        EXPECT_EQ(r.iExit, row.exit) << row.args.join(' ').toStdString() << "\n" << r.Text();
        EXPECT_TRUE(r.sErr.contains(row.message)) << row.args.join(' ').toStdString() << "\n" << r.Text();
    }
    // Without --serial, config-mode has nothing to talk to.
    QProcess p;
    // A plain QProcess is used here, because Cli always adds --serial.
    p.start(QStringLiteral(ZYK_CLI), {QStringLiteral("config-mode")});
    // The ASSERT stops the test if the process hangs, before its exit code is read.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("config-mode needs --serial PORT"));
}
