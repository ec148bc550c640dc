#pragma once

#include <string>

// The game's language code ("br", "ch", "de", "en", ...) for a Steam language word ("brazilian",
// "schinese", "german", "english", ...); defaultCode for a word the game has no translation for.
// Any thread.
std::string getLanguageCodeForSteamLanguage(const std::string& steamLanguage, const std::string& defaultCode);
