#pragma once
// Section "FwUp" of Cfg.ini: the values of the last upgrade started.
#include "uIniSettings.h"

class TIniFwUp : public TIniSettings {
public:
    QString FFwUpDevMac;
    QString FFwUpDevIp;
    QString FFwUpLoIp;
    QString FFwUpPath;
    // The state of the do-not-verify-MAC box: true means the MAC of a BOOTP request is not compared.
    bool FFwUpChkMac = true;

    void LoadSettings(const TIniFile* Ini) override;
    void SaveSettings(TIniFile* Ini) const override;
};

// The program's one instance, loaded at start-up and saved at exit with the other sections.
extern TIniFwUp gIniFwUp;
