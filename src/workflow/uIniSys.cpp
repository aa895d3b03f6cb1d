#include "uIniSys.h"

TIniSys gIniSys;

namespace {
const QString cSection = QStringLiteral("System");
}

void TIniSys::LoadSettings(const TIniFile* Ini)
{
    if (!Ini)
        return;
    BeginLoad();
    // A language identifier is 16 bits wide; -1 means the system's language.
    FSystemLocale = ReadRange(Ini, cSection, QStringLiteral("Locale"), -1, -1, 0xFFFF);
}

void TIniSys::SaveSettings(TIniFile* Ini) const
{
    if (!Ini)
        return;
    Ini->WriteInteger(cSection, QStringLiteral("Locale"), FSystemLocale);
}
