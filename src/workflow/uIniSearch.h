#pragma once
// Section "Search" of Cfg.ini: the discovery keyword and port.
#include "uIniSettings.h"
#include "uPublic.h"

class TIniSearch : public TIniSettings {
public:
    QString FSearchWord = gsDefSearchWord;
    qint32 FSearchPort = gwDefSearchPort;

    void LoadSettings(const TIniFile* Ini) override;
    void SaveSettings(TIniFile* Ini) const override;
};

extern TIniSearch gIniSearch;
