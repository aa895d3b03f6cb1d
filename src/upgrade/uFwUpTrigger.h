#pragma once
// The upgrade-mode trigger: 30 bytes sent to UDP port 9 of a module, six 0xAA bytes and then its MAC four times.
#include <QByteArray>
#include <QString>

inline constexpr quint16 gwUpModePort = 9;
inline constexpr int giUpModeTriggerSize = 30;

// The six bytes of a MAC text of exactly 12 hex digits (either case, no separators); empty otherwise.
QByteArray MacTextToBytes(const QString& AsMac);
// The trigger for the MAC text, or empty when the text is not a valid MAC.
QByteArray BuildUpModeTrigger(const QString& AsMac);
// The MAC a trigger carries, as 12 upper-case hex digits; empty when the bytes are not a well-formed trigger.
QString ParseUpModeTrigger(const QByteArray& AData);
