/*
 * Splits and joins comma-separated parameter texts with double-quote escaping, and stores each
 * parameter's default, queried and changed values. SplitQuoted does all the splitting: a quoted
 * item keeps its delimiters and turns a doubled quote into one quote. JoinParamList quotes the
 * values that contain a comma or begin with a quote, so SplitParamList reads them back as single
 * items. TOdrParams reads or writes one value slot across all its parameters through this text
 * form.
 */
#include "uParam.h"

namespace {

constexpr QChar cQuote = QLatin1Char('"');

// Reads a quoted item starting at the opening quote `i`; leaves `i` after the closing quote (or at the end).
void ReadQuoted(const QString& text, qsizetype& i, QString& item)
{
    const qsizetype n = text.size();
    ++i;  // opening quote
    qsizetype runStart = i;
    while (i < n) {
        if (text[i] == cQuote) {
            item += QStringView(text).mid(runStart, i - runStart);
            // For example, with the text "a""b",c and i at 0, the item becomes a"b and i stops at
            // the comma, at index 6.
            if (i + 1 < n && text[i + 1] == cQuote) {
                item += cQuote;
                i += 2;
                runStart = i;
                continue;
            }
            ++i;  // closing quote
            return;
        }
        ++i;
    }
    // An unclosed quote takes the rest of the text as the item.
    item += QStringView(text).mid(runStart, n - runStart);
}

} // namespace

namespace {

// Code 0 is not blank, so a NUL character stays inside an item.
bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

// Both splitters: `blanksSeparate` makes characters with code 1 to 32 separators outside quotes.
QStringList SplitQuoted(const QString& text, QChar delimiter, bool blanksSeparate, qsizetype maxItems)
{
    QStringList items;
    const qsizetype n = text.size();
    // A negative maxItems means no limit; 0 gives an empty list.
    const auto full = [&] { return maxItems >= 0 && items.size() >= maxItems; };
    const auto isEnd = [&](QChar c) { return c == delimiter || (blanksSeparate && IsBlank(c)); };
    const auto skipBlanks = [&](qsizetype& k) {
        while (blanksSeparate && k < n && IsBlank(text[k]))
            ++k;
    };
    qsizetype i = 0;
    skipBlanks(i);
    // For example, maxItems 2 over a,b,c yields a and b, and the rest is not read.
    while (i < n && !full()) {
        QString item;
        if (text[i] == cQuote)
            ReadQuoted(text, i, item);
        const qsizetype start = i;
        // Text after a closing quote, up to the separator, joins the item, so "a"x,b yields ax and
        // b.
        while (i < n && !isEnd(text[i]))
            ++i;
        item += QStringView(text).mid(start, i - start);
        items.append(item);
        skipBlanks(i);
        if (i < n && text[i] == delimiter) {
            ++i;
            // A delimiter at the very end adds one empty item, so a, yields a and an empty item,
            // while a,,b yields a, an empty item and b.
            if (i == n && !full())
                items.append(QString());
            skipBlanks(i);
        }
    }
    return items;
}

} // namespace

QStringList SplitParamList(const QString& AsText, qsizetype AiMaxItems)
{
    return SplitQuoted(AsText, QLatin1Char(','), false, AiMaxItems);
}

QStringList SplitQuotedText(const QString& AsText, QChar ADelimiter, qsizetype AiMaxItems)
{
    return SplitQuoted(AsText, ADelimiter, true, AiMaxItems);
}

QString JoinParamList(const QStringList& AValues)
{
    QString result;
    for (qsizetype k = 0; k < AValues.size(); ++k) {
        if (k > 0)
            result += QLatin1Char(',');
        const QString& v = AValues[k];
        // For example, the values a,b and c join as "a,b",c. A value with a quote that is not at
        // its start and no comma stays unquoted, since splitting reads it back unchanged.
        if (v.contains(QLatin1Char(',')) || v.startsWith(cQuote)) {
            QString quoted = v;
            quoted.replace(cQuote, QStringLiteral("\"\""));
            result += cQuote + quoted + cQuote;
        } else {
            result += v;
        }
    }
    return result;
}

QString TOdrParam::sParamValue(int AiIndex) const
{
    // Any index other than the queried and changed slots reads the default, whereas setsParamValue
    // ignores unknown indexes.
    switch (AiIndex) {
    case ciQueriedSlot: return FsParamQueried;
    case ciChangedSlot: return FsParamChanged;
    default: return FsParamDef;
    }
}

void TOdrParam::setsParamValue(int AiIndex, const QString& AsValue)
{
    switch (AiIndex) {
    case ciDefSlot: FsParamDef = AsValue; break;
    case ciQueriedSlot: FsParamQueried = AsValue; break;
    case ciChangedSlot: FsParamChanged = AsValue; break;
    default: break;
    }
}

TOdrParam* TOdrParams::Add()
{
    FItems.push_back(std::make_unique<TOdrParam>());
    return FItems.back().get();
}

TOdrParam* TOdrParams::GetItem(int AiIndex) const
{
    if (AiIndex < 0 || AiIndex >= Count())
        return nullptr;
    return FItems[size_t(AiIndex)].get();
}

bool TOdrParams::bIsParamsChanged() const
{
    for (const auto& p : FItems)
        if (p->bIsChanged())
            return true;
    return false;
}

QString TOdrParams::sParamsSlot(int AiSlot) const
{
    QStringList values;
    values.reserve(Count());
    for (const auto& p : FItems)
        values.append(p->sParamValue(AiSlot));
    return JoinParamList(values);
}

void TOdrParams::setsParamsSlot(int AiSlot, const QString& AsText)
{
    if (FItems.empty())
        return;
    // Only as many items as there are parameters are ever needed.
    const QStringList items = SplitParamList(AsText, qsizetype(FItems.size()));
    // Missing items clear the remaining values: three parameters and the text a,b give a, b and an
    // empty value. Extra items were already cut off by the maxItems limit.
    for (size_t k = 0; k < FItems.size(); ++k)
        FItems[k]->setsParamValue(AiSlot, qsizetype(k) < items.size() ? items[qsizetype(k)] : QString());
}
