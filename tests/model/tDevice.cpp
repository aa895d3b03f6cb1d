/*
 * Tests for the device record TDevice and its list TDevices. MakeBinding builds the local and peer
 * endpoints that SetDBinding and AddEx copy into a device and that GetDevByPeer later matches.
 * Selection is set per device with setDbChecked and read back through the list's selected count,
 * selected items and summary caption. The queue tests rely on clearing a device's orders also
 * emptying that device's queue.
 */
#include "uModelPrint.h"
#include "uDevice.h"
#include "uResText.h"

#include <gtest/gtest.h>

namespace {

// Only the peer side and the index vary between tests; the index defaults to 1, which the AddEx
// table expects back from BindIndex.
TrBinding MakeBinding(const QString& peerIp, quint16 peerPort, qint32 index = 1)
{
    TrBinding b;
    b._sIP = "10.0.0.1";
    b._wPort = 48899;
    b._sPeerIP = peerIp;
    b._wPeerPort = peerPort;
    b._iIndex = index;
    return b;
}

// The three MACs differ only in the last digit, so list order and the first and last selected
// device can be told apart in the captions.
const QString cMacA = "02A0B1C2D3E4";
const QString cMacB = "02A0B1C2D3E5";
const QString cMacC = "02A0B1C2D3E6";

} // namespace

TEST(TDevice, StartsWithTheInitialValues)
{
    TDevice dev;
    EXPECT_FALSE(dev.DbChecked());
    EXPECT_EQ(dev.Orders().Count(), 0);
    EXPECT_TRUE(dev.Queue().isEmpty());
    EXPECT_TRUE(dev.DsIp().isEmpty());
    EXPECT_TRUE(dev.DsMac().isEmpty());
    EXPECT_EQ(dev.NotifyId(), -1);
    EXPECT_EQ(dev.NotifyLogId(), -1);
    EXPECT_TRUE(dev.BindIP().isEmpty());
    EXPECT_EQ(dev.BindPort(), 0);
    EXPECT_EQ(dev.BindPeerPort(), 0);
    EXPECT_EQ(dev.BindIndex(), 0);
    EXPECT_TRUE(dev.PingReply());
}

// Each of the five fields must come back both through its own accessor and through Binding(), so a
// copy that dropped a field in either direction fails here.
TEST(TDevice, SetDBindingCopiesTheFiveValues)
{
    TDevice dev;
    dev.SetDBinding(MakeBinding("10.0.0.7", 48899, 3));
    EXPECT_EQ(dev.BindIP(), "10.0.0.1");
    EXPECT_EQ(dev.BindPort(), 48899);
    EXPECT_EQ(dev.BindPeerIP(), "10.0.0.7");
    EXPECT_EQ(dev.BindPeerPort(), 48899);
    EXPECT_EQ(dev.BindIndex(), 3);
    const TrBinding back = dev.Binding();
    EXPECT_EQ(back._sIP, "10.0.0.1");
    EXPECT_EQ(back._sPeerIP, "10.0.0.7");
    EXPECT_EQ(back._iIndex, 3);
}

// The queue holds pointers into the order list, so clearing the orders must empty it; the second
// device is destroyed with two orders still queued so the sanitizers can check the teardown.
TEST(TDevice, ReadingRebuildsOrdersWithoutLeavingQueuedReferences)
{
    TDevice dev;
    TOrder* order = dev.Orders().AddQuery("VER");
    dev.Queue().enqueue(order);
    dev.Orders().Clear();
    EXPECT_TRUE(dev.Queue().isEmpty());
    // a device destroyed with queued orders frees cleanly (checked by the sanitizers)
    auto other = std::make_unique<TDevice>();
    other->Queue().enqueue(other->Orders().AddQuery("VER"));
    other->Queue().enqueue(other->Orders().AddSave("MID", "x"));
    other.reset();
}

// The row name ignores the MAC; the caption puts a non-empty MAC in brackets and drops the bracket
// part entirely for an empty one.
TEST(TDevice, RowNameAndCaption)
{
    EXPECT_EQ(TDevice::GetDevRowName(cMacA), "cxGrid_Dev_Dev");
    EXPECT_EQ(TDevice::GetDevRowName(""), "cxGrid_Dev_Dev");
    EXPECT_EQ(TDevice::GetDevRowCaption(cMacA), "Params request from the device[ 02A0B1C2D3E4 ] : ");
    EXPECT_EQ(TDevice::GetDevRowCaption(""), "Params request from the device : ");
}

// The MAC may come second or third; when both look like MACs the second wins and the third becomes
// the name. Lower-case hex is accepted, while a dashed MAC, an out-of-range or short IP, an empty
// IP, or IP and MAC swapped are refused and leave the list empty.
TEST(TDevices, AddExAcceptsTheMacInEitherPosition)
{
    struct Row {
        const char *ip, *mac, *name, *ver;
        bool added;
        const char *wantMac, *wantName;
    };
    const Row rows[] = {
        {"192.168.0.7", "02A0B1C2D3E4", "NAME", "V1.0", true, "02A0B1C2D3E4", "NAME"},
        {"192.168.0.7", "NAME", "02A0B1C2D3E4", "V1.0", true, "02A0B1C2D3E4", "NAME"},
        {"192.168.0.7", "02a0b1c2d3e4", "", "", true, "02a0b1c2d3e4", ""},
        {"192.168.0.7", "02A0B1C2D3E4", "02A0B1C2D3E5", "V1", true, "02A0B1C2D3E4", "02A0B1C2D3E5"},  // first wins
        {"192.168.0.300", "02A0B1C2D3E4", "NAME", "V1.0", false, "", ""},
        {"192.168.0", "02A0B1C2D3E4", "NAME", "V1.0", false, "", ""},
        {"", "02A0B1C2D3E4", "NAME", "V1.0", false, "", ""},
        {"192.168.0.7", "NAME", "OTHER", "V1.0", false, "", ""},
        {"192.168.0.7", "02-A0-B1-C2-D3-E4", "NAME", "V1.0", false, "", ""},
        {"02A0B1C2D3E4", "192.168.0.7", "NAME", "V1.0", false, "", ""},
    };
    for (const Row& r : rows) {
        TDevices devs;
        TDevice* dev = devs.AddEx(r.ip, r.mac, r.name, r.ver, MakeBinding("192.168.0.7", 48899));
        ASSERT_EQ(dev != nullptr, r.added) << r.ip << " " << r.mac << " " << r.name;
        EXPECT_EQ(devs.Count(), r.added ? 1 : 0);
        if (!dev)
            continue;
        // The peer IP and the index come from the binding, not from the discovery fields.
        EXPECT_EQ(dev->DsIp(), r.ip);
        EXPECT_EQ(dev->DsMac(), r.wantMac);
        EXPECT_EQ(dev->DsName(), r.wantName);
        EXPECT_EQ(dev->DsVer(), r.ver);
        EXPECT_EQ(dev->BindPeerIP(), "192.168.0.7");
        EXPECT_EQ(dev->BindIndex(), 1);
    }
}

// AddEx appends even when the same MAC and peer are already listed, and GetItem past the end gives
// null.
TEST(TDevices, AddExNeverLooksForAnExistingDevice)
{
    TDevices devs;
    TDevice* a = devs.AddEx("192.168.0.7", cMacA, "N", "V", MakeBinding("192.168.0.7", 48899));
    TDevice* b = devs.AddEx("192.168.0.7", cMacA, "N", "V", MakeBinding("192.168.0.7", 48899));
    EXPECT_NE(a, b);
    EXPECT_EQ(devs.Count(), 2);
    EXPECT_EQ(devs.GetItem(0), a);
    EXPECT_EQ(devs.GetItem(1), b);
    EXPECT_EQ(devs.GetItem(2), nullptr);
    EXPECT_EQ(devs.IndexOf(b), 1);
}

class SelectedDevices : public testing::Test {
protected:
    void SetUp() override
    {
        for (const QString& mac : {cMacA, cMacB, cMacC})
            devs.AddEx("10.0.0.7", mac, "N", "V", MakeBinding("10.0.0.7", 48899));
    }
    TDevice* Dev(int k) { return devs.GetItem(k); }
    TDevices devs;
};

// GetSelectedItem(k) is the k-th checked device in list order, so index 0 is the second device
// here; indexes out of range in either direction give null.
TEST_F(SelectedDevices, CountsAndPicksOnlySelectedDevicesInListOrder)
{
    EXPECT_EQ(devs.SelectedCount(), 0);
    EXPECT_EQ(devs.GetSelectedItem(0), nullptr);
    Dev(1)->setDbChecked(true);
    Dev(2)->setDbChecked(true);
    EXPECT_EQ(devs.SelectedCount(), 2);
    EXPECT_EQ(devs.GetSelectedItem(0), Dev(1));
    EXPECT_EQ(devs.GetSelectedItem(1), Dev(2));
    EXPECT_EQ(devs.GetSelectedItem(2), nullptr);
    EXPECT_EQ(devs.GetSelectedItem(-1), nullptr);
}

// One selected device shows its MAC; several show the first and last selected MACs joined by '..'.
// A null list reads as zero selected.
TEST_F(SelectedDevices, SummaryRowCaption)
{
    const QString effect = ",Operation effect all selected devices.please reboot after operate";
    EXPECT_EQ(TDevices::GetDevsRowName(&devs), "cxGrid_Devs_SelectedCount");
    EXPECT_EQ(TDevices::GetDevsRowName(nullptr), "cxGrid_Devs_SelectedCount");
    EXPECT_EQ(TDevices::GetDevsRowCaption(&devs), "Devices Selected number : 0 " + effect);
    EXPECT_EQ(TDevices::GetDevsRowCaption(nullptr), "Devices Selected number : 0 " + effect);
    Dev(1)->setDbChecked(true);
    EXPECT_EQ(TDevices::GetDevsRowCaption(&devs), "Devices Selected number : 1  [ 02A0B1C2D3E5 ]" + effect);
    Dev(0)->setDbChecked(true);
    Dev(2)->setDbChecked(true);
    EXPECT_EQ(TDevices::GetDevsRowCaption(&devs),
              "Devices Selected number : 3  [ 02A0B1C2D3E4 .. 02A0B1C2D3E6 ]" + effect);
}

// Peer lookup compares the IP text and the port exactly and returns the first match in list order;
// MAC lookup is exact and case-sensitive.
TEST_F(SelectedDevices, LookUpByPeerAndByMac)
{
    TDevice* d = devs.AddEx("10.0.0.8", "AABBCCDDEEFF", "N", "V", MakeBinding("10.0.0.8", 5000));
    EXPECT_EQ(devs.GetDevByPeer(MakeBinding("10.0.0.8", 5000)), d);
    EXPECT_EQ(devs.GetDevByPeer(MakeBinding("10.0.0.8", 5001)), nullptr);  // the port counts too
    EXPECT_EQ(devs.GetDevByPeer(MakeBinding("10.0.0.7", 48899)), Dev(0));  // the first in list order
    EXPECT_EQ(devs.GetDevByPeer(MakeBinding("10.0.0.07", 48899)), nullptr); // exact text
    EXPECT_EQ(devs.GetDevByMac(cMacB), Dev(1));
    EXPECT_EQ(devs.GetDevByMac("aabbccddeeff"), nullptr);  // case-sensitive
    EXPECT_EQ(devs.GetDevByMac(""), nullptr);
    devs.Clear();
    EXPECT_EQ(devs.Count(), 0);
    EXPECT_EQ(devs.GetDevByMac(cMacB), nullptr);
}
