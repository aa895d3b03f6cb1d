/*
 * Reads and writes the five upgrade values in section "FwUp" through the shared global gIniFwUp. A
 * null file pointer leaves the values and the file untouched.
 */
#include "uIniFwUp.h"

TIniFwUp gIniFwUp;

namespace {
const QString cSection = QStringLiteral("FwUp");
}

void TIniFwUp::LoadSettings(const TIniFile* Ini)
{
    if (!Ini)
        return;
    BeginLoad();
    // Keys that are absent read as empty strings, so a fresh file starts with no module, addresses
    // or path.
    FFwUpDevMac = Ini->ReadString(cSection, QStringLiteral("DevMac"), QString());
    FFwUpDevIp = Ini->ReadString(cSection, QStringLiteral("DevIp"), QString());
    FFwUpLoIp = Ini->ReadString(cSection, QStringLiteral("LoIp"), QString());
    FFwUpPath = Ini->ReadString(cSection, QStringLiteral("Path"), QString());
    // ChkMac reads as true when the key is absent.
    FFwUpChkMac = ReadFlag(Ini, cSection, QStringLiteral("ChkMac"), true);
}

void TIniFwUp::SaveSettings(TIniFile* Ini) const
{
    if (!Ini)
        return;
    // Writes the same five keys under the same names that LoadSettings reads.
    Ini->WriteString(cSection, QStringLiteral("DevMac"), FFwUpDevMac);
    Ini->WriteString(cSection, QStringLiteral("DevIp"), FFwUpDevIp);
    Ini->WriteString(cSection, QStringLiteral("LoIp"), FFwUpLoIp);
    Ini->WriteString(cSection, QStringLiteral("Path"), FFwUpPath);
    Ini->WriteBool(cSection, QStringLiteral("ChkMac"), FFwUpChkMac);
}
