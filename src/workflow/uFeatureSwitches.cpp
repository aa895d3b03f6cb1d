/*
 * Works out which main-window actions to offer by combining boolean options from the database with
 * whether the network transport is in use; the remaining switches keep their false defaults.
 */
#include "uFeatureSwitches.h"

#include "uDmDatabase.h"

TFeatureSwitches ComputeFeatureSwitches(TDmDatabase& ADb, bool AbNetwork, const std::function<bool()>& AHasUartFwUpService)
{
    auto opt = [&](const char* key) { return ADb.QueryOptBool(QString::fromLatin1(key)); };
    TFeatureSwitches s;
    s.bUseUdp = opt("use_udp_enable");
    s.bUseUart = opt("use_uart_enable");
    // The || and && short-circuit, so the callback runs only when the network upgrade is off and
    // the callback is non-empty.
    s.bFwUp = (opt("eth_fw_up_enable") && AbNetwork) || (opt("fw_up_enable") && AHasUartFwUpService && AHasUartFwUpService());
    s.bLanguage = opt("multi_lang_enable");
    s.bEnCfg = opt("encfg_enable") && !AbNetwork;
    s.bEntm = opt("entm_enable") && !AbNetwork;
    s.bDevicePanel = AbNetwork;
    s.bSearch = AbNetwork;
    s.bUartQuery = !AbNetwork;
    s.bUartOpen = !AbNetwork;
    s.bUartClose = !AbNetwork;
    return s;
}
