#include "uIniSys.h"

TIniSys gIniSys;

namespace {
const QString cSection = QStringLiteral("System");
}

void TIniSys::LoadSettings(const TIniFile* Ini)
{
    if (!Ini)
        return;
    FSystemLocale = Ini->ReadInteger(cSection, QStringLiteral("Locale"), -1);
}

void TIniSys::SaveSettings(TIniFile* Ini) const
{
    if (!Ini)
        return;
    Ini->WriteInteger(cSection, QStringLiteral("Locale"), FSystemLocale);
}
