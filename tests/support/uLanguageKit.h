#pragma once
// Tests in either built-in language: the program's translation store with its built-in Chinese content,
// active or not, as a first start of the program leaves it.
#include "uLangStore.h"
#include "uResText.h"

// Chinese for every text, or back to the built-in English.
inline void UseChineseTexts(bool AbChinese)
{
    TLanguageStore& store = gLanguageStore();
    store.LoadBuiltIn();
    store.setiActive(AbChinese ? 0 : -1);
}
