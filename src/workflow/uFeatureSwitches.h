#pragma once
// Which actions of the main window are offered, from the option table and the transport in use.
#include <functional>

class TDmDatabase;

struct TFeatureSwitches {
    bool bSetCare = false;
    bool bUiDebug = false;
    bool bUseUdp = false;
    bool bUseUart = false;
    bool bFwUp = false;
    bool bLanguage = false;
    bool bEnCfg = false;
    bool bEntm = false;
    bool bParamsIE = false;
    bool bSoftCfg = false;
    bool bDevicePanel = false;
    bool bSearch = false;
    bool bUartQuery = false;
    bool bUartOpen = false;
    bool bUartClose = false;
};

// AHasUartFwUpService is asked only when network firmware upgrade does not already decide.
TFeatureSwitches ComputeFeatureSwitches(TDmDatabase& ADb, bool AbNetwork, const std::function<bool()>& AHasUartFwUpService);
