#pragma once
// Section "System" of Cfg.ini: the interface language (a language identifier such as 2052 or 1033; -1: the system's).
#include "uIniSettings.h"

class TIniSys : public TIniSettings {
public:
    qint32 FSystemLocale = -1;

    void LoadSettings(const TIniFile* Ini) override;
    void SaveSettings(TIniFile* Ini) const override;
};

extern TIniSys gIniSys;
