/*
 * Checks the mapping from Steam's language words to the game's two-letter codes, with the fallback
 * for words that have none.
 */
#include "Foundation/SteamLanguage.h"

#include <gtest/gtest.h>

namespace {

TEST(SteamLanguage, EveryWordGivesItsCodeAndOthersTheDefault)
{
    struct Case
    {
        const char* word;
        const char* code;
    };
    // Both Chinese words share one code. The fallback "xx" equals none of the expected codes, so a
    // default can't pass for a match.
    const Case cases[] = {
        {"brazilian", "br"},
        {"schinese", "ch"},
        {"tchinese", "ch"},
        {"german", "de"},
        {"english", "en"},
        {"spanish", "es"},
        {"finnish", "fi"},
        {"french", "fr"},
        {"italian", "it"},
        {"japanese", "ja"},
        {"dutch", "nl"},
        {"polish", "pl"},
        {"portuguese", "po"},
        {"russian", "ru"},
        {"swedish", "sw"},
        {"turkish", "tu"},
        // Words the game has no table for keep the default; matching is exact.
        {"klingon", "xx"},
        {"korean", "xx"},
        {"", "xx"},
        {"German", "xx"},
        {"german ", "xx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(getLanguageCodeForSteamLanguage(c.word, "xx"), c.code);
    }
}

} // namespace
