/*
 * Turns level entries into a row of chunk slots, loads them and joins the loaded chunks to the map
 * from left to right. loadLevel() and loadSavedLevel() rebuild the row and start the first loads.
 * From then on Level::update() drives the rest each frame: updateSlots() advances the loads and
 * records a failure, integrateLoadedChunks() places what is ready, and in frames where nothing was
 * placed scheduleChunks() requests the next chunk and drops the oldest. Online, a chunk is
 * announced to the peer and placed only once its index is confirmed. Slot indices tie all of this
 * together, so new slots go to the end.
 */
#include "Levels/Level.h"

#include "Levels/ChunkSlot.h"
#include "Levels/DecorationSets.h"
#include "Levels/LevelChunk.h"

#include "Server/Server.h"

#include "Networking/LevelFlowMessages.h"
#include "Networking/NetworkManager.h"

#include "Application/LevelGameQueries.h"
#include "Application/SoundManager.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/ContentManifest.h"

#include "Foundation/CheatDetector.h"
#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/TextFileReader.h"

#include <algorithm>
#include <iterator>
#include <strings.h>

namespace {

// The entry less its last four characters (the whole entry when it is shorter).
std::string withoutSuffix(const std::string& entry)
{
    return entry.size() >= 4 ? entry.substr(0, entry.size() - 4) : entry;
}

bool endsWithIgnoringCase(const std::string& text, const char* suffix)
{
    const size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && strncasecmp(text.c_str() + text.size() - n, suffix, n) == 0;
}

bool contains(const std::vector<int32_t>& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isOnline()
{
    return NetworkManager::getInstance().getMode() == 1;
}

} // namespace

// The ending decides what an entry means, in upper or lower case. A "txt" entry names a list file
// with one chunk per line, a "tmx" entry is a single chunk, and anything else is taken whole as a
// chunk name. Four characters are cut although three are compared, which takes the dot too:
// "a.tmx" gives "a". Lines of a list file lose their last four characters whatever these are, and
// empty lines are skipped.
std::vector<std::string> Level::expandLevelName(const std::string& entry)
{
    if (endsWithIgnoringCase(entry, "txt")) {
        const std::string name = withoutSuffix(entry);
        // Entries also come from save files: only a relative content name becomes a path.
        if (!isSafeContentName(name)) {
            Log::write("level: the level file name \"" + entry + "\" is unusable; no chunks listed");
            return {};
        }
        const std::string path = getLevelTextPath(name);
        static_cast<void>(CheatDetector::getInstance().checkFile(path));
        std::vector<std::string> chunkNames;
        TextFileReader reader(path);
        while (!reader.isEof()) {
            const std::string line = reader.readLine();
            if (!line.empty()) {
                chunkNames.push_back(withoutSuffix(line));
            }
        }
        return chunkNames;
    }
    if (endsWithIgnoringCase(entry, "tmx")) {
        return {withoutSuffix(entry)};
    }
    return {entry};
}

void Level::setChunkList(std::vector<std::string> entries)
{
    // The decoration table is filled once, here on the main thread, before any chunk of any level
    // starts loading; the loading threads only read it.
    static const bool decorationSetsLoaded = (loadDecorationSets(), true);
    (void)decorationSetsLoaded;
    clear();
    if (Camera* camera = getClientServices().getCamera()) {
        camera->reset();
    }
    if (SoundManager* sound = getSoundManager()) {
        sound->stopAllMusic();
    }
    for (const std::string& entry : entries) {
        appendSlots(expandLevelName(entry), entry);
    }
}

// Every chunk carries the entry it came from, which requestNextChunk() later uses to find the
// level that follows.
void Level::appendSlots(const std::vector<std::string>& chunkNames, const std::string& entry)
{
    for (const std::string& chunkName : chunkNames) {
        slots.push_back(std::make_unique<ChunkSlot>(chunkName, entry, this, read));
    }
}

void Level::appendLevel(const std::string& entry)
{
    // The chunk list known to the save services comes first; the entry is expanded only when they
    // have none.
    std::vector<std::string> chunkNames = saveServices().getLevelChunks(entry);
    if (chunkNames.empty()) {
        chunkNames = expandLevelName(entry);
    }
    appendSlots(chunkNames, entry);
}

bool Level::loadLevel(const std::string& entry, bool skipLimbo, bool loadSecond)
{
    std::vector<std::string> entries;
    // Limbo goes in front, so slot 0 is then its first chunk and the level's own chunks follow
    // after it.
    if (!skipLimbo && !DEBUGGING_DISABLE_LIMBO) {
        entries.push_back(LEVEL_LIMBO);
    }
    entries.push_back(entry);
    setChunkList(std::move(entries));
    startChunkIndex = 0;
    startColumn = 0;
    if (slots.empty()) {
        Log::write("level: \"" + entry + "\" lists no chunk; nothing to load");
        return false;
    }
    startLoadingRange(0, loadSecond ? 1 : 0);
    return true;
}

bool Level::loadSavedLevel(const std::vector<std::string>& entries, int32_t column, int32_t firstIndex,
                           int32_t lastIndex)
{
    startChunkIndex = firstIndex;
    startColumn = column;
    setChunkList(entries);
    // Checked only now because the number of slots is known once the entries are expanded. A last
    // index past the end is accepted and cut by startLoadingRange(): with 5 slots, the range 3 to
    // 9 loads slots 3 and 4. On failure the slots stay listed but none has been told to load.
    if (firstIndex < 0 || firstIndex > lastIndex || size_t(firstIndex) >= slots.size()) {
        Log::write("level: the saved chunk range " + std::to_string(firstIndex) + " to " +
                   std::to_string(lastIndex) + " does not lie within the " + std::to_string(slots.size()) +
                   " chunks of the saved level");
        return false;
    }
    startLoadingRange(firstIndex, lastIndex);
    return true;
}

void Level::startLoadingRange(int32_t first, int32_t last)
{
    // With no slots the end is -1 and the loop does not run.
    const int32_t end = std::min<int64_t>(last, int64_t(slots.size()) - 1);
    for (int32_t i = std::max(first, 0); i <= end; ++i) {
        slots[size_t(i)]->startLoading();
    }
}

bool Level::isLoading() const
{
    return std::any_of(slots.begin(), slots.end(),
                       [](const auto& slot) { return slot->getState() == kChunkLoading; });
}

bool Level::isReadingChunks() const
{
    return std::any_of(slots.begin(), slots.end(), [](const auto& slot) { return slot->isReading(); });
}

void Level::updateSlots(float dt)
{
    for (const auto& slot : slots) {
        slot->update(dt);
    }
    // The start chunk must have cells even if it reports no load error; the other chunks fail the
    // level only through a load error. The first failure found is kept, since both checks are
    // skipped once loadFailed is set.
    const ChunkSlot* start = slotAt(startChunkIndex);
    if (!loadFailed && start != nullptr && start->getState() == kChunkLoaded) {
        const Vector2i& size = start->getChunk()->getSize();
        if (size.x == 0 || size.y == 0) {
            Log::write("level: the start chunk \"" + start->getChunkName() +
                       "\" has no cells; the level cannot run");
            loadFailed = true;
            loadFailure = start->getChunk()->getLoadError().empty()
                              ? "the chunk " + start->getChunkName() + " has no cells"
                              : start->getChunk()->getLoadError();
        }
    }
    // A chunk whose map or companion file failed is never played as an empty or floorless stretch.
    for (const auto& slot : slots) {
        if (loadFailed) {
            break;
        }
        if (slot->getState() == kChunkLoaded && slot->getChunk() != nullptr &&
            !slot->getChunk()->getLoadError().empty()) {
            Log::write("level: the chunk \"" + slot->getChunkName() +
                       "\" failed to load; the level cannot run");
            loadFailed = true;
            loadFailure = slot->getChunk()->getLoadError();
        }
    }
}

// Called each frame for a loaded slot while online. A new announcement restarts the timer. If it
// runs out while an announced chunk is still unconfirmed, the list is emptied, so the following
// calls queue a message for each loaded chunk again.
void Level::announceLoadedChunk(int32_t index, float dt)
{
    if (!contains(announcedChunks, index)) {
        auto message = std::make_unique<ChunkLoadedMessage>();
        message->chunk = index;
        Server::getInstance().queueMessage(std::move(message));
        announcedChunks.push_back(index);
        announceTimer = GAME_CHUNK_LOADING_TIMEOUT;
    }
    const bool unconfirmed =
        std::any_of(announcedChunks.begin(), announcedChunks.end(),
                    [this](int32_t announced) { return !contains(confirmedChunks, announced); });
    if (unconfirmed) {
        announceTimer -= dt;
        if (announceTimer < 0.0f) {
            // Every loaded chunk is announced again.
            announcedChunks.clear();
        }
    }
}

bool Level::isReady(int32_t index, bool force) const
{
    return force || !isOnline() || contains(confirmedChunks, index);
}

// Returns whether a chunk was placed, which makes update() leave scheduling to a later frame. With
// force, chunks are placed without waiting for the peer's confirmation, but still in order.
bool Level::integrateLoadedChunks(float dt, bool force)
{
    bool integrated = false;
    const bool online = isOnline();
    for (auto wait = repeatAnswerWaits.begin(); wait != repeatAnswerWaits.end();) {
        wait->second -= dt;
        wait = wait->second <= 0.0f ? repeatAnswerWaits.erase(wait) : std::next(wait);
    }
    for (size_t i = 0; i < slots.size(); ++i) {
        const int32_t index = int32_t(i);
        const ChunkSlot& slot = *slots[i];
        if (online && slot.getState() == kChunkLoaded) {
            announceLoadedChunk(index, dt);
        }
        if (slot.getState() != kChunkLoaded || slot.isIntegrated() || !isReady(index, force)) {
            continue;
        }
        // Chunks join from left to right: each waits for its predecessor.
        if (index != startChunkIndex && (i == 0 || !slots[i - 1]->isIntegrated())) {
            continue;
        }
        integrateChunk(index);
        integrated = true;
    }
    return integrated;
}

// Entry i of chunkStartColumns is the column where chunk i begins, and the last entry is the
// column just past the map. Starting at index 2 and column 100 with a width of 50 gives 0, 0, 100,
// 150; a next chunk 30 wide adds 180. This holds only if chunks are integrated one after another
// without gaps.
void Level::integrateChunk(int32_t index)
{
    LevelChunk* chunk = slots[size_t(index)]->getChunk();
    if (index == startChunkIndex) {
        firstIntegratedIndex = index;
        chunkStartColumns.assign(size_t(index), 0);
        chunkStartColumns.push_back(startColumn);
    }
    chunkStartColumns.push_back(chunkStartColumns[size_t(index)] + chunk->getSize().x);
    lastIntegratedIndex = index;
    forgetCachedChunk();
    addChunkToMap(chunk);
    Log::write("level: chunk \"" + chunk->getName() + "\" integrated at column " +
               std::to_string(chunk->getPosition().x));
    chunk->integrate();
    if (game.shouldSpawnChunkObjects()) {
        spawnChunkObjects(*chunk);
    }
    // Must follow the placing: spawnObjectFromPeer() puts a request back in the waiting list while
    // its chunk is not in the map.
    flushObjectRequests(*slots[size_t(index)]);
}

void Level::confirmChunkLoaded(int32_t slotIndex)
{
    if (!contains(confirmedChunks, slotIndex)) {
        confirmedChunks.push_back(slotIndex);
        return;
    }
    // A repeated confirmation withdraws our own announcement, so a chunk still loaded is announced
    // again on the next pass. The wait allows this once per timeout for each slot, however many
    // repeats arrive.
    if (repeatAnswerWaits.count(slotIndex) == 0) {
        repeatAnswerWaits[slotIndex] = GAME_CHUNK_LOADING_TIMEOUT;
        announcedChunks.erase(std::remove(announcedChunks.begin(), announcedChunks.end(), slotIndex),
                              announcedChunks.end());
    }
}

void Level::scheduleChunks()
{
    requestNextChunk();
    dropOldestChunk();
}

void Level::requestNextChunk()
{
    const Camera* camera = getClientServices().getCamera();
    if (camera == nullptr) {
        return;
    }
    const Vector2 position = camera->getPosition();
    const LevelChunk* chunk = findChunkAt(worldToCell(position.x, position.y).x);
    const int32_t index = getSlotIndexOfChunk(chunk);
    // The index is tested first, as the chunk may only be used when it has a slot.
    if (index < 0 || !(position.x > float(chunk->getPosition().x))) {
        return;
    }
    // Loading starts once the camera is past the left edge of the chunk it is in. In the last slot
    // there is no next one, so the following level's slots are appended instead; they are idle,
    // and a later call starts the first of them.
    ChunkSlot* next = slotAt(index + 1);
    if (next != nullptr && next->getState() == kChunkIdle) {
        next->startLoading();
    }
    if (next != nullptr) {
        return;
    }
    // The last slot: the next normal level follows.
    SaveServices& saves = saveServices();
    const std::string& entry = slots[size_t(index)]->getLevelName();
    if (saves.getLevelKind(entry) != 0) {
        return;
    }
    const int32_t levelIndex = saves.getLevelIndex(entry);
    if (levelIndex >= 0 && levelIndex + 1 < saves.getLevelCount()) {
        appendLevel(saves.getLevelName(levelIndex + 1));
    }
}

// Drops at most one chunk per call, the leftmost in the map, and only when the count exceeds the
// limit. Placed chunks form an unbroken run, so the first index simply moves up by one.
void Level::dropOldestChunk()
{
    int32_t count = 0;
    ChunkSlot* first = nullptr;
    for (const auto& slot : slots) {
        if (slot->isInMap()) {
            first = first != nullptr ? first : slot.get();
            ++count;
        }
    }
    if (count <= DEBUGGING_MAX_NUMBER_OF_CHUNKS_TO_KEEP_IN_MEMORY) {
        return;
    }
    // Copied before the reset, because the chunk's objects are forgotten by name afterwards.
    const std::string chunkName = first->getChunkName();
    forgetCachedChunk();
    first->reset();
    updateBounds();
    ++firstIntegratedIndex;
    game.forgetChunkObjects(chunkName);
}
