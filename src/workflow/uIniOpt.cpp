/*
 * Loads and saves the "AT" section's send intervals, resend count and switches for the global
 * gIniOpt. A null file leaves the fields as they are.
 */
#include "uIniOpt.h"

TIniOpt gIniOpt;

namespace {
const QString cSection = QStringLiteral("AT");
}

void TIniOpt::LoadSettings(const TIniFile* Ini)
{
    if (!Ini)
        return;
    BeginLoad();
    // Each integer read is given its default and bounds: intervals from 1 to 3600000 ms, so never
    // zero, and resends from 0 to 100, so zero resends is allowed.
    FATUartSendIntervalMs = ReadRange(Ini, cSection, QStringLiteral("ATUartSendIntervalMs"), giDefUartSendIntervalMs, ciMinSendIntervalMs, ciMaxSendIntervalMs);
    FATUdpSendIntervalMs = ReadRange(Ini, cSection, QStringLiteral("ATUdpSendIntervalMs"), giDefUdpSendIntervalMs, ciMinSendIntervalMs, ciMaxSendIntervalMs);
    FATMaxReSendNum = ReadRange(Ini, cSection, QStringLiteral("ATMaxReSendNum"), 3, 0, ciMaxReSendNum);
    FATWaitModuleRespond = ReadFlag(Ini, cSection, QStringLiteral("WaitModuleRespond"), gbWaitModuleRespond);
    FATShowStream = ReadFlag(Ini, cSection, QStringLiteral("ShowStream"), gbShowStream);
}

void TIniOpt::SaveSettings(TIniFile* Ini) const
{
    if (!Ini)
        return;
    Ini->WriteInteger(cSection, QStringLiteral("ATUartSendIntervalMs"), FATUartSendIntervalMs);
    Ini->WriteInteger(cSection, QStringLiteral("ATUdpSendIntervalMs"), FATUdpSendIntervalMs);
    Ini->WriteInteger(cSection, QStringLiteral("ATMaxReSendNum"), FATMaxReSendNum);
    Ini->WriteBool(cSection, QStringLiteral("ShowStream"), gbShowStream);
}
