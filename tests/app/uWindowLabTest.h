#pragma once
// The fixture of the window tests: the window works on the network from its start, so it runs inside a
// throwaway lab's PC namespace, never on the host's own networks (root; skips and says why elsewhere). It
// gets a folder of its own, which is also the working folder ("SoftCfg.ini" lands there), and fresh settings.
#include "uIniFwUp.h"
#include "uIniOpt.h"
#include "uIniSearch.h"
#include "uIniSys.h"
#include "uNetTestKit.h"
#include "uPublic.h"

#include <QDir>
#include <QTemporaryDir>

class TWindowLabTest : public NetLabTest {
protected:
    void SetUp() override
    {
        NetLabTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        EnterPc();
        FsOldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        gIniOpt = TIniOpt();
        gIniSearch = TIniSearch();
        gIniSys = TIniSys();
        gIniFwUp = TIniFwUp();
        gsCompanyShortName = "ZYK";
        gsProductName = "VX";
    }
    void TearDown() override
    {
        gbShowStream = true;
        if (!FsOldCwd.isEmpty())
            QDir::setCurrent(FsOldCwd);
        NetLabTest::TearDown();
    }

    QTemporaryDir dir;

private:
    QString FsOldCwd;
};
