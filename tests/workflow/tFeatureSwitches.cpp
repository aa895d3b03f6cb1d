/*
 * Checks ComputeFeatureSwitches, which turns an options database, a network-or-serial flag and a
 * plug-in service callback into a set of feature flags. Each test opens a fresh database in its
 * own temporary directory, so only the options that test writes with Set are present. With no
 * options, the network flag turns on the network actions and the serial flag the UART actions.
 * Option values such as "0", "true" and "on" all switch an action off. The callback is asked only
 * on the serial path's upgrade decision.
 */
#include "uDmDatabase.h"
#include "uFeatureSwitches.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class FeatureSwitches : public testing::Test {
protected:
    // A failed Open stops the test before any option is read.
    void SetUp() override { ASSERT_EQ(db.Open(dir.path()), TDmDatabase::orOk); }
    // A failed insert fails the test at once.
    void Set(const char* key, const char* value) { ASSERT_TRUE(db.InsOptItem(key, value, "", "SYS")); }
    QTemporaryDir dir;
    TDmDatabase db;
};
} // namespace

TEST_F(FeatureSwitches, NetworkAndSerialOfferTheirOwnActions)
{
    const TFeatureSwitches net = ComputeFeatureSwitches(db, true, nullptr);
    EXPECT_TRUE(net.bUseUdp && net.bUseUart && net.bFwUp && net.bLanguage);
    EXPECT_TRUE(net.bDevicePanel && net.bSearch);
    EXPECT_FALSE(net.bEnCfg || net.bEntm || net.bUartQuery || net.bUartOpen || net.bUartClose);
    EXPECT_FALSE(net.bSetCare || net.bUiDebug || net.bParamsIE || net.bSoftCfg);

    const TFeatureSwitches serial = ComputeFeatureSwitches(db, false, nullptr);
    EXPECT_TRUE(serial.bEnCfg && serial.bEntm && serial.bUartQuery && serial.bUartOpen && serial.bUartClose);
    EXPECT_FALSE(serial.bDevicePanel || serial.bSearch);
    EXPECT_FALSE(serial.bFwUp);  // no plug-in service for serial upgrades
}

TEST_F(FeatureSwitches, OptionsSwitchActionsOffUnlessExactlyOne)
{
    Set("use_uart_enable", "0");
    Set("use_udp_enable", "true");
    Set("multi_lang_enable", "on");
    Set("encfg_enable", "0");
    const TFeatureSwitches s = ComputeFeatureSwitches(db, false, nullptr);
    EXPECT_FALSE(s.bUseUart);
    EXPECT_FALSE(s.bUseUdp);
    EXPECT_FALSE(s.bLanguage);
    EXPECT_FALSE(s.bEnCfg);
    // bEntm stays on because no option for it was written.
    EXPECT_TRUE(s.bEntm);
}

TEST_F(FeatureSwitches, FirmwareUpgradeAsksForThePluginServiceOnlyWhenNeeded)
{
    int asked = 0;
    // service(present) makes a callback that counts each call in asked and answers present.
    auto service = [&](bool present) {
        return [&asked, present] {
            ++asked;
            return present;
        };
    };
    // On the network path bFwUp is on without asking the service, even when the service would say
    // no.
    EXPECT_TRUE(ComputeFeatureSwitches(db, true, service(false)).bFwUp);
    EXPECT_EQ(asked, 0);
    // On the serial path the service's answer decides, and the service is asked exactly once.
    EXPECT_TRUE(ComputeFeatureSwitches(db, false, service(true)).bFwUp);
    EXPECT_EQ(asked, 1);
    Set("fw_up_enable", "0");
    // With fw_up_enable at "0", the serial upgrade is off even though the service is present.
    EXPECT_FALSE(ComputeFeatureSwitches(db, false, service(true)).bFwUp);
    Set("eth_fw_up_enable", "0");
    // With eth_fw_up_enable also at "0", the network path loses the upgrade too.
    EXPECT_FALSE(ComputeFeatureSwitches(db, true, service(false)).bFwUp);
}
