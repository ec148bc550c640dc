#include "Levels/ChunkRegionGrid.h"
#include "Levels/ChunkSlot.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Levels/TriggerRegion.h"

#include "support/QuietLevelGame.h"

#include "Networking/ObjectType.h"
#include "Networking/StatePacket.h"

#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/PlayerCharacter.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/Rectangle.h"
#include "Foundation/RootDirectory.h"
#include "Foundation/Sha1.h"

#include "core/PRuviv.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 40;
constexpr int32_t kChunks = 3;

// The client world with no gravity leak, as the game has it registered.
class QuietClient final : public ClientServices
{
public:
    QuietClient()
    {
        setMayHoldGravityLeaks(false);
        setClientServices(this);
    }
    ~QuietClient() override { setClientServices(nullptr); }
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    bool isInGravityLeak(const Vector2&) override { return false; }
    void cancelPaletteSwitch() override {}
};

// A typical chunk: the up side above a wavy split row, split cells on it and a gate column.
std::unique_ptr<LevelChunk> typicalChunk(Level* level, const std::string& name)
{
    auto chunk = std::make_unique<LevelChunk>(level, Vector2i(kWidth, kHeight), name);
    ChunkRegionGrid* up = chunk->addRegion();
    up->setKind(ChunkRegionGrid::kUp);
    ChunkRegionGrid* down = chunk->addRegion();
    for (int32_t x = 0; x < kWidth; ++x) {
        const int32_t split = kHeight / 2 + int32_t(std::lround(5.0 * std::sin(x * 0.2)));
        for (int32_t y = 0; y < kHeight; ++y) {
            (y < split ? up : down)->markCell(x, y);
        }
        chunk->setCellKind(x, split, x % 16 == 8 ? 4 : 1);
    }
    up->mergeCells();
    down->mergeCells();
    chunk->setEdgeRows(kHeight / 2, kHeight / 2);
    return chunk;
}

// Waits for the level's loads, stepping its slots.
void waitForLoads(Level& level)
{
    while (level.isLoading()) {
        std::this_thread::yield();
        level.updateSlots(0.0f);
    }
}

// A level of three typical chunks, all placed.
struct ThreeChunkLevel
{
    ThreeChunkLevel()
    {
        if (!level.loadSavedLevel({"a", "b", "c"}, 0, 0, kChunks - 1)) {
            std::abort();
        }
        waitForLoads(level);
        if (!level.integrateLoadedChunks(0.0f, true) || level.getBoundsRight() != kChunks * kWidth) {
            std::abort();
        }
    }
    QuietLevelGame game;
    QuietClient client;
    Level level{game, typicalChunk};
};

// The peer's one query: a cell of one flat array by direct indexing, called as the game calls the
// level's queries, once per cell and out of line.
[[gnu::noinline]] int32_t directCellKind(const std::vector<int32_t>& cells, int32_t x, int32_t y)
{
    return cells[size_t(y) * size_t(kChunks * kWidth) + size_t(x)];
}

// Every cell of the map visited column by column, as a cast or an area test walks them, through the
// query; the sum of its answers.
template <class Query> int32_t sweep(const Query& query)
{
    int32_t sum = 0;
    for (int32_t x = 0; x < kChunks * kWidth; ++x) {
        for (int32_t y = 0; y < kHeight; ++y) {
            sum += query(x, y);
        }
    }
    return sum;
}

// Times the level's sweep and, in the same iteration, the peer's sweep over one flat array, so the
// ratio "vs_direct" holds on a loaded machine.
template <class Query> void sweepAgainstDirect(benchmark::State& state, const Query& query)
{
    std::vector<int32_t> cells(size_t(kChunks * kWidth * kHeight));
    for (size_t i = 0; i < cells.size(); ++i) {
        cells[i] = int32_t(i % 7 == 0);
    }
    double levelSeconds = 0.0;
    double directSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(sweep(query));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(
            sweep([&cells](int32_t x, int32_t y) { return directCellKind(cells, x, y); }));
        const auto end = std::chrono::steady_clock::now();
        levelSeconds += std::chrono::duration<double>(middle - start).count();
        directSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.SetItemsProcessed(state.iterations() * kChunks * kWidth * kHeight);
    state.counters["vs_direct"] = levelSeconds / directSeconds;
    state.counters["level_ns_per_cell"] =
        levelSeconds * 1e9 / double(state.iterations() * kChunks * kWidth * kHeight);
}

void BM_GetCellKindSweep(benchmark::State& state)
{
    ThreeChunkLevel map;
    sweepAgainstDirect(state, [&map](int32_t x, int32_t y) { return map.level.getCellKind(x, y); });
}
BENCHMARK(BM_GetCellKindSweep);

void BM_GetTileKindAtSweep(benchmark::State& state)
{
    ThreeChunkLevel map;
    sweepAgainstDirect(state, [&map](int32_t x, int32_t y) {
        return map.level.getTileKindAt(float(x) + 0.5f, float(y) + 0.5f);
    });
}
BENCHMARK(BM_GetTileKindAtSweep);

// Each cell's chunk, the columns in turn (Arg 0) or alternating between the outer chunks so that
// every lookup misses the last one (Arg 1).
void BM_FindChunkAtSweep(benchmark::State& state)
{
    ThreeChunkLevel map;
    const bool alternate = state.range(0) != 0;
    sweepAgainstDirect(state, [&map, alternate](int32_t x, int32_t) {
        const int32_t column = alternate && x % 2 == 1 ? kChunks * kWidth - 1 - x : x;
        return int32_t(map.level.findChunkAt(column) != nullptr);
    });
}
BENCHMARK(BM_FindChunkAtSweep)->Arg(0)->Arg(1);

// The frame that places one loaded chunk: its position, geometry and the bounds.
void BM_IntegrateOneChunk(benchmark::State& state)
{
    QuietLevelGame game;
    Level level(game, typicalChunk);
    for (auto _ : state) {
        state.PauseTiming();
        if (!level.loadSavedLevel({"a"}, 0, 0, 0)) {
            std::abort();
        }
        waitForLoads(level);
        state.ResumeTiming();
        benchmark::DoNotOptimize(level.integrateLoadedChunks(1.0f / 60.0f, false));
    }
}
BENCHMARK(BM_IntegrateOneChunk)->Unit(benchmark::kMicrosecond);

// --- A level streamed from its map files ---

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void appendInt(std::string& bytes, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(char(uint32_t(value) >> shift));
    }
}

// A 64 x 40 map with its split and region layers, and its current companion file: the digest of the
// map, one split rectangle along row 20, and two regions over the halves.
void writeMapAndCompanion(const std::filesystem::path& root, const std::string& chunkName)
{
    std::ostringstream map;
    map << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" "
           "width=\""
        << kWidth << "\" height=\"" << kHeight << "\" tilewidth=\"32\" tileheight=\"32\">\n";
    for (const char* layer : {"split", "regions", "background", "foreground"}) {
        map << " <layer name=\"" << layer << "\" width=\"" << kWidth << "\" height=\"" << kHeight
            << "\">\n  <data encoding=\"csv\">\n";
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                // Split tiles along the middle row, the up side's tiles above it, the down side's below.
                const int32_t tile = y == kHeight / 2 ? 1 : y < kHeight / 2 ? 8 : 7;
                map << tile << (x + 1 < kWidth || y + 1 < kHeight ? "," : "");
            }
            map << "\n";
        }
        map << "</data>\n </layer>\n";
    }
    map << "</map>\n";
    const std::string text = map.str();
    const std::string mapPath = getChunkMapPath(chunkName);
    writeFile(root / mapPath, text);

    Sha1::Digest digest;
    Sha1::digest(text.data(), text.size(), digest);
    std::string companion(digest.begin(), digest.end());
    // Split, tiktak, Lox, Pim and warp gate lists.
    appendInt(companion, 1);
    for (int32_t v : {0, kHeight / 2, kWidth, 1}) {
        appendInt(companion, v);
    }
    for (int i = 0; i < 4; ++i) {
        appendInt(companion, 0);
    }
    // Two regions (key, up-side byte), the grid's row and column counts, then a key and an unused
    // byte per cell, column by column.
    companion += std::string{2, 0, char(0xFF), 1, 0};
    appendInt(companion, kHeight);
    appendInt(companion, kWidth);
    for (int32_t x = 0; x < kWidth; ++x) {
        for (int32_t y = 0; y < kHeight; ++y) {
            companion.push_back(y < kHeight / 2 ? 0 : 1);
            companion.push_back(0);
        }
    }
    std::string companionPath = mapPath;
    companionPath.replace(companionPath.size() - 4, 4, ".bin");
    writeFile(root / companionPath, companion);
}

// A game root of three chunk maps with current companions, in a folder removed at the end.
struct StreamedMaps
{
    StreamedMaps()
    {
        root = std::filesystem::temp_directory_path() / ("pimlox-level-bench-" + std::to_string(::getpid()));
        if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
        setRootDirectory("file:" + root.string());
        for (const std::string& name : names) {
            writeMapAndCompanion(root, name);
            const std::string mapPath = getChunkMapPath(name);
            std::string companionPath = mapPath;
            companionPath.replace(companionPath.size() - 4, 4, ".bin");
            files.push_back(root / mapPath);
            files.push_back(root / companionPath);
        }
    }
    ~StreamedMaps()
    {
        setRootDirectory("");
        Ruviv::terminate();
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }

    // Reads every byte of the files.
    size_t rawRead() const
    {
        size_t bytes = 0;
        for (const auto& file : files) {
            bytes += readFile(file).size();
        }
        return bytes;
    }
    // What no chunk load can skip: the raw read, the map's XML parse and two SHA-1 of the map (the
    // data-file check and the companion's digest).
    void floor() const
    {
        for (size_t i = 0; i < files.size(); i += 2) {
            const std::string map = readFile(files[i]);
            const std::string companion = readFile(files[i + 1]);
            TiXmlDocument document;
            document.Parse(map.c_str());
            Sha1::Digest digest;
            Sha1::digest(map.data(), map.size(), digest);
            Sha1::digest(map.data(), map.size(), digest);
            benchmark::DoNotOptimize(digest.data());
            benchmark::DoNotOptimize(companion.data());
        }
    }

    std::filesystem::path root;
    std::vector<std::string> names{"chunks/bench_a", "chunks/bench_b", "chunks/bench_c"};
    std::vector<std::filesystem::path> files;
};

// Seconds per call of work, the best of a few rounds.
template <class Work> double secondsPer(const Work& work)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        constexpr int kCalls = 20;
        for (int i = 0; i < kCalls; ++i) {
            work();
        }
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kCalls);
    }
    return best;
}

// The three maps streamed: a load thread per chunk, the hand-over and the placing. The counters give
// the time against the raw read of the same bytes and against the floor.
void BM_StreamThreeChunkLevel(benchmark::State& state)
{
    StreamedMaps maps;
    QuietLevelGame game;
    Level level(game);
    const double raw = secondsPer([&maps] { benchmark::DoNotOptimize(maps.rawRead()); });
    const double floor = secondsPer([&maps] { maps.floor(); });
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!level.loadSavedLevel(maps.names, 0, 0, kChunks - 1)) {
            std::abort();
        }
        waitForLoads(level);
        if (!level.integrateLoadedChunks(1.0f / 60.0f, true) || level.getBoundsRight() != kChunks * kWidth) {
            std::abort();
        }
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        double(state.iterations());
    state.counters["vs_raw_read"] = each / raw;
    state.counters["vs_floor"] = each / floor;
    state.counters["floor_vs_raw_read"] = floor / raw;
}
BENCHMARK(BM_StreamThreeChunkLevel)->Unit(benchmark::kMillisecond)->UseRealTime();


// --- The level in play ---

constexpr int32_t kRecords = 200;
// The client world with a camera, as the game has it registered.
class CameraClient final : public ClientServices
{
public:
    CameraClient()
    {
        setMayHoldGravityLeaks(false);
        setClientServices(this);
    }
    ~CameraClient() override { setClientServices(nullptr); }
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    Camera* getCamera() override { return &camera; }
    bool isInGravityLeak(const Vector2&) override { return false; }
    void cancelPaletteSwitch() override {}
    void updatePalettes(float) override {}

    Camera camera;
};

// A walker of the benchmark: a box at its record's position and nothing else.
class BenchObject : public ServerObject
{
public:
    BenchObject(Level* level, int32_t type, const Vector2& centre, const ObjectData* data, int32_t runtimeId)
        : ServerObject(level, type, data, runtimeId)
    {
        box = new PhysicsBox(level, centre, Vector2(1.0f, 1.0f), this);
    }
    std::unique_ptr<StatePacket> makeStatePacket() override { return std::make_unique<StatePacket>(ObjectType::Walker); }
};

class BenchPlayer final : public BenchObject, public PlayerCharacter
{
public:
    BenchPlayer(Level* level, int32_t index, const Vector2& centre)
        : BenchObject(level, int32_t(ObjectType::Tuk), centre, nullptr, -1), index(index)
    {
    }
    int32_t getCharacterIndex() const override { return index; }

private:
    int32_t index;
};

std::unique_ptr<ServerObject> makeWalker(Level* level, ObjectData* data, int32_t runtimeId)
{
    return std::make_unique<BenchObject>(level, data->getObjectType(), data->getPosition(), data, runtimeId);
}

// The factory makes walkers while it lives; the server is emptied after.
struct WalkerMaker
{
    WalkerMaker() { Server::getInstance().getFactory()->setMaker(2, makeWalker); }
    ~WalkerMaker()
    {
        Server::getInstance().clear();
        Server::getInstance().getFactory()->setMaker(2, nullptr);
    }
};

// A chunk of the records, two activation regions over some of them and a camera point.
std::unique_ptr<LevelChunk> recordChunk(Level* level, const std::string& name)
{
    auto chunk = std::make_unique<LevelChunk>(level, Vector2i(kWidth, 20), name);
    for (int32_t i = 0; i < kRecords; ++i) {
        chunk->addObjectData(std::make_unique<ObjectData>(2, Vector2(float(i % kWidth), float(i % 20)), 0.0f));
    }
    chunk->addActivationRegion("left", Rectanglei(0, 0, 8, 20));
    chunk->addActivationRegion("right", Rectanglei(56, 0, 8, 20));
    return chunk;
}

// A chunk of the records is made into objects by the chunk (integration and spawning), and in the
// same iteration the factory alone makes the same objects with one flush: "vs_factory" is the ratio.
void BM_SpawnChunkOfRecords(benchmark::State& state)
{
    WalkerMaker maker;
    QuietLevelGame game;
    CameraClient client;
    Level level(game, recordChunk);
    Server& server = Server::getInstance();
    double chunkSeconds = 0.0;
    double factorySeconds = 0.0;
    for (auto _ : state) {
        // A chunk joins the level once: each iteration takes a new one, made outside the timing.
        std::unique_ptr<LevelChunk> chunk = recordChunk(&level, "c");
        const auto start = std::chrono::steady_clock::now();
        chunk->integrate();
        chunk->spawnObjects();
        const auto middle = std::chrono::steady_clock::now();
        server.clear();
        const auto factoryStart = std::chrono::steady_clock::now();
        for (const auto& data : chunk->getObjectData()) {
            benchmark::DoNotOptimize(server.getFactory()->create(&level, data.get(), -1));
        }
        server.getCollection()->flushPending();
        const auto end = std::chrono::steady_clock::now();
        server.clear();
        chunkSeconds += std::chrono::duration<double>(middle - start).count();
        factorySeconds += std::chrono::duration<double>(end - factoryStart).count();
    }
    state.counters["vs_factory"] = chunkSeconds / factorySeconds;
    state.counters["chunk_us"] = chunkSeconds * 1e6 / double(state.iterations());
}
BENCHMARK(BM_SpawnChunkOfRecords)->Unit(benchmark::kMicrosecond);

// Three chunks with ten triggers and ten script areas among them, none holding a player.
std::unique_ptr<LevelChunk> areaChunk(Level* level, const std::string& name)
{
    auto chunk = std::make_unique<LevelChunk>(level, Vector2i(kWidth, 20), name);
    const int32_t count = name == "a" ? 4 : 3;
    for (int32_t i = 0; i < count; ++i) {
        chunk->addTriggerRegion("t" + std::to_string(i), Rectanglei(8 + 12 * i, 0, 4, 4));
        ScriptArea area;
        area.kind = i % 2 == 0 ? ScriptAreaKind::WuzEnd : ScriptAreaKind::DemoPimEnd;
        area.area = Rectanglei(10 + 12 * i, 10, 4, 4);
        chunk->addScriptArea(area);
    }
    return chunk;
}

// The level's frame with three players against a plain loop testing each player against the same
// rectangles: "vs_containment" is the ratio.
void BM_LevelUpdateWithAreas(benchmark::State& state)
{
    WalkerMaker maker;
    QuietLevelGame game;
    CameraClient client;
    Level level(game, areaChunk);
    if (!level.loadSavedLevel({"a", "b", "c"}, 0, 0, 2)) {
        std::abort();
    }
    while (level.isLoading()) {
        std::this_thread::yield();
        level.updateSlots(0.0f);
    }
    level.integrateLoadedChunks(0.0f, true);
    client.camera.setPosition(Vector2(1.0f, 1.0f));
    ServerObjectCollection& collection = *Server::getInstance().getCollection();
    for (int32_t index = 0; index < 3; ++index) {
        collection.add(std::make_unique<BenchPlayer>(&level, index, Vector2(2.0f + float(index), 18.0f)));
    }
    collection.flushPending();
    std::vector<Rectanglei> rectangles;
    std::vector<Vector2> players;
    for (const auto& slot : level.getSlots()) {
        for (const auto& trigger : slot->getChunk()->getTriggerRegions()) {
            rectangles.push_back(trigger->getArea());
        }
        for (const ScriptArea& area : slot->getChunk()->getScriptAreas()) {
            rectangles.push_back(area.area);
        }
    }
    for (ServerObject* player : Server::getInstance().getFactory()->getPlayers()) {
        players.push_back(player->getBox()->getPosition());
    }
    double levelSeconds = 0.0;
    double loopSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        level.update(1.0f / 60.0f);
        const auto middle = std::chrono::steady_clock::now();
        int32_t inside = 0;
        for (const Vector2& player : players) {
            for (const Rectanglei& rectangle : rectangles) {
                inside += rectangle.contains(player.x, player.y) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(inside);
        const auto end = std::chrono::steady_clock::now();
        levelSeconds += std::chrono::duration<double>(middle - start).count();
        loopSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["vs_containment"] = levelSeconds / loopSeconds;
    state.counters["update_ns"] = levelSeconds * 1e9 / double(state.iterations());
}
BENCHMARK(BM_LevelUpdateWithAreas);

} // namespace
