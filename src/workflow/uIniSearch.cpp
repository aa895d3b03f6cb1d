#include "uIniSearch.h"

TIniSearch gIniSearch;

namespace {
const QString cSection = QStringLiteral("Search");
}

void TIniSearch::LoadSettings(const TIniFile* Ini)
{
    if (!Ini)
        return;
    FSearchWord = Ini->ReadString(cSection, QStringLiteral("Word"), gsDefSearchWord);
    FSearchPort = Ini->ReadInteger(cSection, QStringLiteral("Port"), gwDefSearchPort);
    FSearchHosts = Ini->ReadString(cSection, QStringLiteral("Hosts"), QString());
}

void TIniSearch::SaveSettings(TIniFile* Ini) const
{
    if (!Ini)
        return;
    Ini->WriteString(cSection, QStringLiteral("Word"), FSearchWord);
    Ini->WriteInteger(cSection, QStringLiteral("Port"), FSearchPort);
    Ini->WriteString(cSection, QStringLiteral("Hosts"), FSearchHosts);
}
