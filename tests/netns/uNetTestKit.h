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

// One log entry: the head line (kind, source, time, format) and the message.
struct TLogEntry {
    QString sHead;
    QString sMsg;
    TLogColor Color;
};

inline std::vector<TLogEntry> LogEntries(const TMemoryLineView& AView)
{
    std::vector<TLogEntry> out;
    const std::vector<TLoggedLine> lines = AView.Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].sText.startsWith(QLatin1Char('>')) && i + 1 < lines.size()) {
            out.push_back({lines[i].sText, lines[i + 1].sText, lines[i + 1].Color});
            ++i;
        } else {
            out.push_back({QString(), lines[i].sText, lines[i].Color});
        }
    }
    return out;
}

inline int CountEntries(const TMemoryLineView& AView, const QString& AsHeadPart, const QString& AsMsgPart = {})
{
    int n = 0;
    for (const TLogEntry& e : LogEntries(AView))
        if (e.sHead.contains(AsHeadPart) && e.sMsg.contains(AsMsgPart))
            ++n;
    return n;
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
    // From here on, sockets made by this thread live in the PC namespace.
    void EnterPc()
    {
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
