#include "Foundation/Localization.h"

#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/FileContent.h"
#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/StringUtils.h"

#include "base/PPrint.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace {

std::map<std::string, std::wstring>& table()
{
    static std::map<std::string, std::wstring> entries;
    return entries;
}

std::string& currentLanguage()
{
    static std::string language;
    return language;
}

// The keys without text already logged.
std::set<std::string>& reportedKeys()
{
    static std::set<std::string> keys;
    return keys;
}

// Lines ended by a carriage return and line feed pair, decoded, with "/n" made a line break.
std::vector<std::wstring> splitLines(std::string_view bytes)
{
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        // Editors that add a mark would otherwise glue it to the first key.
        bytes.remove_prefix(kByteOrderMark.size());
    }
    std::vector<std::wstring> lines;
    size_t start = 0;
    for (size_t end = bytes.find("\r\n"); end != std::string_view::npos; end = bytes.find("\r\n", start)) {
        lines.push_back(replaceAll(fromUtf8(std::string(bytes.substr(start, end - start))), L"/n", L"\n"));
        start = end + 2;
    }
    return lines;
}

// Files one "key = text" line unless its key has one; false for a line that is none.
bool addEntry(const std::wstring& line, bool& added)
{
    added = false;
    const size_t equals = line.find(L'=');
    if (equals == std::wstring::npos || equals == 0) {
        return false;
    }
    const std::string key = toNarrowString(line.substr(0, equals - 1));
    const std::wstring text = line.substr(std::min(equals + 2, line.size()));
    // A lookup made before the load left its key with an empty text, which is no definition: the
    // table's text takes its place, or the key would show instead of its text for the whole run.
    const auto [entry, inserted] = table().emplace(key, text);
    added = inserted;
    if (!inserted && entry->second.empty()) {
        entry->second = text;
        added = !text.empty();
    }
    return true;
}

// Adds the entries of the language's table, counting those it added; false when there is no table
// (or an empty one). A table longer than kMaxLocalizationBytes, one with bytes but no entry, and one
// with lines that are no entries are named in the log.
bool addTable(const std::string& language, size_t& added)
{
    added = 0;
    std::vector<uint8_t> content;
    const std::string path = getLocalizationPath(language + "Localization");
    if (!readFileContent(path, getRootDirectory(), content, kMaxLocalizationBytes) || content.size() <= 1) {
        return false;
    }
    // The zero byte that ends the content is no part of the file.
    const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size() - 1);
    size_t entries = 0;
    size_t unread = 0;
    for (const std::wstring& line : splitLines(bytes)) {
        if (line.empty()) {
            continue;
        }
        bool isNew = false;
        (addEntry(line, isNew) ? entries : unread) += 1;
        added += isNew ? 1 : 0;
    }
    // Text after the last line end is no entry either: a table cut short ends so.
    if (!bytes.ends_with("\r\n")) {
        ++unread;
    }
    // A table that holds bytes but no entry, or lines that are none, is damaged: the texts it lacks show
    // in English (or their keys, for the English table), and the log says why.
    if (entries == 0 || unread != 0) {
        const char* shown =
            language == kFallbackLanguage ? "; every text shows its key" : "; every text shows in English";
        Ruviv::printf("localisation: %s is damaged: %zu entries read, %zu lines that are none%s\n", path.c_str(),
                      entries, unread, entries == 0 ? shown : "");
    }
    return true;
}

} // namespace

void loadLocalization(const std::string& language)
{
    currentLanguage() = language;
    size_t added = 0;
    const bool found = addTable(language, added);
    if (language == kFallbackLanguage) {
        if (!found) {
            Log::write("Localization: the English table " + getLocalizationPath(language + "Localization") +
                       " is missing or empty; every text shows its key");
        }
        return;
    }
    if (!found) {
        Log::write("Localization: no table for the language \"" + language + "\"; the English one stands in");
    }
    // A text the language's table lacks is shown in English: the first definition of a key wins.
    const bool fallback = addTable(kFallbackLanguage, added);
    if (!fallback) {
        Log::write("Localization: the English table " + getLocalizationPath(std::string(kFallbackLanguage) +
                                                                             "Localization") +
                   " is missing or empty; texts it would give show their keys");
    }
    if (fallback && found && added > 0) {
        Log::write("Localization: " + std::to_string(added) + " texts are missing from the table of \"" +
                   language + "\"; they show in English");
    }
}

void clearLocalization()
{
    table().clear();
    reportedKeys().clear();
    currentLanguage().clear();
}

const std::string& getCurrentLanguage()
{
    return currentLanguage();
}

std::wstring localize(const std::string& key)
{
    std::wstring result = table()[key];
    if (result.empty()) {
        // Said once per key, so a text looked up every frame does not flood the log.
        if (reportedKeys().insert(key).second) {
            Log::write("localization: no text for the key \"" + key + "\"");
        }
        result = toWideString(key);
    }
    if (key == "%REVISION%") {
        result = DEBUGGING_SHOW_REVISION_NUMBER ? L"Rev. " + intToWideString(kBuildRevision) : std::wstring();
    }
    return result;
}
