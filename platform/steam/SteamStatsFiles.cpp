#include "steam/SteamStatsFiles.h"

#include "xml/TinyXmlText.h"
#include "xml/XMLNesting.h"

#include <tinyxml.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Whether text is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool isUtf8(std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[at]);
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > text.size()) {
            return false;
        }
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            unsigned char next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

template <class Number>
bool parseNumber(std::string_view text, Number& value)
{
    if (text.empty() || text.size() > 20) {
        return false;
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Calls take(line) for each line of text while it answers true; false when a line was refused or the
// last one lacks its line end.
template <class Take>
bool forEachLine(std::string_view text, Take take)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos || !take(text.substr(0, end))) {
            return false;
        }
        text.remove_prefix(end + 1);
    }
    return true;
}

std::string childText(const TiXmlElement& element, const char* name)
{
    const TiXmlElement* child = element.FirstChildElement(name);
    const char* text = child != nullptr ? child->GetText() : nullptr;
    return text != nullptr ? text : "";
}

} // namespace

namespace Platform {

bool isSteamStatsName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxSteamStatsName && isUtf8(name) &&
           std::none_of(name.begin(), name.end(), [](char c) {
               return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
           });
}

bool readSteamAchievementNames(std::string_view text, std::vector<std::string>& names)
{
    return forEachLine(text, [&](std::string_view line) {
        if (!isSteamStatsName(line)) {
            return false;
        }
        if (std::find(names.begin(), names.end(), line) == names.end()) {
            names.emplace_back(line);
        }
        return true;
    });
}

std::string writeSteamAchievementNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += name + "\n";
    }
    return text;
}

bool readSteamBoardRows(std::string_view text, std::vector<SteamBoardRow>& rows)
{
    return forEachLine(text, [&](std::string_view line) {
        std::string_view fields[4];
        for (int i = 0; i < 3; ++i) {
            size_t tab = line.find('\t');
            if (tab == std::string_view::npos) {
                return false;
            }
            fields[i] = line.substr(0, tab);
            line.remove_prefix(tab + 1);
        }
        fields[3] = line;
        SteamBoardRow row;
        if (!parseNumber(fields[0], row.user) || !parseNumber(fields[1], row.score) ||
            !isSteamStatsName(fields[2]) || !parseNumber(fields[3], row.attachment)) {
            return false;
        }
        auto same = [&](const SteamBoardRow& other) { return other.user == row.user; };
        if (row.user == 0 || std::any_of(rows.begin(), rows.end(), same)) {
            return false;
        }
        row.name = fields[2];
        rows.push_back(std::move(row));
        return true;
    });
}

std::string writeSteamBoardRows(const std::vector<SteamBoardRow>& rows)
{
    std::string text;
    for (const SteamBoardRow& row : rows) {
        text += std::to_string(row.user) + "\t" + std::to_string(row.score) + "\t" + row.name + "\t" +
                std::to_string(row.attachment) + "\n";
    }
    return text;
}

bool readSteamStatsDefinitions(std::string_view xml, SteamStatsDefinitions& definitions)
{
    // The definitions nest three levels; a deeper document would only spend the parser's stack.
    constexpr int kMaxNesting = 16;
    const std::string text = Platform::makeTinyXmlText(xml);
    if (measureXmlNesting(text.c_str(), kMaxNesting) > kMaxNesting) {
        return false;
    }
    TiXmlDocument document;
    document.Parse(text.c_str());
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || root == nullptr || std::strcmp(root->Value(), "SteamStats") != 0) {
        return false;
    }
    for (const TiXmlElement* element = root->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        std::string name = childText(*element, "Name");
        bool isBoardName = std::all_of(name.begin(), name.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        });
        if (!isSteamStatsName(name) || !isBoardName) {
            return false;
        }
        if (std::strcmp(element->Value(), "Achievement") == 0) {
            definitions.achievements.push_back(name);
            continue;
        }
        if (std::strcmp(element->Value(), "Leaderboard") != 0) {
            return false;
        }
        SteamBoardDefinition board{name, 0, 0};
        std::string sort = childText(*element, "Sort");
        std::string display = childText(*element, "Display");
        board.sort = sort == "ascending" ? 1 : sort == "descending" ? 2 : 0;
        board.display = display == "numeric" ? 1 : display == "seconds" ? 2 : display == "milliseconds" ? 3 : 0;
        if (board.sort == 0 || board.display == 0) {
            return false;
        }
        definitions.boards.push_back(std::move(board));
    }
    return true;
}

} // namespace Platform
