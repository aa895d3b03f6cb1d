#pragma once
// Shared pieces of network tests (header only): the GoogleTest fixture with a TTwoLanLab (per test or per
// suite), the PC side entered on request, simulators started in the lans (when the test target defines
// ZYK_MODSIM, the path of zykcfg-modsim, and ZYK_DATA_DB, the shipped data.db), and log inspection.
#include "uMemoryLineView.h"
#include "uNetLab.h"
#include "uTestSkip.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <memory>

// Skips the calling test, saying why, where no lab can be built (not root, no iproute2); fails it there under
// ZYK_REQUIRE_LABS=1.
#define SKIP_UNLESS_LAB()                                          \
    if (const QString why = TNetLab::SkipReason(); !why.isEmpty()) \
    ZYK_SKIP(why.toStdString())

enum class TLabScope { lsPerTest, lsPerSuite };

// A GoogleTest fixture with a two-network lab: a fresh one for each test, or one that a suite's tests share
// because building one takes a moment. Without root the tests skip and say why. A derived SetUp calls this
// one first and returns when IsSkipped() or HasFatalFailure().
template <TLabScope AScope>
class TNetLabFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (AScope == TLabScope::lsPerSuite && TNetLab::SkipReason().isEmpty())
            FSuiteLab = new TTwoLanLab;
    }
    static void TearDownTestSuite()
    {
        delete FSuiteLab;
        FSuiteLab = nullptr;
    }
    // The suite's lab in a derived SetUpTestSuite (per-suite labs only; null without one).
    static TTwoLanLab* SuiteLab() { return FSuiteLab; }
    void SetUp() override
    {
        SKIP_UNLESS_LAB();
        if (AScope == TLabScope::lsPerTest) {
            FOwnLab = std::make_unique<TTwoLanLab>();
            FLab = FOwnLab.get();
        } else {
            FLab = FSuiteLab;
        }
        ASSERT_TRUE(FLab && FLab->IsOk()) << (FLab ? FLab->sError().toStdString() : std::string("no lab"));
    }
    void TearDown() override
    {
        inPc.reset();
        FOwnLab.reset();
    }
    // From here on, sockets made by this thread live in the PC namespace; a second call changes nothing.
    void EnterPc()
    {
        // Entering again would leave on the first exit: the thread would be back on the host's networks.
        if (inPc)
            return;
        inPc = std::make_unique<TNetLab::TEnter>(FLab->sPc);
        ASSERT_TRUE(inPc->IsOk());
    }
#if defined(ZYK_MODSIM) && defined(ZYK_DATA_DB)
    // Starts the simulator in a lan namespace, with that lan's module addresses in place.
    QProcess* StartSim(int AiLan, int AiModules, const QStringList& AArgs)
    {
        if (!FLab->AddModuleAddrs(AiLan, AiModules))
            return nullptr;
        QProcess* p = FLab->Spawn(FLab->LanNs(AiLan), QStringLiteral(ZYK_MODSIM),
                                  QStringList{QStringLiteral("--db"), QStringLiteral(ZYK_DATA_DB)} + AArgs);
        if (!TNetLab::WaitOutput(p, "ready:", 15000)) {
            ADD_FAILURE() << "simulator did not start: " << TNetLab::Output(p).toStdString();
            return nullptr;
        }
        return p;
    }
#endif
    // A socket of "another host" on a lan (for strangers).
    std::unique_ptr<QUdpSocket> LanSocket(int AiLan, const QString& AsIp, quint16 AiPort)
    {
        TNetLab::TEnter in(FLab->LanNs(AiLan));
        auto s = std::make_unique<QUdpSocket>();
        if (!s->bind(QHostAddress(AsIp), AiPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
            ADD_FAILURE() << "bind " << AsIp.toStdString() << ": " << s->errorString().toStdString();
        return s;
    }

    TTwoLanLab* FLab = nullptr;
    std::unique_ptr<TNetLab::TEnter> inPc;

private:
    std::unique_ptr<TTwoLanLab> FOwnLab;
    static inline TTwoLanLab* FSuiteLab = nullptr;
};

using NetLabTest = TNetLabFixture<TLabScope::lsPerTest>;
using SharedLabTest = TNetLabFixture<TLabScope::lsPerSuite>;
