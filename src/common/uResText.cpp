#include "uResText.h"

namespace {
TResTextTranslator& Translator()
{
    static TResTextTranslator translator;
    return translator;
}
} // namespace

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

void SetResTextTranslator(TResTextTranslator translator) { Translator() = std::move(translator); }

QString LoadResText(const TResText& text)
{
    if (Translator())
        if (auto translated = Translator()(QString::fromUtf8(text.sName)))
            return *translated;
    return QString::fromUtf8(text.sEnglish);
}
