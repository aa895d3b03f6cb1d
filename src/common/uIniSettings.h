#pragma once
// Base of the settings classes: each reads and writes its own keys of an INI file.
#include "uIniFile.h"

#include <QStringList>
#include <functional>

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

    // What the last LoadSettings could not use: one message per value, naming file, section, key and value,
    // that gave way to its default.
    const QStringList& LoadWarnings() const { return FLoadWarnings; }

protected:
    // Each LoadSettings starts with it.
    void BeginLoad() { FLoadWarnings.clear(); }
    // A whole number (decimal, or hex after "$" or "0x") from AiMin to AiMax; a missing key gives the
    // default quietly, any other value the default with a warning.
    qint32 ReadRange(const TIniFile* Ini, const QString& AsSection, const QString& AsKey, qint32 AiDef, qint32 AiMin,
                     qint32 AiMax);
    // A Boolean written "1" or "0" (any other whole number means true); a value that is no number gives
    // the default with a warning.
    bool ReadFlag(const TIniFile* Ini, const QString& AsSection, const QString& AsKey, bool AbDef);
    // A text that `AValid` accepts (an empty value counts as missing unless `AbEmptyIsValue`); any other
    // gives the default with a warning saying what was expected (`AsExpected`).
    QString ReadText(const TIniFile* Ini, const QString& AsSection, const QString& AsKey, const QString& AsDef,
                     const std::function<bool(const QString&)>& AValid, const QString& AsExpected, bool AbEmptyIsValue = false);

private:
    QStringList FLoadWarnings;
};
