/*
 * Builds and parses the upgrade-mode trigger. Both directions go through the same MAC text checks,
 * so a trigger built here parses back to the same six MAC bytes.
 */
#include "uFwUpTrigger.h"

#include "uProFun.h"

QByteArray MacTextToBytes(const QString& AsMac)
{
    const QString mac = StrRemoveAll(AsMac, QStringLiteral(" "));
    if (!IsMacText(mac))
        return {};
    const auto bytes = HexTextToBytes(mac);
    // The size check rejects a text the checker accepts but that decodes to anything other than
    // six bytes.
    if (!bytes || bytes->size() != 6)
        return {};
    return *bytes;
}

QByteArray BuildUpModeTrigger(const QString& AsMac)
{
    if (!IsMacText(AsMac))
        return {};
    const QByteArray mac = MacTextToBytes(AsMac);
    if (mac.isEmpty())
        return {};
    // Six 0xAA bytes plus four copies of the six MAC bytes give 6 + 24 = 30 bytes, which is
    // giUpModeTriggerSize.
    QByteArray trigger(6, char(0xAA));
    for (int i = 0; i < 4; ++i)
        trigger += mac;
    return trigger;
}

QString ParseUpModeTrigger(const QByteArray& AData)
{
    if (AData.size() != giUpModeTriggerSize || AData.left(6) != QByteArray(6, char(0xAA)))
        return {};
    const QByteArray mac = AData.mid(6, 6);
    // Copies 1 to 3, at offsets 12, 18 and 24, must each equal the copy at offset 6; any mismatch
    // rejects the datagram.
    for (int i = 1; i < 4; ++i)
        if (AData.mid(6 + 6 * i, 6) != mac)
            return {};
    return BytesToHexText(mac, QString());
}
