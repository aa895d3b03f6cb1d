#pragma once
// Section "AT" of Cfg.ini: send intervals, resends and the traffic-logging switch.
#include "uIniSettings.h"
#include "uPublic.h"

class TIniOpt : public TIniSettings {
public:
    qint32 FATUartSendIntervalMs = giDefUartSendIntervalMs;
    qint32 FATUdpSendIntervalMs = giDefUdpSendIntervalMs;
    qint32 FATMaxReSendNum = 3;
    bool FATWaitModuleRespond = gbWaitModuleRespond;
    bool FATShowStream = gbShowStream;

    void LoadSettings(const TIniFile* Ini) override;
    // Writes the intervals and the resend count, and ShowStream from gbShowStream; not WaitModuleRespond.
    void SaveSettings(TIniFile* Ini) const override;
};

extern TIniOpt gIniOpt;
