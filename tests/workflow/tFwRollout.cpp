// TFwRollout's scheduling and TFwUpConfirm's verdicts without a network: the upgrade server is a stand-in that
// records the triggers and ends transfers when the test says so; discovery answers are the hub's signals.
#include "uDevice.h"
#include "uFwRollout.h"
#include "uFwRolloutJournal.h"
#include "uFwUpConfirm.h"
#include "uObservers.h"
#include "uSendHub.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The upgrade server as the logics see it: starts at once, records each trigger, and ends a module's
// transfer on request as the real one reports it to the running observers.
class TFakeFwUpSvr : public ISubject_FwUp {
public:
    // One MAC per TurnToUpMode call, in call order; the tests read from it which modules were
    // started and how many.
    QStringList Triggered;  // MACs, in order

    // Observers are held as weak_ptr, so the server does not keep them alive, and expired ones are
    // skipped when notifying.
    void RegisterObserver(const std::shared_ptr<IObserver_FwUp>& AObserver) override { FObservers.push_back(AObserver); }
    void UnregisterObserver(const IObserver_FwUp* AObserver) override
    {
        // Removes the given observer and, in the same pass, any that have expired.
        std::erase_if(FObservers, [AObserver](const std::weak_ptr<IObserver_FwUp>& w) { return w.expired() || w.lock().get() == AObserver; });
    }
    bool ObserverDevIpExists(const QString& AsIp) override
    {
        // True if some live observer is watching that device IP.
        return std::any_of(FObservers.begin(), FObservers.end(), [&](const auto& w) { return !w.expired() && w.lock()->GetDevIp() == AsIp; });
    }
    bool ObserverDevMacRunning(const QString&, const IObserver_FwUp*) override { return false; }
    void NotifyBootpPkt(TBootpPacket&, const TFwUpBinding&) override {}
    // Offers the read to each enabled live observer in turn until one sets AbGrantAccess, so at
    // most one grants and the rest are not asked. It works on a copy of the list, as the
    // completion loop below does.
    void NotifyReadFile(const TPeerInfo& APeer, bool& AbGrantAccess, std::unique_ptr<QIODevice>& AStream) override
    {
        const auto observers = FObservers;
        for (const auto& w : observers)
            if (const auto o = w.lock(); o && o->bEnable() && !AbGrantAccess)
                o->HandleReadFile(APeer, AbGrantAccess, AStream);
    }
    // Each enabled live observer is told of every completion, whichever module it watches; the
    // peer carries the module's IP.
    void NotifyTftpTransferComplete(bool AbSuccess, const TPeerInfo& APeer) override
    {
        const auto observers = FObservers;  // an observer may leave while told
        for (const auto& w : observers)
            if (const auto o = w.lock(); o && o->bEnable())
                o->HandleTftpTransferComplete(AbSuccess, APeer);
    }
    // Only records the MAC; the other two arguments are ignored.
    void TurnToUpMode(const QString& AsMac, const QString&, int) override { Triggered << AsMac; }
    void RespondBootp(const QByteArray&, int, int) override {}
    // The server always reports itself active and starting always succeeds, so no rollout here
    // stops because of the server.
    bool GetbServerActive() override { return true; }
    void StopServer() override {}
    bool StartServer() override { return true; }
    TRichEditCtrl* CreatLogCtrl(ILineView*) override { return nullptr; }

    // Reports a module's transfer end by the module's IP, with the same second field that
    // BeginTransfer uses.
    void EndTransfer(const QString& AsIp, bool AbSuccess) { NotifyTftpTransferComplete(AbSuccess, TPeerInfo{AsIp, 40000}); }
    // The module asks for the image by TFTP: its transfer begins. True when an upgrade granted it.
    bool BeginTransfer(const QString& AsIp)
    {
        // A grant can only come from an observer; if none grants, the transfer is refused and
        // false is returned.
        bool granted = false;
        std::unique_ptr<QIODevice> stream;
        NotifyReadFile(TPeerInfo{AsIp, 40000}, granted, stream);
        return granted;
    }

private:
    std::vector<std::weak_ptr<IObserver_FwUp>> FObservers;
};

// The last octet is 10 plus AiNo, so Ip(2) ends in .12.
QString Ip(int AiNo) { return QStringLiteral("10.1.0.%1").arg(10 + AiNo); }
// 10 plus AiNo as two upper-case hex digits after a fixed prefix, so Mac(2) ends in 0C and Mac(5)
// in 0F.
QString Mac(int AiNo) { return QStringLiteral("02A00A0100%1").arg(10 + AiNo, 2, 16, QLatin1Char('0')).toUpper(); }

std::vector<TrRolloutModule> Modules(int AiCount)
{
    std::vector<TrRolloutModule> modules;
    for (int i = 0; i < AiCount; ++i)
        modules.push_back({Mac(i), Ip(i), QStringLiteral("10.1.0.1"), 0, QStringLiteral("V1.0.3"), rsWaiting, {}, {}});
    return modules;
}

class FwRollout : public ::testing::Test {
protected:
    // A small image on disk that each rollout is started with; the temporary directory must be
    // valid before the file is written.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        FImage = FDir.filePath(QStringLiteral("fw.bin"));
        QFile f(FImage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ZYK1" + QByteArray(2000, 'x'));
    }
    // names is indexed by e.State, so its order must follow TeRolloutState's values for the
    // strings compared below to be right.
    QStringList States(const TFwRollout& ARollout) const
    {
        static const char* const names[] = {"waiting", "upgrading", "transferring", "confirming", "confirmed", "transferred",
                                            "failed", "not started", "already current", "interrupted"};
        QStringList states;
        for (const TrRolloutEntry& e : ARollout.Entries())
            states << QString::fromLatin1(names[e.State]);
        return states;
    }

    QTemporaryDir FDir;
    QString FImage;
    // Tests that start a second rollout replace it, so Triggered starts empty for that rollout.
    std::shared_ptr<TFakeFwUpSvr> FServer = std::make_shared<TFakeFwUpSvr>();
};

// A sighting as the network transceiver reports a module it did not list yet.
void Answer(TSendHub& AHub, const QString& AsMac, const QString& AsVer, const QString& AsLoIp)
{
    // The device is a local that lives only until Answer returns, so receivers of NewDev must take
    // what they need during the emit. Its binding's first field is the local address that the
    // confirmation compares with.
    TDevice dev;
    dev.setDsMac(AsMac);
    dev.setDsVer(AsVer);
    dev.SetDBinding({AsLoIp, 48899, QStringLiteral("10.1.0.99"), 48899, 0});
    emit AHub.NewDev(&dev);
}

} // namespace

TEST_F(FwRollout, NoMoreUpgradesRunThanAllowedAndEachEndStartsTheNext)
{
    // Going by how the tests use them, the options are four in parallel, no failure limit, no
    // confirmation, a 1000 ms wait and no canaries.
    TFwRollout rollout(FServer, nullptr, TrRolloutOptions{4, 0, false, 1000, {}, 0});
    QString problem;
    ASSERT_TRUE(rollout.Start(FImage, Modules(8), problem)) << problem.toStdString();
    // Start triggers as many modules as the parallel count allows, in sheet order.
    EXPECT_EQ(FServer->Triggered, (QStringList{Mac(0), Mac(1), Mac(2), Mac(3)}));
    // Ends in another order than the starts: each frees one place for the next of the sheet.
    FServer->EndTransfer(Ip(2), true);
    EXPECT_EQ(FServer->Triggered.size(), 5);
    EXPECT_EQ(FServer->Triggered.last(), Mac(4));
    FServer->EndTransfer(Ip(0), false);
    EXPECT_EQ(FServer->Triggered.last(), Mac(5));
    // Traced: module 0 failed and 2 transferred, while 1 and 3 are still upgrading. Modules 4 and
    // 5 were started by the two ends, and 6 and 7 are waiting for a place.
    EXPECT_EQ(States(rollout), (QStringList{"failed", "upgrading", "transferred", "upgrading", "upgrading", "upgrading", "waiting", "waiting"}));
    QSignalSpy finished(&rollout, &TFwRollout::Finished);
    for (const int i : {1, 3, 4, 5, 6, 7})
        FServer->EndTransfer(Ip(i), true);
    // Finished comes only once, after the last of the eight ends. The six ends here start 6 and 7
    // and leave nothing waiting.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(FServer->Triggered.size(), 8);
    EXPECT_EQ(rollout.Count(rsTransferred), 7);
    // Seven transferred but one failed, so not all are upgraded.
    EXPECT_FALSE(rollout.bAllUpgraded());  // one failed
    EXPECT_EQ(rollout.Entries()[0].sResult, QStringLiteral("failed: 3. Transfer the file(failure)"));
}

TEST_F(FwRollout, NoMoreModulesAreFailedOrUnderwayThanTheLimitAndCanariesGoFirst)
{
    // Without confirmation a module counts against the limit from its trigger to its transfer's end.
    struct TCase {
        const char* sName;
        int iParallel, iMaxFailures, iCanary;
        QList<std::pair<int, bool>> Ends;  // module, transferred
        int iTriggered;
        QStringList States;
    };
    // Traced for the second case: a limit of two lets only modules 0 and 1 start. 0 fails and
    // keeps its place, while 1 succeeds and frees one for 2, and 2 in turn frees one for 3. 3's
    // failure makes two, so 4 and 5 are not started and four were triggered. In the first case the
    // end reported for module 2 changes nothing, since it was never triggered.
    const TCase cases[] = {
        {"a limit of two holds two places whatever --parallel says, and two failures stop the rest", 4, 2, 0, {{0, false}, {1, false}, {2, true}}, 2,
         {"failed", "failed", "not started", "not started", "not started", "not started"}},
        {"successes free their place, a failure keeps it", 3, 2, 0, {{0, false}, {1, true}, {2, true}, {3, false}, {4, true}}, 4,
         {"failed", "transferred", "transferred", "failed", "not started", "not started"}},
        {"without a limit every module is tried", 3, 0, 0, {{0, false}, {1, false}, {2, false}, {3, false}, {4, true}, {5, true}}, 6,
         {"failed", "failed", "failed", "failed", "transferred", "transferred"}},
        {"a limit of one: one module at a time, and the first failure ends it", 3, 1, 0, {{0, true}, {1, false}}, 2,
         {"transferred", "failed", "not started", "not started", "not started", "not started"}},
        {"the rest wait for both canaries", 4, 0, 2, {{1, true}, {0, true}, {2, true}, {3, true}, {4, true}, {5, true}}, 6,
         {"transferred", "transferred", "transferred", "transferred", "transferred", "transferred"}},
        {"a failed canary stops the rest; the other canary ends", 4, 0, 2, {{0, false}, {1, true}}, 2,
         {"failed", "transferred", "not started", "not started", "not started", "not started"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sName);
        // A new server per case, so Triggered counts only this case's rollout.
        FServer = std::make_shared<TFakeFwUpSvr>();
        TFwRollout rollout(FServer, nullptr, TrRolloutOptions{c.iParallel, c.iMaxFailures, false, 1000, {}, c.iCanary});
        QSignalSpy finished(&rollout, &TFwRollout::Finished);
        QString problem;
        ASSERT_TRUE(rollout.Start(FImage, Modules(6), problem));
        // With canaries, Start triggers just that many, whatever the parallel count allows.
        if (c.iCanary > 0) {
            EXPECT_EQ(FServer->Triggered.size(), c.iCanary);
        }
        for (const auto& [module, ok] : c.Ends) {
            FServer->EndTransfer(Ip(module), ok);
            // After every end, failed plus underway stays within the limit; with no limit, the
            // bound checked is all six modules.
            EXPECT_LE(rollout.iUnavailable(), c.iMaxFailures > 0 ? c.iMaxFailures : 6);
        }
        EXPECT_EQ(FServer->Triggered.size(), c.iTriggered);
        EXPECT_EQ(States(rollout), c.States);
        EXPECT_EQ(finished.count(), 1);
    }
}

TEST_F(FwRollout, AModuleWaitingToComeBackHoldsItsPlaceInTheLimit)
{
    // Modules that never come back placed first: with a limit of one, the second is not triggered before
    // the first is known to be gone, and then nothing more starts.
    TSendHub hub;
    // The confirmation watches the hub's discovery signals for modules coming back.
    TFwUpConfirm confirm(hub);
    confirm.setiSearchEveryMs(50);
    // Confirmation is on with a 300 ms wait and a failure limit of one. A transferred module keeps
    // its place in that limit until it is confirmed or its wait runs out.
    TFwRollout rollout(FServer, &confirm, TrRolloutOptions{3, 1, true, 300, {}, 0});
    QSignalSpy finished(&rollout, &TFwRollout::Finished);
    QString problem;
    ASSERT_TRUE(rollout.Start(FImage, Modules(6), problem));
    EXPECT_EQ(FServer->Triggered, QStringList{Mac(0)});
    FServer->EndTransfer(Ip(0), true);
    // A transfer's end alone does not free the place, so module 1 is not triggered yet.
    EXPECT_EQ(FServer->Triggered, QStringList{Mac(0)});  // transferred is not back
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(FServer->Triggered, QStringList{Mac(0)});
    // Module 0's wait ran out, making one failure, which reaches the limit, so modules 1 to 5 are
    // never started.
    EXPECT_EQ(States(rollout), (QStringList{"failed", "not started", "not started", "not started", "not started", "not started"}));
    EXPECT_EQ(rollout.Entries()[1].sResult, QStringLiteral("not started: 1 module(s) failed (--max-failures 1)"));

    // A module that comes back frees its place at once.
    FServer = std::make_shared<TFakeFwUpSvr>();
    // Reuses the same confirmation and hub; the 5000 ms wait leaves time for the answer below.
    TFwRollout second(FServer, &confirm, TrRolloutOptions{3, 1, true, 5000, {}, 0});
    ASSERT_TRUE(second.Start(FImage, Modules(2), problem));
    FServer->EndTransfer(Ip(0), true);
    EXPECT_EQ(FServer->Triggered, QStringList{Mac(0)});
    Answer(hub, Mac(0), QStringLiteral("V2.0.0"), QStringLiteral("10.1.0.1"));
    // An answer with a new version from the right local address confirms module 0 during the emit,
    // and the freed place starts module 1 at once.
    EXPECT_EQ(FServer->Triggered, (QStringList{Mac(0), Mac(1)}));
}

TEST_F(FwRollout, AStopStartsNothingNewLetsTransfersFinishAndLetsTheWaitsGo)
{
    TSendHub hub;
    TFwUpConfirm confirm(hub);
    // No failure limit, confirmation on, and a 60000 ms wait that the test never reaches.
    TFwRollout rollout(FServer, &confirm, TrRolloutOptions{3, 0, true, 60000, {}, 0});
    QSignalSpy finished(&rollout, &TFwRollout::Finished);
    QSignalSpy changes(&rollout, &TFwRollout::StateChanged);
    QString problem;
    ASSERT_TRUE(rollout.Start(FImage, Modules(5), problem));
    FServer->EndTransfer(Ip(0), true);          // waits to come back
    ASSERT_TRUE(FServer->BeginTransfer(Ip(1)));  // its image is going over
    // With confirmation, a transfer's end frees a parallel place. Module 0's end started Mac(3),
    // so four were triggered under a parallel count of three, and module 4 waits.
    EXPECT_EQ(States(rollout), (QStringList{"confirming", "transferring", "upgrading", "upgrading", "waiting"}));
    rollout.Stop();
    // Stop acts at once on every entry with no transfer going: confirming and triggered ones
    // become interrupted, and the waiting one is left for now. The transferring one keeps going.
    EXPECT_EQ(States(rollout), (QStringList{"interrupted", "transferring", "interrupted", "interrupted", "waiting"}));
    // Stop also ends the confirmation's watching, so no wait is left running.
    EXPECT_EQ(confirm.iWatching(), 0);
    EXPECT_EQ(finished.count(), 0);
    FServer->EndTransfer(Ip(1), true);
    // The last transfer's end completes the stop. That module becomes interrupted, the waiting
    // module becomes not started, and only then is Finished emitted.
    EXPECT_EQ(States(rollout), (QStringList{"interrupted", "interrupted", "interrupted", "interrupted", "not started"}));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(FServer->Triggered, (QStringList{Mac(0), Mac(1), Mac(2), Mac(3)}));
    // Whether the image went over is what a resume needs to know.
    EXPECT_TRUE(rollout.Entries()[0].bImageSent);
    // Module 1's image went over after the stop, and that is still recorded.
    EXPECT_TRUE(rollout.Entries()[1].bImageSent);
    EXPECT_FALSE(rollout.Entries()[2].bImageSent);
    EXPECT_EQ(rollout.Entries()[4].sResult, QStringLiteral("not started: the rollout was stopped"));
    EXPECT_GE(changes.count(), 10);

    // Told to, a stop ends the transfers too.
    FServer = std::make_shared<TFakeFwUpSvr>();
    TFwRollout atOnce(FServer, &confirm, TrRolloutOptions{3, 0, true, 60000, {}, 0});
    ASSERT_TRUE(atOnce.Start(FImage, Modules(2), problem));
    ASSERT_TRUE(FServer->BeginTransfer(Ip(0)));
    // Stop(true) also ends the transfer in progress, so every entry is interrupted and the rollout
    // has finished at once.
    atOnce.Stop(true);
    EXPECT_EQ(States(atOnce), (QStringList{"interrupted", "interrupted"}));
    EXPECT_TRUE(atOnce.bFinished());
}

TEST_F(FwRollout, AResumedRolloutFlashesNoModuleTwice)
{
    TSendHub hub;
    TFwUpConfirm confirm(hub);
    TFwRollout rollout(FServer, &confirm, TrRolloutOptions{4, 0, true, 60000, {}, 1});
    std::vector<TrRolloutModule> modules = Modules(4);
    // The start states are how a resume hands over what the journal knows: module 0 needs nothing
    // and module 1 only needs confirming.
    modules[0].StartState = rsAlreadyCurrent;
    modules[0].sStartNote = QStringLiteral("already on V2.0.0");
    modules[1].StartState = rsConfirming;  // its image went over before the interruption
    QSignalSpy finished(&rollout, &TFwRollout::Finished);
    QString problem;
    ASSERT_TRUE(rollout.Start(FImage, modules, problem));
    // The canary is the first module still to flash.
    EXPECT_EQ(FServer->Triggered, QStringList{Mac(2)});
    // Module 1 waits for confirmation without a new trigger, and module 3 waits behind the single
    // canary.
    EXPECT_EQ(States(rollout), (QStringList{"already current", "confirming", "upgrading", "waiting"}));
    Answer(hub, Mac(1), QStringLiteral("V2.0.0"), QStringLiteral("10.1.0.1"));
    FServer->EndTransfer(Ip(2), true);
    Answer(hub, Mac(2), QStringLiteral("V2.0.0"), QStringLiteral("10.1.0.1"));
    FServer->EndTransfer(Ip(3), true);
    Answer(hub, Mac(3), QStringLiteral("V2.0.0"), QStringLiteral("10.1.0.1"));
    // Neither module 0 nor module 1 was ever triggered.
    EXPECT_EQ(FServer->Triggered, (QStringList{Mac(2), Mac(3)}));
    EXPECT_EQ(States(rollout), (QStringList{"already current", "confirmed", "confirmed", "confirmed"}));
    EXPECT_EQ(finished.count(), 1);
    // An already current module counts as upgraded.
    EXPECT_TRUE(rollout.bAllUpgraded());
}

TEST_F(FwRollout, AModuleCountsOnlyWhenItAnswersWithItsNewVersionOnItsLocalAddress)
{
    TSendHub hub;
    TFwUpConfirm confirm(hub);
    confirm.setiSearchEveryMs(50);
    TFwRollout rollout(FServer, &confirm, TrRolloutOptions{4, 0, true, 1000, {}, 0});
    QSignalSpy finished(&rollout, &TFwRollout::Finished);
    QString problem;
    ASSERT_TRUE(rollout.Start(FImage, Modules(4), problem));
    // With confirmation on, each transfer end leads to confirming rather than transferred.
    for (int i = 0; i < 4; ++i)
        FServer->EndTransfer(Ip(i), true);
    EXPECT_EQ(States(rollout), (QStringList{"confirming", "confirming", "confirming", "confirming"}));
    Answer(hub, Mac(0), QStringLiteral("V2.0.0"), QStringLiteral("10.1.0.1"));        // back with a new version
    Answer(hub, Mac(1), QStringLiteral("V1.0.3"), QStringLiteral("10.1.0.1"));        // still the old one
    Answer(hub, Mac(2), QStringLiteral("V2.0.0"), QStringLiteral("10.2.0.1"));        // on another network: not it
    // A module already listed answers a search as text to its device.
    TDevice listed;
    listed.SetDBinding({QStringLiteral("10.1.0.1"), 48899, Ip(3), 48899, 0});
    // The text answer is "ip,mac,model,version" followed by CRLF, with the MAC in lower case here,
    // and module 3 is still confirmed.
    emit hub.RcvStr(&listed, QStringLiteral("%1,%2,ZK-MODULE,V2.0.0\r\n").arg(Ip(3), Mac(3).toLower()));
    EXPECT_EQ(States(rollout), (QStringList{"confirmed", "confirming", "confirming", "confirmed"}));
    ASSERT_TRUE(finished.wait(5000));
    // When the 1000 ms wait ends, modules 1 and 2 fail for different reasons, given in their
    // results below.
    EXPECT_EQ(States(rollout), (QStringList{"confirmed", "failed", "failed", "confirmed"}));
    EXPECT_EQ(rollout.Entries()[0].sResult, QStringLiteral("confirmed: answers with version V2.0.0 (was V1.0.3)"));
    EXPECT_EQ(rollout.Entries()[1].sResult, QStringLiteral("came back with the old version V1.0.3"));
    EXPECT_EQ(rollout.Entries()[2].sResult, QStringLiteral("not seen again within 1 s"));
    EXPECT_EQ(rollout.iFailures(), 2);
}

// Judge(answered, old, expected): an empty answered version means not seen. With an expected
// version, matching it confirms, matching the old one is fcOldVersion, and anything else is
// fcOtherVersion. Without an expected version, any version other than the old one confirms, and
// with neither old nor expected an answer is fcReappeared.
TEST(FwUpConfirm, TheVersionAModuleAnswersWithDecides)
{
    struct TCase {
        const char *sVer, *sOld, *sExpect;
        TeFwUpConfirm Result;
    };
    const TCase cases[] = {
        {"V2", "V1", "", fcConfirmed},   {"V1", "V1", "", fcOldVersion},  {"", "V1", "", fcNotSeen},
        {"V2", "V1", "V2", fcConfirmed}, {"V3", "V1", "V2", fcOtherVersion}, {"V1", "V1", "V2", fcOldVersion},
        {"V2", "", "V2", fcConfirmed},   {"V2", "", "", fcReappeared},      {"", "", "V2", fcNotSeen},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TFwUpConfirm::Judge(QString::fromLatin1(c.sVer), QString::fromLatin1(c.sOld), QString::fromLatin1(c.sExpect)), c.Result)
            << c.sVer << " / " << c.sOld << " / " << c.sExpect;
}

TEST_F(FwRollout, TheJournalKeepsWhereEachModuleStandsAndTheVersionBeforeItsFirstAttempt)
{
    const QString sheet = FDir.filePath(QStringLiteral("site.csv"));
    QFile f(sheet);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The name is built from the sheet's and the image's base names, so site.csv and fw.bin give a
    // name starting with FwRollout-site-fw-.
    const QString file = TFwRolloutJournal::DefaultFileName(FDir.path(), sheet, FImage);
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("FwRollout-site-fw-"))) << file.toStdString();
    // Where an entry stands, in the journal's words: a stopped module by whether its image went over.
    struct TCase {
        TeRolloutState State;
        bool bImageSent;
        const char* sWord;
    };
    // Journal words per state: confirming counts as transferred. An interrupted entry becomes
    // transferred or triggered depending on whether its image went over.
    const TCase cases[] = {
        {rsWaiting, false, "queued"},         {rsUpgrading, false, "triggered"},     {rsTransferring, false, "transferring"},
        {rsConfirming, true, "transferred"},  {rsConfirmed, true, "confirmed"},      {rsTransferred, true, "transferred"},
        {rsFailed, false, "failed"},          {rsNotStarted, false, "not-started"},  {rsAlreadyCurrent, false, "already-current"},
        {rsInterrupted, true, "transferred"}, {rsInterrupted, false, "triggered"},
    };
    {
        TFwRolloutJournal journal(file);
        QString problem;
        ASSERT_TRUE(journal.Open(sheet, FImage, problem)) << problem.toStdString();
        // A journal file that did not exist yet is not a resume.
        EXPECT_FALSE(journal.bResumed());
        // One module per case, so Mac(i) keys case i's record.
        std::vector<TrRolloutModule> modules = Modules(int(std::size(cases)));
        for (size_t i = 0; i < std::size(cases); ++i) {
            TrRolloutEntry e;
            e.Module = modules[i];
            e.State = cases[i].State;
            e.bImageSent = cases[i].bImageSent;
            journal.Note(e);
            // A later note with the version it was flashed to does not replace the version before.
            e.Module.sOldVer = QStringLiteral("V2.0.0");
            // The second note of each module carries V2.0.0 as its old version, but the journal
            // keeps the V1.0.3 noted first.
            journal.Note(e);
        }
        // Saved inside the block, so journal is gone before the file is opened again.
        ASSERT_TRUE(journal.Save(problem)) << problem.toStdString();
    }
    TFwRolloutJournal again(file);
    QString problem;
    ASSERT_TRUE(again.Open(sheet, FImage, problem)) << problem.toStdString();
    // Opening the saved file again is reported as a resume.
    EXPECT_TRUE(again.bResumed());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].sWord);
        EXPECT_EQ(again.Record(Mac(int(i))).sStatus, QString::fromLatin1(cases[i].sWord));
        // Records are found by MAC whatever its case.
        EXPECT_EQ(again.Record(Mac(int(i)).toLower()).sOldVer, QStringLiteral("V1.0.3"));
    }
    // An unknown MAC gives a record with an empty status.
    EXPECT_TRUE(again.Record(QStringLiteral("02A0FFFFFFFF")).sStatus.isEmpty());
}
