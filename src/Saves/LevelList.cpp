/*
 * Reads the master list into a normal and a secret list and, for each level, the chunk names in
 * its own file. Positions in these two lists are the basis of everything else: codes and overall
 * numbers are computed from them on demand, not stored. Queries by name search the lists from the
 * front, while queries by code or number work out a kind and index and leave the range check to
 * getLevelName.
 */
#include "Saves/LevelList.h"

#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"
#include "Foundation/TextFileReader.h"

#include <algorithm>

namespace {

// Level and chunk lines end in a four-character extension (".txt", ".tmx"); shorter lines are used whole.
constexpr size_t kExtensionLength = 4;
// Shared by getLevelCode and getLevelNameFromCode, which must split and join positions in the same
// way.
constexpr int32_t kLevelsPerWorld = 3;

// Cuts by length without looking at the characters: "w1_1.txt" gives "w1_1", and a line of exactly
// four characters gives an empty text.
std::string withoutExtension(const std::string& line)
{
    return line.size() < kExtensionLength ? line : line.substr(0, line.size() - kExtensionLength);
}

bool startsWith(const std::string& line, const char* prefix)
{
    // Searching backwards from position 0 can match only at the start, so the rest of the line is
    // not scanned.
    return line.rfind(prefix, 0) == 0;
}

// A level name becomes a file name in the levels folder: a bare name of letters, digits, "_", ".", "-"
// and blanks, without "..", so a list line cannot name a file elsewhere.
bool isBareFileName(const std::string& name)
{
    if (name.empty() || name.find("..") != std::string::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '-' || c == ' ';
    });
}

// Gives the first match, so of duplicate names only the earliest position is found.
int32_t indexIn(const std::vector<std::string>& list, const std::string& name)
{
    auto found = std::find(list.begin(), list.end(), name);
    return found == list.end() ? -1 : static_cast<int32_t>(found - list.begin());
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

LevelList::LevelList() : LevelList(LEVEL_MASTER_LIST) {}

LevelList::LevelList(const std::string& masterListName)
{
    load(masterListName);
}

void LevelList::reload()
{
    // load appends to the lists, so without clearing them every level would be listed twice.
    normalLevels.clear();
    secretLevels.clear();
    chunkLists.clear();
    load(LEVEL_MASTER_LIST);
}

// Walks the file once with a section state that only moves forward, from before the headings to
// normal to secret. The heading lines switch the state and are not stored as levels.
void LevelList::load(const std::string& masterListName)
{
    enum class Section { Before, Normal, Secret };
    Section section = Section::Before;
    TextFileReader reader(getLevelTextPath(masterListName));
    while (!reader.isEof()) {
        std::string line = reader.readLine();
        if (section == Section::Before) {
            if (startsWith(line, "Normal:")) {
                section = Section::Normal;
            }
        } else if (section == Section::Normal && startsWith(line, "Secret:")) {
            section = Section::Secret;
        } else if (!line.empty()) {
            // An empty line (the one after a final line break among them) would be a level without a
            // name that shifts every later number.
            readLevelFile(line);
            (section == Section::Normal ? normalLevels : secretLevels).push_back(line);
        }
    }
}

// Called by load for each listed level. A name that is refused, or a file without lines, still
// gets an entry with no chunks, and load lists the level either way.
void LevelList::readLevelFile(const std::string& levelName)
{
    std::vector<std::string> chunks;
    if (isBareFileName(levelName)) {
        TextFileReader reader(getLevelTextPath(withoutExtension(levelName)));
        while (!reader.isEof()) {
            std::string line = reader.readLine();
            if (!line.empty()) {
                chunks.push_back(withoutExtension(line));
            }
        }
    } else {
        Log::write("level list: the level name \"" + levelName +
                   "\" is no bare file name; its file is not read");
    }
    // Keyed by the full name with its extension, as the lists hold it. Reading the same name again
    // replaces its chunks.
    chunkLists[levelName] = std::move(chunks);
}

const std::vector<std::string>& LevelList::getList(int32_t kind) const
{
    return kind == kSecret ? secretLevels : normalLevels;
}

int32_t LevelList::getLevelCount(int32_t kind) const
{
    return static_cast<int32_t>(getList(kind).size());
}

std::string LevelList::getLevelName(int32_t kind, int32_t index) const
{
    const std::vector<std::string>& list = getList(kind);
    return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)]
                                                                   : std::string();
}

bool LevelList::hasLevel(const std::string& name) const
{
    return indexIn(normalLevels, name) >= 0 || indexIn(secretLevels, name) >= 0;
}

// The normal list is searched first, so a name in both lists counts as normal. Use hasLevel to
// tell a secret level from an unknown one.
int32_t LevelList::getLevelKind(const std::string& name) const
{
    return indexIn(normalLevels, name) >= 0 ? kNormal : kSecret;
}

int32_t LevelList::getLevelIndex(const std::string& name) const
{
    // An unknown name is looked up in the secret list, where it is not found either, which gives
    // -1.
    return indexIn(getList(getLevelKind(name)), name);
}

std::string LevelList::getLevelCode(int32_t kind, int32_t index) const
{
    if ((kind != kNormal && kind != kSecret) || index < 0 || index >= getLevelCount(kind)) {
        return std::string();
    }
    if (kind == kSecret) {
        return "s" + std::to_string(index + 1);
    }
    // Index 4 gives world 4 / 3 + 1 = 2 and level 4 % 3 + 1 = 2, so "22".
    return std::to_string(index / kLevelsPerWorld + 1) + std::to_string(index % kLevelsPerWorld + 1);
}

std::string LevelList::getLevelNameFromCode(const std::string& code) const
{
    if (code.empty()) {
        return std::string();
    }
    if (code[0] == 's') {
        std::string number = code.substr(1);
        // The first character must be a digit before the number is converted. "s2" asks for index
        // 1; "s0" asks for index -1, which getLevelName answers with an empty text.
        return number.empty() || !isDigit(number[0]) ? std::string()
                                                     : getLevelName(kSecret, stringToInt(number) - 1);
    }
    // Only the world digit and the level digit are read, so codes name the first 27 normal levels.
    if (code.size() < 2 || !isDigit(code[0]) || code[1] < '1' || code[1] > '0' + kLevelsPerWorld) {
        return std::string();
    }
    int32_t world = code[0] - '0';
    int32_t level = code[1] - '0';
    // "23" gives (2 - 1) * 3 + 2 = index 5. World 0 is turned away here, and a position past the
    // end of the list by getLevelName.
    return world < 1 ? std::string() : getLevelName(kNormal, (world - 1) * kLevelsPerWorld + (level - 1));
}

int32_t LevelList::getLevelNumber(int32_t kind, int32_t index) const
{
    if ((kind != kNormal && kind != kSecret) || index < 0 || index >= getLevelCount(kind)) {
        return 0;
    }
    // With 12 normal levels the first secret level is number 13, so secret numbers shift whenever
    // the normal list changes length.
    return kind == kNormal ? index + 1 : getLevelCount(kNormal) + index + 1;
}

// The inverse of getLevelNumber: with 12 normal levels, 12 gives normal index 11 and 13 gives
// secret index 0. There is no upper check, so a number that is too high yields an index past the
// secret list.
void LevelList::splitLevelNumber(int32_t number, int32_t& kind, int32_t& index) const
{
    int32_t normalCount = getLevelCount(kNormal);
    if (number > normalCount) {
        kind = kSecret;
        index = number - 1 - normalCount;
    } else {
        kind = kNormal;
        index = number > 0 ? number - 1 : -1;
    }
}

int32_t LevelList::getLevelNumberFromCode(const std::string& code) const
{
    std::string name = getLevelNameFromCode(code);
    if (name.empty()) {
        return 0;
    }
    int32_t kind = getLevelKind(name);
    return getLevelNumber(kind, indexIn(getList(kind), name));
}

std::vector<std::string> LevelList::getLevelChunks(const std::string& name)
{
    // Looking up an unread name inserts it into the map, so this query can modify the catalogue
    // and cannot be const.
    return chunkLists[name];
}
