#pragma once
// Stateless helpers for text, bytes, addresses, waiting and running a console command.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Text
bool StrContains(const QString& text, const QString& sub);
QString StrRemoveAll(const QString& text, const QString& sub);
QString StrRemoveEach(const QString& text, const QStringList& subs);
bool StrStartsWith(QString& text, const QString& prefix, bool remove, bool ignoreCase);
bool StrEndsWith(QString& text, const QString& suffix, bool remove, bool ignoreCase);
bool BytesStartsWith(QByteArray& bytes, const QByteArray& prefix, bool remove, bool ignoreCase);
// Items separated by `delimiter` or by any character with code 1 to 32; no quoting.
QStringList SplitText(const QString& text, QChar delimiter);

// Bytes
QString BytesToText(const char* buffer, qsizetype count);
QString BytesToText(const QByteArray& bytes);
QString BytesToHexText(const char* buffer, qsizetype count, const QString& separator);
QString BytesToHexText(const QByteArray& bytes, const QString& separator);
// Pairs of hex digits, spaces ignored, a final odd digit dropped; nullopt at the first pair that is not hex.
std::optional<QByteArray> HexTextToBytes(const QString& text);

// Addresses
bool IsMacText(const QString& text);
bool IsIpText(const QString& text);

// System
void DelayMs(int ms);
int GetLocalIpList(QStringList& list);
QString GetFileVersionText(const QString& fileName);
QString RunAndCapture(const QString& commandLine);
