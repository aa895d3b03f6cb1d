/*
 * Reads typed settings values with validation: a missing key yields the default silently, and a
 * present but unusable value yields the default plus a message in FLoadWarnings. ReadRange parses
 * whole numbers through ParseWhole, and ReadFlag builds on ReadRange. ReadText leaves the check to
 * a caller-supplied predicate.
 */
#include "uIniSettings.h"

#include "uResText.h"

#include <limits>

namespace {

// The conversion TIniFile::ReadInteger applies, but wide enough to tell "too large" from "no number".
bool ParseWhole(const QString& AsText, qint64& AValue)
{
    // Parses into qint64 so "3000000000" reads as a number and is then reported as out of range,
    // not as "not a number". Unlike TIniFile::ReadInteger, it trims first.
    bool ok = false;
    const QString text = AsText.trimmed();
    if (text.startsWith(QLatin1Char('$')))
        AValue = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        AValue = text.mid(2).toLongLong(&ok, 16);
    else
        AValue = text.toLongLong(&ok, 10);
    return ok;
}

}  // namespace

qint32 TIniSettings::ReadRange(const TIniFile* Ini, const QString& AsSection, const QString& AsKey, qint32 AiDef, qint32 AiMin,
                               qint32 AiMax)
{
    // Checking existence first keeps a missing key silent, while an empty or bad value further on
    // does warn.
    if (!Ini->ValueExists(AsSection, AsKey))
        return AiDef;
    const QString text = Ini->ReadString(AsSection, AsKey, QString());
    qint64 value = 0;
    if (!ParseWhole(text, value)) {
        FLoadWarnings << LoadResText(resCfgValueNotNumber).arg(Ini->FileName(), AsSection, AsKey, text).arg(AiDef);
        return AiDef;
    }
    // With AiMin 0 and AiMax 100, "150" warns with both bounds and returns AiDef.
    if (value < AiMin || value > AiMax) {
        FLoadWarnings << LoadResText(resCfgValueOutOfRange).arg(Ini->FileName(), AsSection, AsKey, text).arg(AiMin).arg(AiMax).arg(AiDef);
        return AiDef;
    }
    return qint32(value);
}

bool TIniSettings::ReadFlag(const TIniFile* Ini, const QString& AsSection, const QString& AsKey, bool AbDef)
{
    // The whole qint32 range is allowed, so "5" is true. A value like "5000000000" warns as out of
    // range and gives AbDef.
    return ReadRange(Ini, AsSection, AsKey, AbDef ? 1 : 0, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()) != 0;
}

QString TIniSettings::ReadText(const TIniFile* Ini, const QString& AsSection, const QString& AsKey, const QString& AsDef,
                               const std::function<bool(const QString&)>& AValid, const QString& AsExpected, bool AbEmptyIsValue)
{
    if (!Ini->ValueExists(AsSection, AsKey))
        return AsDef;
    const QString text = Ini->ReadString(AsSection, AsKey, QString());
    // An empty value counts as missing and gives AsDef quietly unless AbEmptyIsValue; only then is
    // it passed to AValid.
    if (text.isEmpty() && !AbEmptyIsValue)
        return AsDef;
    if (AValid(text))
        return text;
    FLoadWarnings << LoadResText(resCfgValueNotText).arg(Ini->FileName(), AsSection, AsKey, text, AsExpected, AsDef);
    return AsDef;
}
