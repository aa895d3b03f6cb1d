/*
 * Stateless text, byte and system helpers. They cover ASCII-only comparisons with optional prefix
 * or suffix removal, whitespace-tolerant splitting, and Latin-1 and hex conversion of bytes. They
 * also check IPv4 and MAC texts, wait while the event loop keeps running, list local IPv4
 * addresses, find a version inside an executable file and capture a command's output. SplitText
 * and ToInt32 together carry IsIpText, and StrRemoveAll carries StrRemoveEach and HexTextToBytes.
 * No function keeps state between calls.
 */
#include "uProFun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace {

QChar AsciiUpper(QChar c)
{
    // Only a to z are folded; other letters, accented ones included, compare exactly as they are.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
}

bool SameText(QStringView a, QStringView b, bool ignoreCase)
{
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return a == b;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool IsSeparatorCode(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// Accepts an optional sign, then decimal, $hex or 0x hex: "+5" gives 5, "-0x10" gives -16, "$FF"
// gives 255; anything else, or a value outside 32 bits, gives nullopt.
std::optional<qint32> ToInt32(const QString& item)
{
    bool ok = false;
    qlonglong v = 0;
    QString s = item;
    bool negative = false;
    if (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-'))) {
        negative = s.startsWith(QLatin1Char('-'));
        s.remove(0, 1);
    }
    if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toLongLong(&ok, 16);
    else if (!s.isEmpty() && s.front().isDigit())
        v = s.toLongLong(&ok, 10);
    // The sign checks refuse a second sign that toLongLong would accept after the prefix: "0x-5"
    // parses as -5 but is turned down here.
    if (!ok || s.contains(QLatin1Char('+')) || s.contains(QLatin1Char('-')))
        return std::nullopt;
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return qint32(v);
}

} // namespace

bool StrContains(const QString& text, const QString& sub)
{
    // Unlike QString::contains, an empty sub gives false.
    return !sub.isEmpty() && text.contains(sub, Qt::CaseSensitive);
}

QString StrRemoveAll(const QString& text, const QString& sub)
{
    if (sub.isEmpty())
        return text;
    QString result = text;
    return result.remove(sub, Qt::CaseSensitive);
}

QString StrRemoveEach(const QString& text, const QStringList& subs)
{
    QString result = text;
    for (const QString& sub : subs)
        result = StrRemoveAll(result, sub);
    return result;
}

bool StrStartsWith(QString& text, const QString& prefix, bool remove, bool ignoreCase)
{
    if (prefix.isEmpty())
        return true;
    // A text shorter than the prefix yields a shorter view, so SameText's size check returns false
    // and nothing is removed.
    const bool equal = SameText(QStringView(text).left(prefix.size()), prefix, ignoreCase);
    if (equal && remove)
        text.remove(0, prefix.size());
    return equal;
}

bool StrEndsWith(QString& text, const QString& suffix, bool remove, bool ignoreCase)
{
    if (suffix.isEmpty())
        return true;
    const bool equal = SameText(QStringView(text).right(suffix.size()), suffix, ignoreCase);
    if (equal && remove)
        text.chop(suffix.size());
    return equal;
}

bool BytesStartsWith(QByteArray& bytes, const QByteArray& prefix, bool remove, bool ignoreCase)
{
    if (prefix.isEmpty())
        return true;
    // head is shorter than prefix when bytes is, which makes equal false before any byte is
    // compared.
    const QByteArray head = bytes.left(prefix.size());
    bool equal = head.size() == prefix.size();
    for (qsizetype i = 0; equal && i < prefix.size(); ++i)
        equal = ignoreCase ? AsciiUpper(head[i]) == AsciiUpper(prefix[i]) : head[i] == prefix[i];
    if (equal && remove)
        bytes.remove(0, prefix.size());
    return equal;
}

QStringList SplitText(const QString& text, QChar delimiter)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Leading characters with codes 1 to 32 are skipped, so a text of only such characters gives
    // no items.
    while (i < n && IsSeparatorCode(text[i]))
        ++i;
    while (i < n) {
        const qsizetype start = i;
        while (i < n && text[i] != delimiter && !IsSeparatorCode(text[i]))
            ++i;
        items.append(text.mid(start, i - start));
        while (i < n && IsSeparatorCode(text[i]))
            ++i;
        // A delimiter ends the item, an item starting right at a delimiter is empty, and a
        // delimiter in the last position adds one empty item. So "a,,b" gives a, empty and b, and
        // "a," gives a and empty. "a, " gives only a, because the test looks at the delimiter's
        // own position.
        if (i < n && text[i] == delimiter) {
            if (i + 1 == n)
                items.append(QString());
            ++i;
            while (i < n && IsSeparatorCode(text[i]))
                ++i;
        }
    }
    return items;
}

QString BytesToText(const char* buffer, qsizetype count)
{
    // Latin-1 maps each byte to the character of the same code, so 0x80 to 0xFF come through as
    // U+0080 to U+00FF and nothing is lost.
    return QString::fromLatin1(buffer, count);
}

QString BytesToText(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

QString BytesToHexText(const char* buffer, qsizetype count, const QString& separator)
{
    static const char digits[] = "0123456789ABCDEF";
    QString result;
    result.reserve(count * (2 + separator.size()));
    for (qsizetype i = 0; i < count; ++i) {
        const auto b = static_cast<unsigned char>(buffer[i]);
        result += QLatin1Char(digits[b >> 4]);
        result += QLatin1Char(digits[b & 0x0F]);
        // The separator follows every byte, the last one too: bytes 0A FF with " " give "0A FF ".
        result += separator;
    }
    return result;
}

QString BytesToHexText(const QByteArray& bytes, const QString& separator)
{
    return BytesToHexText(bytes.constData(), bytes.size(), separator);
}

std::optional<QByteArray> HexTextToBytes(const QString& text)
{
    const QString compact = StrRemoveAll(text, QStringLiteral(" "));
    const qsizetype n = compact.size() / 2;
    QByteArray result;
    result.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        bool ok = false;
        const QStringView pair = QStringView(compact).mid(2 * i, 2);
        // Only two ASCII hex digits count as a pair; anything else leaves ok false, so "0A 1G"
        // gives nullopt.
        const bool hex = std::all_of(pair.begin(), pair.end(), [](QChar c) { return isxdigit(c.unicode()) && c.unicode() < 128; });
        const uint v = hex ? pair.toUInt(&ok, 16) : 0;
        if (!ok)
            return std::nullopt;
        result.append(char(v));
    }
    return result;
}

bool IsMacText(const QString& text)
{
    if (text.size() != 12)
        return false;
    // Twelve hex digits with no separators: "001A2B3C4D5E" passes, the colon-separated form does
    // not.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128 && isxdigit(c.unicode()); });
}

bool IsIpText(const QString& text)
{
    const QStringList items = SplitText(text, QLatin1Char('.'));
    if (items.size() != 4)
        return false;
    for (const QString& item : items) {
        const auto v = ToInt32(item);
        if (!v || *v < 0 || *v > 255)
            return false;
    }
    return true;
}

void DelayMs(int ms)
{
    if (ms <= 0)
        return;
    // The wait runs a nested event loop, so timers, signals and input are handled during it and
    // the caller may be re-entered before it returns.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int GetLocalIpList(QStringList& list)
{
    QStringList found;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nic : interfaces) {
        const auto flags = nic.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                found.append(entry.ip().toString());
    }
    // When nothing is found the list is left as it was and 0 is returned; otherwise the list is
    // replaced.
    if (found.isEmpty())
        return 0;
    list = found;
    return int(list.size());
}

QString GetFileVersionText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The marker is assembled here so that this function's own code does not hold it.
    const QByteArray marker = QByteArray("ZYK") + QByteArray("-FILE-VERSION:");
    const QByteArray content = file.readAll();
    const qsizetype at = content.indexOf(marker);
    if (at < 0)
        return {};
    // At most 48 bytes after the marker are read and cut at the first NUL, matching the
    // gZykFileVersion block in uPublic.cpp.
    const QByteArray rest = content.mid(at + marker.size(), 48);
    static const QRegularExpression version(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)(?:\\.\\d+)?"));
    const auto match = version.match(QString::fromLatin1(rest.left(rest.indexOf('\0') < 0 ? rest.size() : rest.indexOf('\0'))));
    if (!match.hasMatch())
        return {};
    // Each number goes through toInt, so leading zeros drop: "01.02.0003.7" gives "1.2.3"; a
    // fourth number is matched but not returned.
    return QStringLiteral("%1.%2.%3").arg(match.captured(1).toInt()).arg(match.captured(2).toInt()).arg(match.captured(3).toInt());
}

QString RunAndCapture(const QString& commandLine)
{
    // Only the first 512 characters are split, with quoting as QProcess::splitCommand handles it;
    // the first item is the program.
    QStringList args = QProcess::splitCommand(commandLine.left(512));
    if (args.isEmpty())
        return {};
    const QString program = args.takeFirst();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args, QIODevice::ReadOnly);
    if (!process.waitForStarted(5000))
        return {};
    process.closeWriteChannel();
    // A timeout of -1 waits without limit, so the caller blocks until the command ends; stdout and
    // stderr arrive merged and are decoded with the local 8-bit encoding.
    process.waitForFinished(-1);
    QString output = QString::fromLocal8Bit(process.readAll());
    // Only one trailing line feed is removed, so output ending in CR LF keeps its CR.
    if (output.endsWith(QLatin1Char('\n')))
        output.chop(1);
    return output;
}
