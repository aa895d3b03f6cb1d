#pragma once
// Shared pieces of network tests (header only): a GoogleTest fixture with a TTwoLanLab, the PC side entered
// on request, simulators started in the lans, and log inspection. Needs ZYK_MODSIM (path of zykcfg-modsim)
// and ZYK_DATA_DB (path of the shipped data.db) defined by the test target, and links zyk_netns, zyk_common,
// Qt6::Network and Qt6::Test.
#include "uMemoryLineView.h"
#include "uNetLab.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>

inline std::vector<TLogEntry> LogEntries(const TMemoryLineView& AView) { return AView.Entries(); }

inline int CountEntries(const TMemoryLineView& AView, const QString& AsHeadPart, const QString& AsMsgPart = {})
{
    return AView.CountEntries(AsHeadPart, AsMsgPart);
}

class NetLabTest : public ::testing::Test {
protected:
    std::unique_ptr<TTwoLanLab> lab;
    std::unique_ptr<TNetLab::TEnter> inPc;

    void SetUp() override
    {
        if (const QString why = TNetLab::SkipReason(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        lab = std::make_unique<TTwoLanLab>();
        ASSERT_TRUE(lab->IsOk()) << lab->sError().toStdString();
    }
    void TearDown() override
    {
        inPc.reset();
        lab.reset();
    }
    // From here on, sockets made by this thread live in the PC namespace; a second call changes nothing.
    void EnterPc()
    {
        // Entering again would leave on the first exit: the thread would be back on the host's networks.
        if (inPc)
            return;
        inPc = std::make_unique<TNetLab::TEnter>(lab->sPc);
        ASSERT_TRUE(inPc->IsOk());
    }
    // Starts the simulator in a lan namespace, with that lan's module addresses in place.
    QProcess* StartSim(int AiLan, int AiModules, const QStringList& AArgs)
    {
        if (!lab->AddModuleAddrs(AiLan, AiModules))
            return nullptr;
        QProcess* p = lab->Spawn(lab->LanNs(AiLan), QStringLiteral(ZYK_MODSIM),
                                 QStringList{QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)} + AArgs);
        if (!TNetLab::WaitOutput(p, "ready:", 15000)) {
            ADD_FAILURE() << "simulator did not start: " << TNetLab::Output(p).toStdString();
            return nullptr;
        }
        return p;
    }
    // A socket of "another host" on a lan (for strangers).
    std::unique_ptr<QUdpSocket> LanSocket(int AiLan, const QString& AsIp, quint16 AiPort)
    {
        TNetLab::TEnter in(lab->LanNs(AiLan));
        auto s = std::make_unique<QUdpSocket>();
        if (!s->bind(QHostAddress(AsIp), AiPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
            ADD_FAILURE() << "bind " << AsIp.toStdString() << ": " << s->errorString().toStdString();
        return s;
    }
};
