#include "uIniOpt.h"

TIniOpt gIniOpt;

namespace {
const QString cSection = QStringLiteral("AT");
}

void TIniOpt::LoadSettings(const TIniFile* Ini)
{
    if (!Ini)
        return;
    FATUartSendIntervalMs = Ini->ReadInteger(cSection, QStringLiteral("ATUartSendIntervalMs"), giDefUartSendIntervalMs);
    FATUdpSendIntervalMs = Ini->ReadInteger(cSection, QStringLiteral("ATUdpSendIntervalMs"), giDefUdpSendIntervalMs);
    FATMaxReSendNum = Ini->ReadInteger(cSection, QStringLiteral("ATMaxReSendNum"), 3);
    FATWaitModuleRespond = Ini->ReadBool(cSection, QStringLiteral("WaitModuleRespond"), gbWaitModuleRespond);
    FATShowStream = Ini->ReadBool(cSection, QStringLiteral("ShowStream"), gbShowStream);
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
