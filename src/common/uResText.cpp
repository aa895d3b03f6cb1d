#include "uResText.h"

#include "uLangStore.h"


const std::vector<TResText>& RegisteredResTexts()
{
#define ZYK_LIST_RES_TEXT(name, english, chinese) name,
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
    const TLanguageStore& store = gLanguageStore();
    if (const TLangDictionary* dictionary = store.ActiveDictionary())
        if (auto translated = dictionary->Find(QString::fromUtf8(text.sName)))
            return *translated;
    // The program's own messages are not in the file; Chinese has them built in.
    if (store.iActiveLocale() == 2052)
        return QString::fromUtf8(text.sChinese);
    return QString::fromUtf8(text.sEnglish);
}
