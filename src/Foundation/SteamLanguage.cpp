/*
 * Maps a Steam language word to a game language code by a linear search of a constant table,
 * falling back to the code the caller supplies.
 */
#include "Foundation/SteamLanguage.h"

#include <string_view>

namespace {

struct SteamLanguage
{
    std::string_view word;
    const char* code;
};

// Searched in this order; the first word that matches gives the code.
constexpr SteamLanguage kSteamLanguages[] = {
    {"brazilian", "br"},  {"schinese", "ch"}, {"tchinese", "ch"}, {"german", "de"},
    {"english", "en"},    {"spanish", "es"},  {"finnish", "fi"},  {"french", "fr"},
    {"italian", "it"},    {"japanese", "ja"}, {"dutch", "nl"},    {"polish", "pl"},
    {"portuguese", "po"}, {"russian", "ru"},  {"swedish", "sw"},  {"turkish", "tu"},
};

} // namespace

std::string getLanguageCodeForSteamLanguage(const std::string& steamLanguage, const std::string& defaultCode)
{
    for (const SteamLanguage& language : kSteamLanguages) {
        // The comparison is exact, so "German" with a capital, or an empty word, matches nothing
        // and ends in defaultCode.
        if (steamLanguage == language.word) {
            return language.code;
        }
    }
    return defaultCode;
}
