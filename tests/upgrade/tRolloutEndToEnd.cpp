// zykcfg-cli upgrades that confirm their result, and rollouts of one image to the modules of a sheet, against
// simulated modules that restart after a good image (with a new version, with the old one, or never again)
// or refuse it, across the namespace lab.
#include "uUpgradeTestSupport.h"

#include <QDir>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString cPc1 = TTwoLanLab::csPcIp1;

class RolloutEndToEnd : public SharedLabTest {
protected:
    static void SetUpTestSuite()
    {
        SharedLabTest::SetUpTestSuite();
        if (SuiteLab() && SuiteLab()->IsOk())
            SuiteLab()->AddModuleAddrs(1, 8);
    }
    void TearDown() override
    {
        for (QProcess* p : FSims)
            FLab->Kill(p);
        FSims.clear();
        SharedLabTest::TearDown();
    }

    QString Firmware(const QString& AsName, const QByteArray& AData)
    {
        const QString path = FDir.filePath(AsName);
        EXPECT_TRUE(WriteFile(path, AData));
        return path;
    }

    // A simulator in lan1 playing the modules AIps (discovery answers and the upgrade side), which expect the
    // image of AsFirmware and after it do what AAfter says.
    QProcess* Sim(const QStringList& AIps, const QString& AsFirmware, const QStringList& AAfter)
    {
        QStringList args{QStringLiteral("--fw-expect"), AsFirmware, QStringLiteral("--fw-bootp-every"), QStringLiteral("500"),
                         QStringLiteral("--fw-restart-ms"), QStringLiteral("300")};
        args += AAfter;
        for (const QString& ip : AIps)
            args += QStringList{QStringLiteral("--module"), ip};
        QProcess* sim = FLab->Spawn(FLab->sLan1, QStringLiteral(ZYK_MODSIM), args);
        EXPECT_TRUE(TNetLab::WaitOutput(sim, "ready", 10000)) << TNetLab::Output(sim).constData();
        FSims << sim;
        return sim;
    }

    static QString MacOf(const QString& AsIp)
    {
        return QStringLiteral("02A0%1").arg(QHostAddress(AsIp).toIPv4Address(), 8, 16, QLatin1Char('0')).toUpper();
    }
    static QStringList Ips(int AiFrom, int AiCount)
    {
        QStringList ips;
        for (int i = AiFrom; i < AiFrom + AiCount; ++i)
            ips << TTwoLanLab::ModuleIp(1, i);
        return ips;
    }

    QString Sheet(const QStringList& AIps)
    {
        QString text = QStringLiteral("MAC,IP,Local IP\n");
        for (const QString& ip : AIps)
            text += QStringLiteral("%1,%2,%3\n").arg(MacOf(ip), ip, cPc1);
        const QString path = FDir.filePath(QStringLiteral("sheet.csv"));
        EXPECT_TRUE(WriteFile(path, text.toUtf8()));
        return path;
    }

    // Runs zykcfg-cli upgrade in the PC namespace with the history of this test; its exit status, its
    // output in AsOut (stdout and stderr).
    int Upgrade(const QStringList& AArgs, QString& AsOut)
    {
        return FLab->Run(FLab->sPc,
                         QStringList{QStringLiteral(ZYK_CLI), QStringLiteral("upgrade"), QStringLiteral("--history"),
                                     FDir.filePath(QStringLiteral("history.ini"))}
                             + AArgs,
                         &AsOut, 120000);
    }

    // The per-module JSON lines of a rollout, by MAC, and its summary.
    static QHash<QString, QJsonObject> Results(const QString& AsOut, QJsonObject* ASummary = nullptr)
    {
        QHash<QString, QJsonObject> results;
        for (const QString& line : AsOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o.contains(QStringLiteral("mac")))
                results.insert(o.value(QStringLiteral("mac")).toString(), o);
            else if (ASummary && o.contains(QStringLiteral("summary")))
                *ASummary = o.value(QStringLiteral("summary")).toObject();
        }
        return results;
    }

    QTemporaryDir FDir;
    QList<QProcess*> FSims;
};

} // namespace

TEST_F(RolloutEndToEnd, OneModuleUpgradeReportsWhatTheModuleCameBackWith)
{
    const QString ip = TTwoLanLab::ModuleIp(1, 0);
    const QString mac = MacOf(ip);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(30000, 1));
    struct TCase {
        const char* sName;
        QStringList SimAfter;
        QStringList CliExtra;
        int iExit;
        QString sSaid;
    };
    const TCase cases[] = {
        {"comes back with a new version", {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")}, {}, 0,
         QStringLiteral("confirmed: answers with version V2.0.0 (was V1.0.3)")},
        {"comes back with the version expected",
         {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")},
         {QStringLiteral("--expect-version"), QStringLiteral("V2.0.0")},
         0,
         QStringLiteral("confirmed: answers with version V2.0.0 (was V1.0.3)")},
        {"comes back with another version than expected",
         {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")},
         {QStringLiteral("--expect-version"), QStringLiteral("V2.1.0"), QStringLiteral("--reboot-wait"), QStringLiteral("4")},
         1,
         QStringLiteral("came back with version V2.0.0, not V2.1.0")},
        {"comes back with the old version", {QStringLiteral("--fw-old-ver")}, {QStringLiteral("--reboot-wait"), QStringLiteral("4")}, 1,
         QStringLiteral("came back with the old version V1.0.3")},
        {"never comes back", {QStringLiteral("--fw-gone")}, {QStringLiteral("--reboot-wait"), QStringLiteral("4")}, 1,
         QStringLiteral("not seen again within 4 s")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sName);
        QProcess* sim = Sim({ip}, fw, c.SimAfter);
        QString out;
        EXPECT_EQ(Upgrade(QStringList{QStringLiteral("--mac"), mac, QStringLiteral("--ip"), ip, QStringLiteral("--local-ip"), cPc1} + c.CliExtra
                              + QStringList{fw},
                          out),
                  c.iExit)
            << out.toStdString() << TNetLab::Output(sim).constData();
        EXPECT_TRUE(out.contains(QStringLiteral("3. Transfer the file(success)"))) << out.toStdString();
        EXPECT_TRUE(out.contains(mac + QLatin1Char(' ') + c.sSaid)) << out.toStdString();
        EXPECT_EQ(out.contains(QStringLiteral("the upgrade of %1 (%2) is not confirmed").arg(mac, ip)), c.iExit != 0) << out.toStdString();
        FLab->Kill(sim);
        FSims.removeOne(sim);
    }

    // A module that does not answer a search before the upgrade has no version to compare: nothing is sent
    // unless the version to expect is given.
    QProcess* mute = Sim({ip}, fw, {QStringLiteral("--mute")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--mac"), mac, QStringLiteral("--ip"), ip, QStringLiteral("--local-ip"), cPc1, fw}, out), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("%1 did not answer a search on %2").arg(mac, cPc1))) << out.toStdString();
    EXPECT_FALSE(TNetLab::Output(mute).contains("trigger")) << TNetLab::Output(mute).constData();
}

TEST_F(RolloutEndToEnd, EightModulesFourAtATimeAreAllConfirmed)
{
    const QStringList ips = Ips(0, 8);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(40000, 2));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--parallel"), QStringLiteral("4"), fw}, out), 0)
        << out.toStdString() << TNetLab::Output(sim).constData();
    for (const QString& ip : ips) {
        EXPECT_TRUE(out.contains(QStringLiteral("%1  %2  confirmed: answers with version V2.0.0 (was V1.0.3)").arg(MacOf(ip), ip.leftJustified(15))))
            << out.toStdString();
        EXPECT_TRUE(TNetLab::WaitOutput(sim, MacOf(ip).toLatin1() + " back with version V2.0.0", 5000));
        EXPECT_EQ(TNetLab::Output(sim).count(MacOf(ip).toLatin1() + " received 40000 bytes: ok"), 1) << TNetLab::Output(sim).constData();
    }
    EXPECT_TRUE(out.endsWith(QStringLiteral("8 modules: 8 upgraded\n"))) << out.toStdString();

    // Each module's tag and the image's size are remembered: an image of another kind for them, or one far
    // larger than this one, is refused before any module is triggered.
    const QByteArray triggersBefore = QByteArray::number(TNetLab::Output(sim).count("trigger"));
    struct TCase {
        QString sFile;
        QStringList Extra;
        QString sSaid;
    };
    const TCase refused[] = {
        {Firmware(QStringLiteral("other.bin"), "ZYK2" + TestBytes(40000, 3)), {}, QStringLiteral("the image's tag ZYK2 is not the tag ZYK1")},
        {Firmware(QStringLiteral("dump.bin"), "ZYK1" + TestBytes(100000, 4)), {}, QStringLiteral("more than twice the 40004 bytes")},
        {Firmware(QStringLiteral("cut.bin"), "ZYK1" + TestBytes(10000, 5)), {}, QStringLiteral("less than half the 40004 bytes")},
        {Firmware(QStringLiteral("dump2.bin"), "ZYK2" + TestBytes(100000, 6)), {QStringLiteral("--force")}, QStringLiteral("the image's tag ZYK2")},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.sFile.toStdString());
        EXPECT_EQ(Upgrade(QStringList{QStringLiteral("--sheet"), Sheet(ips)} + c.Extra + QStringList{c.sFile}, out), 2) << out.toStdString();
        EXPECT_TRUE(out.contains(c.sSaid)) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("no module was triggered"))) << out.toStdString();
    }
    EXPECT_EQ(QByteArray::number(TNetLab::Output(sim).count("trigger")), triggersBefore);
}

TEST_F(RolloutEndToEnd, TwoModulesRefusingTheImageStopTheRolloutAfterTwoFailures)
{
    const QStringList ips = Ips(0, 8);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(40000, 7));
    // The first two of the sheet refuse the image.
    QProcess* refusing = Sim(ips.mid(0, 2), fw, {QStringLiteral("--fw-refuse")});
    QProcess* willing = Sim(ips.mid(2), fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--parallel"), QStringLiteral("4"), QStringLiteral("--max-failures"),
                       QStringLiteral("2"), QStringLiteral("--json"), fw},
                      out),
              1)
        << out.toStdString();
    QJsonObject summary;
    const QHash<QString, QJsonObject> results = Results(out, &summary);
    ASSERT_EQ(results.size(), 8) << out.toStdString();
    for (const QString& ip : ips.mid(0, 2)) {
        EXPECT_EQ(results[MacOf(ip)].value(QStringLiteral("result")).toString(), QStringLiteral("failed")) << out.toStdString();
        EXPECT_EQ(results[MacOf(ip)].value(QStringLiteral("step")).toString(), QStringLiteral("3. Transfer the file(failure)"));
        EXPECT_TRUE(TNetLab::WaitOutput(refusing, MacOf(ip).toLatin1() + " failed: refused the image", 5000));
    }
    // The ones that started were upgraded; their last words come after any trigger the simulator received.
    QStringList started, notStartedIps;
    for (const QString& ip : ips.mid(2))
        (results[MacOf(ip)].value(QStringLiteral("result")).toString() == QLatin1String("not-started") ? notStartedIps : started) << ip;
    for (const QString& ip : started) {
        EXPECT_EQ(results[MacOf(ip)].value(QStringLiteral("result")).toString(), QStringLiteral("confirmed")) << out.toStdString();
        EXPECT_TRUE(TNetLab::WaitOutput(willing, MacOf(ip).toLatin1() + " back with version V2.0.0", 5000));
    }
    // After the second failure no upgrade starts: the modules left out were never triggered.
    for (const QString& ip : notStartedIps)
        EXPECT_FALSE(TNetLab::Output(willing).contains(MacOf(ip).toLatin1() + " trigger")) << ip.toStdString() << '\n' << TNetLab::Output(willing).constData();
    const int notStarted = int(notStartedIps.size());
    EXPECT_GE(notStarted, 1) << out.toStdString();
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), 2);
    EXPECT_EQ(summary.value(QStringLiteral("not_started")).toInt(), notStarted);
    EXPECT_EQ(summary.value(QStringLiteral("upgraded")).toInt(), 6 - notStarted);
    EXPECT_TRUE(out.contains(QStringLiteral("not started after 2 failures (--max-failures 2)"))) << out.toStdString();
}

TEST_F(RolloutEndToEnd, RolloutWithAModuleThatNeverComesBackFailsNamingIt)
{
    const QStringList ips = Ips(0, 8);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(40000, 8));
    const QString silentIp = ips[5];
    Sim(QStringList(ips.mid(0, 5)) + ips.mid(6), fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    QProcess* gone = Sim({silentIp}, fw, {QStringLiteral("--fw-gone")});
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--reboot-wait"), QStringLiteral("6"), fw}, out), 1) << out.toStdString();
    EXPECT_TRUE(TNetLab::WaitOutput(gone, MacOf(silentIp).toLatin1() + " received 40000 bytes: ok", 5000));
    EXPECT_TRUE(out.contains(QStringLiteral("not upgraded: %1 (%2) not seen again within 6 s").arg(MacOf(silentIp), silentIp))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("8 modules: 7 upgraded, 1 failed"))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("confirmed: answers with version V2.0.0")), 7) << out.toStdString();
}

TEST_F(RolloutEndToEnd, BadSheetsAreRefusedBeforeAnyModuleIsTriggered)
{
    const QStringList ips = Ips(0, 2);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(1000, 9));
    QProcess* sim = Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    const QString macA = MacOf(ips[0]), macB = MacOf(ips[1]);
    struct TCase {
        QByteArray Sheet;
        QString sSaid;
    };
    const TCase cases[] = {
        {QStringLiteral("%1,%2,%3\n%1,%4,%3\n").arg(macA, ips[0], cPc1, ips[1]).toUtf8(), QStringLiteral("line 2: %1 is listed on line 1 already").arg(macA)},
        {QStringLiteral("%1,%2,%3\n%4,%2,%3\n").arg(macA, ips[0], cPc1, macB).toUtf8(), QStringLiteral("line 2: address %1 is listed on line 1 already").arg(ips[0])},
        {QStringLiteral("%1,%2\n").arg(macA, ips[0]).toUtf8(), QStringLiteral("line 1: 2 columns")},
        {QStringLiteral("%1,%2,10.9.9.9\n").arg(macA, ips[0]).toUtf8(), QStringLiteral("line 1: 10.9.9.9 is not an address of this machine")},
        {QStringLiteral("# nothing\n\n").toUtf8(), QStringLiteral("names no module")},
        {QByteArray("\xff\xfe") + macA.toLatin1(), QStringLiteral("is not UTF-8 text")},
        {QStringLiteral("%1,%2,%3\n02A0GG,%2,%3\n").arg(macA, ips[0], cPc1).toUtf8(), QStringLiteral("line 2: 02A0GG is no MAC")},
    };
    const QString path = FDir.filePath(QStringLiteral("bad.csv"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sSaid.toStdString());
        ASSERT_TRUE(WriteFile(path, c.Sheet));
        QString out;
        EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), path, fw}, out), 2) << out.toStdString();
        EXPECT_TRUE(out.contains(c.sSaid)) << out.toStdString();
    }
    // Options that name one module do not go with a sheet.
    QString out;
    EXPECT_EQ(Upgrade({QStringLiteral("--sheet"), Sheet(ips), QStringLiteral("--mac"), macA, fw}, out), 2) << out.toStdString();
    EXPECT_FALSE(TNetLab::Output(sim).contains("trigger")) << TNetLab::Output(sim).constData();
}

TEST_F(RolloutEndToEnd, OnATerminalTheModulesAtWorkShowAsProgressLinesUnderTheResults)
{
    const QStringList ips = Ips(0, 2);
    const QString fw = Firmware(QStringLiteral("fw.bin"), "ZYK1" + TestBytes(20000, 10));
    Sim(ips, fw, {QStringLiteral("--fw-new-ver"), QStringLiteral("V2.0.0")});
    // script(1) gives the command a terminal of its own.
    const QString command = QStringList{QStringLiteral(ZYK_CLI), QStringLiteral("upgrade"), QStringLiteral("--history"),
                                        FDir.filePath(QStringLiteral("history.ini")), QStringLiteral("--sheet"), Sheet(ips), fw}
                                .join(QLatin1Char(' '));
    QString out;
    ASSERT_EQ(FLab->Run(FLab->sPc, {QStringLiteral("script"), QStringLiteral("-qec"), command, QStringLiteral("/dev/null")}, &out, 120000), 0)
        << out.toStdString();
    out.remove(QLatin1Char('\r'));
    const QString redraw = QStringLiteral("\x1b[J");
    for (const QString& ip : ips) {
        const QString head = MacOf(ip) + QStringLiteral("  ") + ip.leftJustified(15) + QStringLiteral("  ");
        // While it ran: its step, then the wait for it to come back, each as a line redrawn in place.
        EXPECT_TRUE(out.contains(head + QStringLiteral("1. Enter upgrade state("))) << out.toStdString();
        EXPECT_TRUE(out.contains(head + QStringLiteral("transferred; waiting for it to answer with its new version\n"))) << out.toStdString();
        EXPECT_EQ(out.count(head + QStringLiteral("confirmed: ")), 1) << out.toStdString();
    }
    // The last redraw leaves the results and the summary, no progress line.
    const QString last = out.mid(out.lastIndexOf(redraw) + redraw.size());
    EXPECT_FALSE(last.contains(QStringLiteral("waiting for it"))) << out.toStdString();
    EXPECT_TRUE(last.endsWith(QStringLiteral("2 modules: 2 upgraded\n"))) << out.toStdString();
}
