#pragma once
// Section "AT" of Cfg.ini: send intervals, resends and the traffic-logging switch.
#include "uIniSettings.h"
#include "uPublic.h"

class TIniOpt : public TIniSettings {
public:
    // What a send interval and the resend count may be; zykcfg-cli's --interval and --resend take the same.
    // Beyond them a module that stays silent keeps an order waiting for hours.
    static constexpr qint32 ciMinSendIntervalMs = 1;
    static constexpr qint32 ciMaxSendIntervalMs = 3600000;
    static constexpr qint32 ciMaxReSendNum = 100;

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
