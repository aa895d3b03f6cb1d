/*
 * Maps numeric language identifiers to QLocale language/territory pairs and 8-bit code pages
 * through one fixed table. Find looks up a row by identifier, and it serves LocaleOfLanguageId,
 * LanguageDisplayName and LanguageCodePage. LanguageIdOfLocale goes the other way and falls back
 * step by step when no row matches exactly.
 */
#include "uLocaleIds.h"

#include <array>

namespace {
struct TrLanguageId {
    qint32 iId;
    QLocale::Language Language;
    QLocale::Territory Territory;
    const char* sCodePage;
};

// One row per language identifier; the first row of a language is the one a locale of another territory maps to.
constexpr std::array<TrLanguageId, 24> cLanguageIds{{
    {1033, QLocale::English, QLocale::UnitedStates, "windows-1252"},
    {2057, QLocale::English, QLocale::UnitedKingdom, "windows-1252"},
    {2052, QLocale::Chinese, QLocale::China, "GB18030"},
    {1028, QLocale::Chinese, QLocale::Taiwan, "Big5"},
    {3076, QLocale::Chinese, QLocale::HongKong, "Big5"},
    {1031, QLocale::German, QLocale::Germany, "windows-1252"},
    {1036, QLocale::French, QLocale::France, "windows-1252"},
    {1040, QLocale::Italian, QLocale::Italy, "windows-1252"},
    {3082, QLocale::Spanish, QLocale::Spain, "windows-1252"},
    {2070, QLocale::Portuguese, QLocale::Portugal, "windows-1252"},
    {1046, QLocale::Portuguese, QLocale::Brazil, "windows-1252"},
    {1043, QLocale::Dutch, QLocale::Netherlands, "windows-1252"},
    {1053, QLocale::Swedish, QLocale::Sweden, "windows-1252"},
    {1030, QLocale::Danish, QLocale::Denmark, "windows-1252"},
    {1044, QLocale::NorwegianBokmal, QLocale::Norway, "windows-1252"},
    {1035, QLocale::Finnish, QLocale::Finland, "windows-1252"},
    {1045, QLocale::Polish, QLocale::Poland, "windows-1250"},
    {1029, QLocale::Czech, QLocale::CzechRepublic, "windows-1250"},
    {1038, QLocale::Hungarian, QLocale::Hungary, "windows-1250"},
    {1049, QLocale::Russian, QLocale::Russia, "windows-1251"},
    {1058, QLocale::Ukrainian, QLocale::Ukraine, "windows-1251"},
    {1055, QLocale::Turkish, QLocale::Turkey, "windows-1254"},
    {1041, QLocale::Japanese, QLocale::Japan, "Shift_JIS"},
    {1042, QLocale::Korean, QLocale::SouthKorea, "EUC-KR"},
}};

// A linear scan over 24 rows; an identifier outside the table gives null.
const TrLanguageId* Find(qint32 AiLanguageId)
{
    for (const TrLanguageId& row : cLanguageIds)
        if (row.iId == AiLanguageId)
            return &row;
    return nullptr;
}
} // namespace

std::optional<QLocale> LocaleOfLanguageId(qint32 AiLanguageId)
{
    if (const TrLanguageId* row = Find(AiLanguageId))
        return QLocale(row->Language, row->Territory);
    return std::nullopt;
}

qint32 LanguageIdOfLocale(const QLocale& ALocale)
{
    // The C locale counts as US English.
    if (ALocale.language() == QLocale::C)
        return 1033;
    // An exact language and territory pair wins, so German in Germany gives 1031.
    for (const TrLanguageId& row : cLanguageIds)
        if (row.Language == ALocale.language() && row.Territory == ALocale.territory())
            return row.iId;
    // Traditional Chinese of a territory the table lacks is closer to Taiwan's than to the PRC's.
    if (ALocale.language() == QLocale::Chinese && ALocale.script() == QLocale::TraditionalHanScript)
        return 1028;
    // Otherwise the language's first row is used: German in Austria gives 1031, English in
    // Australia 1033, and simplified Chinese in Singapore 2052.
    for (const TrLanguageId& row : cLanguageIds)
        if (row.Language == ALocale.language())
            return row.iId;
    // 0 means the language is not in the table.
    return 0;
}

qint32 SystemLanguageId() { return LanguageIdOfLocale(QLocale::system()); }

QString LanguageDisplayName(qint32 AiLanguageId)
{
    const std::optional<QLocale> locale = LocaleOfLanguageId(AiLanguageId);
    if (!locale)
        return QStringLiteral("<unknown>");
    // Both parts use the language's own naming from QLocale.
    return QStringLiteral("%1 (%2)").arg(locale->nativeLanguageName(), locale->nativeTerritoryName());
}

QByteArray LanguageCodePage(qint32 AiLanguageId)
{
    const TrLanguageId* row = Find(AiLanguageId);
    // An unknown identifier gives an empty array, which the language file reader treats as
    // windows-1252.
    return row ? QByteArray(row->sCodePage) : QByteArray();
}
