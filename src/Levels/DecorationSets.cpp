/*
 * Maps a decoration set's name and a tile number to a model name, using lists read from text
 * files. Loading puts each file's lines into one table shared by the program, and
 * getDecorationModelName looks names up there, filling the table first if it is still empty. A
 * shared mutex lets lookups run side by side while a load replaces a set alone. Missing files and
 * failed lookups are logged once each, through keys kept beside the table.
 */
#include "Levels/DecorationSets.h"
#include "Levels/PrintableName.h"

#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/BinaryFile.h"
#include "Foundation/TextFileReader.h"

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace {

// lock guards sets; loggedLock guards the two collections of logged keys. The functions here never
// hold both at once, so the two have no order to keep.
struct DecorationSetTable
{
    std::shared_mutex lock;
    std::map<std::string, std::vector<std::string>> sets;
    std::mutex loggedLock;
    std::set<std::pair<std::string, int32_t>> loggedLookups;
    std::set<std::string> loggedFiles;
};

// Built on first use, which C++ makes safe between threads, so a loading thread may be the first
// to arrive.
DecorationSetTable& table()
{
    static DecorationSetTable instance;
    return instance;
}

// Whether this set and index, or this set's file, was not logged yet; marks it logged.
bool firstReport(const std::string& setName, int32_t tileIndex)
{
    DecorationSetTable& t = table();
    const std::lock_guard<std::mutex> guard(t.loggedLock);
    return t.loggedLookups.insert({setName, tileIndex}).second;
}

// Keyed by the set alone, so loading a missing file again stays quiet.
bool firstFileReport(const std::string& setName)
{
    DecorationSetTable& t = table();
    const std::lock_guard<std::mutex> guard(t.loggedLock);
    return t.loggedFiles.insert(setName).second;
}

std::vector<std::string> readSetFile(const std::string& setName)
{
    const std::string path = getDecorationSetPath(setName);
    if (!BinaryFile::exists(path, std::string())) {
        if (firstFileReport(setName)) {
            Log::write("The decoration set file " + path + " is missing: the set \"" + setName +
                       "\" stays empty");
        }
        // The caller stores this empty list under the set's name, so the set counts as loaded and
        // its file is not looked for at each lookup.
        return {};
    }
    TextFileReader reader(path);
    return readDecorationSetLines(reader);
}

} // namespace

std::vector<std::string> readDecorationSetLines(TextFileReader& reader)
{
    std::vector<std::string> names;
    // A line's place is its tile number, so blank lines inside the text must stay: the lines a,
    // blank, b make b number 3. Only the empty read after a final line feed is dropped.
    while (!reader.isEof()) {
        std::string line = reader.readLine();
        // The read that reaches the end hands out the last line when it has no line feed, else nothing.
        if (!reader.isEof() || !line.empty()) {
            names.push_back(std::move(line));
        }
    }
    return names;
}

// Holds the addresses of the constants, not copies; the names themselves are read when
// loadDecorationSets follows the pointers.
const std::array<const std::string*, 50>& getBackgroundTilesetNames()
{
    static const std::array<const std::string*, 50> names = {
        &LEVEL_TILESET_BACKGROUND_1,  &LEVEL_TILESET_BACKGROUND_2,  &LEVEL_TILESET_BACKGROUND_3,
        &LEVEL_TILESET_BACKGROUND_4,  &LEVEL_TILESET_BACKGROUND_5,  &LEVEL_TILESET_BACKGROUND_6,
        &LEVEL_TILESET_BACKGROUND_7,  &LEVEL_TILESET_BACKGROUND_8,  &LEVEL_TILESET_BACKGROUND_9,
        &LEVEL_TILESET_BACKGROUND_10, &LEVEL_TILESET_BACKGROUND_11, &LEVEL_TILESET_BACKGROUND_12,
        &LEVEL_TILESET_BACKGROUND_13, &LEVEL_TILESET_BACKGROUND_14, &LEVEL_TILESET_BACKGROUND_15,
        &LEVEL_TILESET_BACKGROUND_16, &LEVEL_TILESET_BACKGROUND_17, &LEVEL_TILESET_BACKGROUND_18,
        &LEVEL_TILESET_BACKGROUND_19, &LEVEL_TILESET_BACKGROUND_20, &LEVEL_TILESET_BACKGROUND_21,
        &LEVEL_TILESET_BACKGROUND_22, &LEVEL_TILESET_BACKGROUND_23, &LEVEL_TILESET_BACKGROUND_24,
        &LEVEL_TILESET_BACKGROUND_25, &LEVEL_TILESET_BACKGROUND_26, &LEVEL_TILESET_BACKGROUND_27,
        &LEVEL_TILESET_BACKGROUND_28, &LEVEL_TILESET_BACKGROUND_29, &LEVEL_TILESET_BACKGROUND_30,
        &LEVEL_TILESET_BACKGROUND_31, &LEVEL_TILESET_BACKGROUND_32, &LEVEL_TILESET_BACKGROUND_33,
        &LEVEL_TILESET_BACKGROUND_34, &LEVEL_TILESET_BACKGROUND_35, &LEVEL_TILESET_BACKGROUND_36,
        &LEVEL_TILESET_BACKGROUND_37, &LEVEL_TILESET_BACKGROUND_38, &LEVEL_TILESET_BACKGROUND_39,
        &LEVEL_TILESET_BACKGROUND_40, &LEVEL_TILESET_BACKGROUND_41, &LEVEL_TILESET_BACKGROUND_42,
        &LEVEL_TILESET_BACKGROUND_43, &LEVEL_TILESET_BACKGROUND_44, &LEVEL_TILESET_BACKGROUND_45,
        &LEVEL_TILESET_BACKGROUND_46, &LEVEL_TILESET_BACKGROUND_47, &LEVEL_TILESET_BACKGROUND_48,
        &LEVEL_TILESET_BACKGROUND_49, &LEVEL_TILESET_BACKGROUND_50,
    };
    return names;
}

void loadDecorationSets()
{
    for (const std::string* setName : getBackgroundTilesetNames()) {
        loadDecorationSet(*setName);
    }
    loadDecorationSet(LEVEL_TILESET_MACHINES);
}

void loadDecorationSet(const std::string& setName)
{
    // The file is read before the lock is taken, so lookups do not wait for the disk; the lock
    // covers only the exchange of the list.
    std::vector<std::string> names = readSetFile(setName);
    DecorationSetTable& t = table();
    const std::unique_lock<std::shared_mutex> guard(t.lock);
    t.sets[setName] = std::move(names);
}

std::string getDecorationModelName(const std::string& setName, int32_t tileIndex)
{
    DecorationSetTable& t = table();
    bool empty = false;
    {
        // The shared lock must end with this block: loadDecorationSet takes the same mutex
        // exclusively, and a thread still holding it shared would block itself.
        const std::shared_lock<std::shared_mutex> guard(t.lock);
        empty = t.sets.empty();
    }
    if (empty) {
        // Only reached when no one filled the table before the first chunk load; the file reads then
        // run on a loading thread, but one at a time.
        static std::mutex fillLock;
        const std::lock_guard<std::mutex> fill(fillLock);
        // A thread that waited for fillLock looks again, because the one before it may have filled
        // the table meanwhile.
        bool stillEmpty = false;
        {
            const std::shared_lock<std::shared_mutex> check(t.lock);
            stillEmpty = t.sets.empty();
        }
        if (stillEmpty) {
            loadDecorationSets();
        }
    }
    {
        const std::shared_lock<std::shared_mutex> guard(t.lock);
        const auto found = t.sets.find(setName);
        // Numbers start at 1, and the lower bound is tested before the cast to an unsigned type.
        // With three names, 3 returns element 2, while 0 and 4 fall through to the log.
        if (found != t.sets.end() && tileIndex >= 1 && size_t(tileIndex) <= found->second.size()) {
            // The name is copied while the lock is held, so a later reload cannot change what the
            // caller got.
            return found->second[size_t(tileIndex - 1)];
        }
    }
    if (firstReport(setName, tileIndex)) {
        Log::write("The decoration set \"" + printableName(setName) + "\" holds no model " +
                   std::to_string(tileIndex) + ": the object is left out");
    }
    return std::string();
}
