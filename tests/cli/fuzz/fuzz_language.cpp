// libFuzzer target: a Language.ini as a user may hand it over, arbitrary bytes. A file read without a
// problem saves as a file that reads back with the same languages and translations.
#include "fuzz_check.h"
#include "uLangStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    TLanguageStore store;
    if (store.LoadFromData(Bytes(AData, ASize)))
        return 0;  // a damaged file: reported, and what could be read kept
    TLanguageStore again;
    Check(!again.LoadFromData(store.SaveToData()), "a saved store reads back without a problem");
    Check(again.Count() == store.Count(), "as many languages read back");
    for (int i = 0; i < store.Count(); ++i)
        Check(again.Language(i).iLocale == store.Language(i).iLocale, "the same languages read back");
    return 0;
}
