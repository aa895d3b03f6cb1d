#pragma once
// Tests in either built-in language: Chinese gives every built-in text its Chinese wording, as the
// translation store will.
#include "uResText.h"

inline std::optional<QString> BuiltInChinese(const QString& AsName)
{
    for (const TResText& t : BuiltInResTexts())
        if (AsName == QLatin1String(t.sName))
            return QString::fromUtf8(t.sChinese);
    return std::nullopt;
}

// Chinese for every text, or back to the built-in English.
inline void UseChineseTexts(bool AbChinese) { SetResTextTranslator(AbChinese ? TResTextTranslator(BuiltInChinese) : nullptr); }
