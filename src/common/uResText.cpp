/*
 * Builds the lists of texts once and picks each text's wording for the active language.
 */
#include "uResText.h"

#include "uLangStore.h"


const std::vector<TResText>& RegisteredResTexts()
{
#define ZYK_LIST_RES_TEXT(name, english, chinese) name,
    // The macro turns each table entry into its constant's name, so the list holds copies built
    // once, on the first call.
    static const std::vector<TResText> texts{ZYK_RES_TEXTS(ZYK_LIST_RES_TEXT)};
#undef ZYK_LIST_RES_TEXT
    return texts;
}

const std::vector<TResText>& BuiltInResTexts()
{
#define ZYK_LIST_RES_TEXT(name, english, chinese) name,
    static const std::vector<TResText> texts{ZYK_RES_TEXTS(ZYK_LIST_RES_TEXT) ZYK_EXTRA_TEXTS(ZYK_LIST_RES_TEXT)};
#undef ZYK_LIST_RES_TEXT
    return texts;
}

QString LoadResText(const TResText& text)
{
    qint32 locale = 0;
    if (auto translated = gLanguageStore().ActiveText(QString::fromUtf8(text.sName), &locale))
        return *translated;
    // The program's own messages are not in the file; Chinese has them built in.
    if (locale == 2052)
        return QString::fromUtf8(text.sChinese);
    return QString::fromUtf8(text.sEnglish);
}
