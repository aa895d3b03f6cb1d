// zykcfg-cli read of many modules at once (an inventory): targets told apart from command words, every
// module on its own queue, one row per module and command as a table, JSON records or CSV.
#include "uNetTestKit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QString Mod(int lan, int no) { return TTwoLanLab::ModuleIp(lan, no); }

struct TRun {
    int iExit = -1;
    QString sOut;
};

#define EXPECT_RUN(run, code) EXPECT_EQ((run).iExit, code) << (run).sOut.toStdString()

class CliInventory : public NetLabTest {
protected:
    TRun Cli(const QStringList& AArgs)
    {
        TRun r;
        r.iExit = FLab->Run(FLab->sPc, QStringList{QStringLiteral(ZYK_CLI)} + AArgs + QStringList{QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)}, &r.sOut, 120000);
        return r;
    }
    // The "value" records, keyed "IP COMMAND".
    static QHash<QString, QJsonObject> Values(const QString& AsOut)
    {
        QHash<QString, QJsonObject> values;
        for (const QString& line : AsOut.split(QLatin1Char('\n')))
            if (const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object(); o.value(QStringLiteral("type")) == QLatin1String("value"))
                values.insert(o.value(QStringLiteral("ip")).toString() + QLatin1Char(' ') + o.value(QStringLiteral("command")).toString(), o);
        return values;
    }
    // The AT commands a simulator received, as "IP COMMAND" in their order.
    static QStringList Received(QProcess* ASim)
    {
        static const QRegularExpression at(QStringLiteral("(\\d+\\.\\d+\\.\\d+\\.\\d+) <- \\S+\\s+AT\\+(\\w+)"));
        QStringList list;
        for (const QString& line : QString::fromLocal8Bit(TNetLab::Output(ASim)).split(QLatin1Char('\n')))
            if (const QRegularExpressionMatch m = at.match(line); m.hasMatch())
                list << m.captured(1) + QLatin1Char(' ') + m.captured(2);
        return list;
    }
};

// Three modules on two networks (one silent on DNS), named by MAC and by address between the commands'
// words: a row per module and command in JSON, the table and the CSV file, the modules served side by side.
TEST_F(CliInventory, ReadsManyModulesSideBySideOneRowPerModuleAndCommand)
{
    QProcess* lan1 = StartSim(1, 2, {QStringLiteral("--log"), QStringLiteral("--name"), QStringLiteral("PUMP-%n"), QStringLiteral("--modules"),
                                     Mod(1, 0) + QStringLiteral("+2")});
    QProcess* lan2 = StartSim(2, 1, {QStringLiteral("--silent"), QStringLiteral("DNS"), QStringLiteral("--name"), QStringLiteral("GATE"),
                                     QStringLiteral("--module"), Mod(2, 0)});
    ASSERT_TRUE(lan1 && lan2);
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("inventory.csv"));
    const QStringList fast{QStringLiteral("--interval"), QStringLiteral("200"), QStringLiteral("--resend"), QStringLiteral("1"), QStringLiteral("--wait"),
                           QStringLiteral("30000")};
    const TRun json = Cli(QStringList{QStringLiteral("read"), QStringLiteral("02:a0:0a:01:00:0a"), Mod(1, 1), Mod(2, 0), QStringLiteral("VER"), QStringLiteral("dns"),
                                      QStringLiteral("MID"), QStringLiteral("--json"), QStringLiteral("--csv"), csv} + fast);
    EXPECT_RUN(json, 1);
    const QHash<QString, QJsonObject> values = Values(json.sOut);
    EXPECT_EQ(values.size(), 9) << json.sOut.toStdString();
    const struct {
        QString sIp;
        const char* mac;
        const char* name;
        QString sLocal;
    } modules[] = {{Mod(1, 0), "02A00A01000A", "PUMP-1", TTwoLanLab::csPcIp1},
                   {Mod(1, 1), "02A00A01000B", "PUMP-2", TTwoLanLab::csPcIp1},
                   {Mod(2, 0), "02A00A02000A", "GATE", TTwoLanLab::csPcIp2}};
    for (const auto& m : modules) {
        const QJsonObject ver = values.value(m.sIp + QStringLiteral(" VER"));
        EXPECT_EQ(ver.value(QStringLiteral("mac")).toString(), QString::fromLatin1(m.mac)) << json.sOut.toStdString();
        EXPECT_EQ(ver.value(QStringLiteral("name")).toString(), QString::fromLatin1(m.name));
        EXPECT_EQ(ver.value(QStringLiteral("version")).toString(), QStringLiteral("V1.0.3"));
        EXPECT_EQ(ver.value(QStringLiteral("local_ip")).toString(), m.sLocal);
        EXPECT_EQ(ver.value(QStringLiteral("value")).toString(), QStringLiteral("V1.0.3"));
        EXPECT_EQ(values.value(m.sIp + QStringLiteral(" MID")).value(QStringLiteral("value")).toString(), QString::fromLatin1(m.name));
    }
    EXPECT_EQ(values.value(Mod(1, 1) + QStringLiteral(" DNS")).value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    const QJsonObject silent = values.value(Mod(2, 0) + QStringLiteral(" DNS"));
    EXPECT_EQ(silent.value(QStringLiteral("status")).toString(), QStringLiteral("timed out"));
    EXPECT_FALSE(silent.contains(QStringLiteral("value")));
    EXPECT_TRUE(silent.value(QStringLiteral("message")).toString().contains(QStringLiteral("no answer from module 02A00A02000A"))) << json.sOut.toStdString();
    EXPECT_TRUE(json.sOut.contains(QStringLiteral("zykcfg-cli: 1 of 3 modules did not answer every command"))) << json.sOut.toStdString();

    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("mac,ip,name,version,local_ip,command,value,status"));
    EXPECT_TRUE(lines.contains(QStringLiteral("02A00A01000B,10.1.0.11,PUMP-2,V1.0.3,10.1.0.1,MID,PUMP-2,ok"))) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("02A00A02000A,10.2.0.10,GATE,V1.0.3,10.2.0.1,DNS,,timed out"))) << lines.join(QLatin1Char('\n')).toStdString();

    // Each module has its own queue: the second module's first command reaches it before the first module
    // got its last (one after the other, all of the first module's would come first).
    // The simulator's trace comes through a pipe: wait until both modules' last command shows.
    EXPECT_TRUE(QTest::qWaitFor([lan1] {
        const QStringList r = Received(lan1);
        return r.contains(Mod(1, 0) + QStringLiteral(" MID")) && r.contains(Mod(1, 1) + QStringLiteral(" MID"));
    }, 10000)) << TNetLab::Output(lan1).toStdString();
    const QStringList received = Received(lan1);
    const qsizetype firstOfSecond = received.indexOf(Mod(1, 1) + QStringLiteral(" VER"));
    const qsizetype lastOfFirst = received.indexOf(Mod(1, 0) + QStringLiteral(" MID"));
    ASSERT_GE(firstOfSecond, 0) << received.join(QLatin1Char('\n')).toStdString();
    ASSERT_GE(lastOfFirst, 0) << received.join(QLatin1Char('\n')).toStdString();
    EXPECT_LT(firstOfSecond, lastOfFirst) << received.join(QLatin1Char('\n')).toStdString();

    // The table: a row per module and command.
    const TRun table = Cli(QStringList{QStringLiteral("read"), Mod(1, 0), Mod(1, 1), QStringLiteral("VER"), QStringLiteral("MID")} + fast);
    EXPECT_RUN(table, 0);
    EXPECT_TRUE(table.sOut.contains(QRegularExpression(QStringLiteral("MAC\\s+IP\\s+NAME\\s+CMD\\s+VALUE\\n")))) << table.sOut.toStdString();
    EXPECT_TRUE(table.sOut.contains(QRegularExpression(QStringLiteral("\\n02A00A01000B\\s+10\\.1\\.0\\.11\\s+PUMP-2\\s+MID\\s+PUMP-2\\n")))) << table.sOut.toStdString();
    EXPECT_EQ(table.sOut.count(QStringLiteral("PUMP-")), 6) << table.sOut.toStdString();
}

// --selected-all reads every module that answers the search, on both networks.
TEST_F(CliInventory, SelectedAllReadsEveryModuleThatAnswers)
{
    ASSERT_TRUE(StartSim(1, 2, {QStringLiteral("--modules"), Mod(1, 0) + QStringLiteral("+2")}));
    ASSERT_TRUE(StartSim(2, 1, {QStringLiteral("--module"), Mod(2, 0)}));
    // Until all three answered: a search of a fixed length would make the count depend on the machine's speed.
    const TRun r = Cli({QStringLiteral("read"), QStringLiteral("--selected-all"), QStringLiteral("VER"), QStringLiteral("--json"), QStringLiteral("--wait"),
                        QStringLiteral("3000"), QStringLiteral("--interval"), QStringLiteral("200")});
    EXPECT_RUN(r, 0);
    QSet<QString> ips;
    for (const QJsonObject& o : Values(r.sOut))
        ips << o.value(QStringLiteral("ip")).toString();
    EXPECT_EQ(ips, (QSet<QString>{Mod(1, 0), Mod(1, 1), Mod(2, 0)})) << r.sOut.toStdString();
    EXPECT_TRUE(r.sOut.contains(QStringLiteral("{\"type\":\"summary\",\"exit\":0,\"failed\":0,\"modules\":3,\"status\":\"ok\"}"))) << r.sOut.toStdString();
}

// A CSV file that cannot be written is not lost: on standard output, or with --json (whose standard output
// holds records only) in a file the summary names; exit status 4 either way.
TEST_F(CliInventory, AnUnwritableCsvFileGoesElsewhereWithExitFour)
{
    ASSERT_TRUE(StartSim(1, 1, {QStringLiteral("--module"), Mod(1, 0)}));
    QTemporaryDir dir;  // a directory where the file should be
    const QStringList read{QStringLiteral("read"), Mod(1, 0), QStringLiteral("VER"), QStringLiteral("--csv"), dir.path(), QStringLiteral("--wait"),
                           QStringLiteral("30000")};
    const TRun text = Cli(read);
    EXPECT_RUN(text, 4);
    EXPECT_TRUE(text.sOut.contains(QStringLiteral("02A00A01000A,10.1.0.10,ZK-MODULE,V1.0.3,10.1.0.1,VER,V1.0.3,ok\n"))) << text.sOut.toStdString();

    const TRun json = Cli(read + QStringList{QStringLiteral("--json")});
    EXPECT_RUN(json, 4);
    QJsonObject summary;
    for (const QString& line : json.sOut.split(QLatin1Char('\n')))
        if (const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object(); o.value(QStringLiteral("type")) == QLatin1String("summary"))
            summary = o;
    EXPECT_EQ(summary.value(QStringLiteral("status")).toString(), QStringLiteral("not saved")) << json.sOut.toStdString();
    const QString savedTo = summary.value(QStringLiteral("saved_to")).toString();
    ASSERT_FALSE(savedTo.isEmpty()) << json.sOut.toStdString();
    // The file lies in the PC namespace's view of the temporary folder, which is this one's too.
    QFile saved(savedTo);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << savedTo.toStdString();
    EXPECT_TRUE(saved.readAll().contains("02A00A01000A,10.1.0.10,ZK-MODULE,V1.0.3,10.1.0.1,VER,V1.0.3,ok\n"));
    saved.remove();
    EXPECT_FALSE(json.sOut.contains(QStringLiteral("\nmac,ip,"))) << json.sOut.toStdString();
}

}  // namespace
