#pragma once
// Base of the settings classes: each reads and writes its own keys of an INI file.
#include "uIniFile.h"

class TIniSettings {
public:
    virtual ~TIniSettings() = default;
    // Both do nothing when Ini is absent.
    virtual void LoadSettings(const TIniFile* Ini) = 0;
    virtual void SaveSettings(TIniFile* Ini) const = 0;

    void LoadFromFile(const QString& FileName)
    {
        const TIniFile ini(FileName);
        LoadSettings(&ini);
    }
    bool SaveToFile(const QString& FileName, QString* AsError = nullptr) const
    {
        TIniFile ini(FileName);
        SaveSettings(&ini);
        return ini.UpdateFile(AsError);
    }
};
