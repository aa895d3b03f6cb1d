/*
 * Reads and writes the "Search" section for the global gIniSearch. The keyword is checked for
 * printable ASCII, the port for the range 1 to 65535, and the host list is taken as typed, with
 * empty as its default.
 */
#include "uIniSearch.h"

#include "uResText.h"

#include <algorithm>

TIniSearch gIniSearch;

namespace {
const QString cSection = QStringLiteral("Search");
}

void TIniSearch::LoadSettings(const TIniFile* Ini)
{
    if (!Ini)
        return;
    BeginLoad();
    // The keyword goes out as 7-bit ASCII: anything else would be sent as "?" and match no module.
    const auto printableAscii = [](const QString& AsWord) {
        // Allowed are codes 0x20 to 0x7E. An empty word fails, and so does one containing "é"
        // (0xE9).
        return !AsWord.isEmpty()
               && std::all_of(AsWord.begin(), AsWord.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
    };
    FSearchWord = ReadText(Ini, cSection, QStringLiteral("Word"), gsDefSearchWord, printableAscii, LoadResText(resCfgAsciiWord), true);
    FSearchPort = ReadRange(Ini, cSection, QStringLiteral("Port"), gwDefSearchPort, 1, 65535);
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
