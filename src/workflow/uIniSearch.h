#pragma once
// Section "Search" of Cfg.ini: the discovery keyword and port, and the addresses also searched by unicast
// (key "Hosts", as typed; files written before it existed lack it, which means none).
#include "uIniSettings.h"
#include "uPublic.h"

class TIniSearch : public TIniSettings {
public:
    QString FSearchWord = gsDefSearchWord;
    qint32 FSearchPort = gwDefSearchPort;
    QString FSearchHosts;

    void LoadSettings(const TIniFile* Ini) override;
    void SaveSettings(TIniFile* Ini) const override;
};

extern TIniSearch gIniSearch;
