#include "uFwUpService.h"

#include "uDevListLogic.h"
#include "uDevice.h"
#include "uFwUpSvr.h"
#include "uIniFwUp.h"

TFwUpService::TFwUpService(ILineView* ALogView, TIniFwUp* AIni, QObject* AOwner)
    : QObject(AOwner), FLogView(ALogView), FIni(AIni ? AIni : &gIniFwUp), FFirewallCheck([] { return TFirewallCheck().Check(); })
{
}

TFwUpService::~TFwUpService()
{
    // Open windows still hold the server; its ports are given back now, with the program's end.
    if (FServer) {
        FServer->StopServer();
        FServer->CreatLogCtrl(nullptr);  // the log view may go before the last window does
    }
}

std::shared_ptr<ISubject_FwUp> TFwUpService::GetFwUpSvr()
{
    if (!FServer) {
        FServer = TFwUpSvr::Create();
        FServer->CreatLogCtrl(FLogView);
    }
    return FServer;
}

TrFwUpTarget TFwUpService::TargetOf(const TDevice* ADev) const
{
    TrFwUpTarget target;
    target.sFileName = FIni->FFwUpPath;
    if (ADev) {
        target.sMac = ADev->DsMac();
        target.sDevIp = ADev->BindPeerIP();
        target.sLoIp = ADev->BindIP();
        target.iBindingIndex = ADev->BindIndex();
    }
    return target;
}

void TFwUpService::OpenForDevice(TDevice* ADev)
{
    if (ADev)
        emit WindowRequested(TargetOf(ADev));
}

void TFwUpService::OpenUnlisted()
{
    if (FFirewallCheck && FFirewallCheck() == fsBlocked) {
        emit WarningRequested(TDevListLogic::csFirewallWarning);
        return;
    }
    emit WindowRequested(TargetOf(nullptr));
}
