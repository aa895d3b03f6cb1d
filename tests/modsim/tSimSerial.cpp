// The simulator's serial protocol without a device: what a module answers to each piece of input, in which
// mode it ends.
#include "uSimModule.h"
#include "uSimSerial.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// One step feeds a chunk of input and expects this list of replies for that chunk.
struct TStep {
    QByteArray in;
    QList<QByteArray> out;
};

// Only the IP is set, and every other module option keeps its default.
TSimModuleCfg Cfg()
{
    TSimModuleCfg c;
    c.sIp = QStringLiteral("10.9.0.1");
    return c;
}

}  // namespace

// "+++" is answered with "a", and the host's "a" is answered with "+ok" to enter configuration
// mode. A command may be split over several feeds, and a lone CR or LF ends it. In transparent
// mode nothing is answered.
TEST(SimSerial, HandshakeCommandsAndTransparentMode)
{
    const struct {
        const char* name;
        bool noOk;
        std::vector<TStep> steps;
        TSimSerial::TMode end;
    } rows[] = {
        {"handshake, a command, back", false,
         {{"+++", {"a"}}, {"a", {"+ok"}}, {"AT+VER\r\n", {"+VER:V1.0.3\r\n"}}, {"AT+ENTM\r\n", {"OK\r\n"}}, {"AT+VER\r\n", {}}},
         TSimSerial::smTransparent},
        {"+++ in pieces", false, {{"+", {}}, {"++", {"a"}}, {"a", {"+ok"}}}, TSimSerial::smConfig},
        {"commands split and joined", false,
         {{"+++", {"a"}}, {"a", {"+ok"}}, {"AT+M", {}}, {"AC\rAT+VER\r\nAT", {"+MAC:02A00A090001\r\n", "+VER:V1.0.3\r\n"}}, {"\n", {"OK\r\n"}}},
         TSimSerial::smConfig},
        {"no +ok", true, {{"+++", {"a"}}, {"a", {}}, {"AT+VER\r\n", {}}}, TSimSerial::smTransparent},
        {"anything but a", false, {{"+++", {"a"}}, {"a\r\n", {}}, {"a", {}}}, TSimSerial::smTransparent},
        {"transparent data is not answered", false, {{"AT+VER\r\n", {}}, {"x+++", {}}, {"+++", {"a"}}}, TSimSerial::smWaitA},
        {"+++ again in configuration mode", false, {{"+++", {"a"}}, {"a", {"+ok"}}, {"+++", {"a"}}, {"a", {"+ok"}}}, TSimSerial::smConfig},
    };
    // Each row uses a new module and serial side, so modes never carry over between rows.
    for (const auto& r : rows) {
        TSimModule module(Cfg(), TSimCommandSet{});
        TSimSerial side;
        // The serial side sends commands on to this module, so it must be set before the first
        // Feed.
        side.setModule(&module);
        side.setNoOk(r.noOk);
        for (const TStep& s : r.steps)
            EXPECT_EQ(side.Feed(s.in), s.out) << r.name << ": " << s.in.toStdString();
        EXPECT_EQ(side.Mode(), r.end) << r.name;
    }
}

TEST(SimSerial, MuteModuleAndTheWaitForA)
{
    TSimModuleCfg cfg = Cfg();
    cfg.bMute = true;
    TSimModule mute(cfg, TSimCommandSet{});
    TSimSerial quiet;
    quiet.setModule(&mute);
    EXPECT_TRUE(quiet.Feed("+++").isEmpty());
    // A mute module ignores "+++" and stays in transparent mode.
    EXPECT_EQ(quiet.Mode(), TSimSerial::smTransparent);

    // A module that answered "+++" waits 3 s for the "a", then forwards again.
    TSimModule module(Cfg(), TSimCommandSet{});
    TSimSerial side;
    side.setModule(&module);
    EXPECT_EQ(side.Feed("+++"), QList<QByteArray>{"a"});
    EXPECT_EQ(side.Mode(), TSimSerial::smWaitA);
    // qWaitFor keeps the event loop running, so the 3 s timer can fire and return the side to
    // transparent. A late "a" after that gets no reply.
    ASSERT_TRUE(QTest::qWaitFor([&side] { return side.Mode() == TSimSerial::smTransparent; }, 30000));
    EXPECT_TRUE(side.Feed("a").isEmpty());
}
