#include "Levels/ChunkMapReader.h"
#include "Levels/DecorationObjects.h"
#include "Levels/DecorationSets.h"
#include "Levels/LevelChunk.h"

#include "Foundation/RootDirectory.h"
#include "Foundation/Sha1.h"
#include "Foundation/XMLFile.h"

#include "core/PBufferStream.h"
#include "core/PRuviv.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kTileLayers = 4;
constexpr int kObjects = 500;

// A chunk map as the editor writes it: two tilesets, four CSV tile layers, the edge markers and 500
// objects of every kind the reader sorts (rectangles with properties and tile objects).
std::string makeMap(int32_t width, int32_t height)
{
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" "
            "width=\""
         << width << "\" height=\"" << height << "\" tilewidth=\"32\" tileheight=\"32\">\n"
         << " <tileset firstgid=\"1\" name=\"objects\" tilewidth=\"32\" tileheight=\"32\">\n"
         << "  <image source=\"objects.png\" width=\"256\" height=\"256\"/>\n </tileset>\n"
         << " <tileset firstgid=\"65\" name=\"splitkinds\" tilewidth=\"32\" tileheight=\"32\">\n"
         << "  <image source=\"splitkinds.png\" width=\"256\" height=\"32\"/>\n </tileset>\n";
    for (int layer = 0; layer < kTileLayers; ++layer) {
        text << " <layer name=\"layer" << layer << "\" width=\"" << width << "\" height=\"" << height
             << "\">\n  <data encoding=\"csv\">\n";
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                text << (x * 7 + y * 13 + layer * 5) % 73 << (x + 1 < width || y + 1 < height ? "," : "");
            }
            text << "\n";
        }
        text << "</data>\n </layer>\n";
    }
    text << " <objectgroup name=\"Trigger Areas\">\n"
         << "  <object name=\"left\" x=\"0\" y=\"" << height * 16 << "\"/>\n"
         << "  <object name=\"right\" x=\"" << (width - 1) * 32 << "\" y=\"" << height * 16 << "\"/>\n"
         << " </objectgroup>\n <objectgroup name=\"objects\">\n";
    for (int i = 0; i < kObjects - 2; ++i) {
        const int x = (i * 97) % (width * 32);
        const int y = (i * 53) % (height * 32);
        text << "  <object id=\"" << i + 3 << "\" ";
        switch (i % 5) {
        case 0:
            text << "name=\"door" << i << "\" type=\"trigger\" x=\"" << x << "\" y=\"" << y
                 << "\" width=\"64\" height=\"96\">\n   <properties>\n    <property name=\"delay\" "
                    "value=\"0.5\"/>\n"
                 << "    <property name=\"sound\" value=\"creak\"/>\n   </properties>\n  </object>\n";
            break;
        case 1:
            text << "name=\"zone" << i << "\" x=\"" << x << "\" y=\"" << y
                 << "\" width=\"128\" height=\"64\"/>\n";
            break;
        case 2:
            text << "type=\"particle\" x=\"" << x << "\" y=\"" << y << "\" width=\"320\" height=\"160\">\n"
                 << "   <properties>\n    <property name=\"density\" value=\"0.3\"/>\n"
                 << "    <property name=\"speedMin\" value=\"-4\"/>\n    <property name=\"sizeMax\" "
                    "value=\"9\"/>\n"
                 << "   </properties>\n  </object>\n";
            break;
        case 3:
            text << "type=\"camera\" x=\"" << x << "\" y=\"" << y << "\" width=\"640\" height=\"480\">\n"
                 << "   <properties>\n    <property name=\"regionName\" value=\"view" << i << "\"/>\n"
                 << "    <property name=\"regionTime\" value=\"4.5\"/>\n   </properties>\n  </object>\n";
            break;
        default:
            text << "gid=\"" << 1 + i % 64 << "\" x=\"" << x << "\" y=\"" << y << "\"/>\n";
            break;
        }
    }
    text << " </objectgroup>\n</map>\n";
    return text.str();
}

// The tilesets of the game objects and a few tiles of each with the properties a level gives them.
struct GameTileset
{
    const char* name;
    int firstgid;
    int tileEdge;
};
constexpr GameTileset kGameTilesets[] = {{"objects", 1, 32},     {"cast", 101, 64},
                                         {"machines", 201, 64},  {"levelmen", 301, 64},
                                         {"secretmen", 401, 64}, {"deco palms", 501, 64}};
constexpr const char* kGameObjects[] = {
    "gid=\"9\"><properties><property name=\"zoom\" value=\"1.2\"/></properties>",
    "gid=\"1\">",
    "gid=\"25\"><properties><property name=\"1\" value=\"1\"/><property name=\"collectMusic\" "
    "value=\"3,5\"/></properties>",
    "gid=\"33\"><properties><property name=\"interval\" value=\"4\"/><property name=\"speedx\" "
    "value=\"-3\"/></properties>",
    "gid=\"109\"><properties><property name=\"script\" value=\"hop\"/><property name=\"Speed\" "
    "value=\"2.5\"/></properties>",
    "gid=\"101\"><properties><property name=\"love\" value=\"pim, lox\"/><property name=\"hate\" "
    "value=\"enemies\"/></properties>",
    "gid=\"201\"><properties><property name=\"depth\" value=\"1\"/><property name=\"tag\" value=\"1\"/>"
    "<property name=\"trigger\" value=\"gate1\"/></properties>",
    "gid=\"217\"><properties><property name=\"tag\" value=\"1\"/></properties>",
    "gid=\"305\"><properties><property name=\"juggleX\" value=\"1,2,3\"/><property name=\"limbo\" "
    "value=\"11\"/></properties>",
    "gid=\"502\"><properties><property name=\"depth\" value=\"4\"/><property name=\"swatch1\" "
    "value=\"4,5\"/></properties>",
};

// A 64 x 40 chunk map of 500 tile objects of every game-object kind. With handled false its tilesets
// carry names the reader knows nothing of, so the walk reads the same objects and hands none on.
std::string makeGameObjectMap(bool handled)
{
    std::ostringstream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" "
            "width=\"64\" height=\"40\" tilewidth=\"32\" tileheight=\"32\">\n";
    for (const GameTileset& tileset : kGameTilesets) {
        text << " <tileset firstgid=\"" << tileset.firstgid << "\" name=\"" << (handled ? "" : "unknown ")
             << tileset.name << "\" tilewidth=\"" << tileset.tileEdge << "\" tileheight=\""
             << tileset.tileEdge << "\">\n  <image source=\"t.png\" width=\"" << tileset.tileEdge * 4
             << "\" height=\"" << tileset.tileEdge * 8 << "\"/>\n </tileset>\n";
    }
    text << " <objectgroup name=\"Objects\">\n";
    for (int i = 0; i < kObjects; ++i) {
        text << "  <object id=\"" << i + 1 << "\" x=\"" << (i * 97) % 2048 << "\" y=\""
             << 64 + (i * 53) % 1216 << "\" " << kGameObjects[i % std::size(kGameObjects)] << "</object>\n";
    }
    text << " </objectgroup>\n</map>\n";
    return text.str();
}

void appendInt(std::string& bytes, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>(static_cast<uint32_t>(value) >> shift));
    }
}

// The compiled companion of the map: its digest, five empty split lists and two regions, the up side
// above the middle row and the down side below it.
std::string makeCompanion(const std::string& map, int32_t width, int32_t height)
{
    Sha1::Digest digest;
    Sha1::digest(map.data(), map.size(), digest);
    std::string bytes(digest.begin(), digest.end());
    for (int list = 0; list < 5; ++list) {
        appendInt(bytes, 0);
    }
    bytes += std::string{2, 0, 1, 1, 0};
    appendInt(bytes, height);
    appendInt(bytes, width);
    for (int32_t x = 0; x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            bytes.push_back(y < height / 2 ? 0 : 1);
            bytes.push_back(0);
        }
    }
    return bytes;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A game root holding the maps of both sizes and their current companions in the content folder, and
// a user data folder of its own; made once for the whole program.
class BenchRoot
{
public:
    BenchRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pimlox-chunkbench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr || Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
        folder = pattern;
        setenv("XDG_DATA_HOME", (folder + "/user").c_str(), 1);
        setRootDirectory("file:" + folder + "/root");
        // The models of the machines and palms the game-object map places.
        std::string models;
        for (int i = 1; i <= 32; ++i) {
            models += "model" + std::to_string(i) + "\n";
        }
        writeFile(folder + "/root/content/decorationsets/machines.txt", models);
        writeFile(folder + "/root/content/decorationsets/deco palms.txt", models);
        loadDecorationSets();
        for (const auto& [width, height] : {std::pair{64, 40}, std::pair{256, 128}}) {
            const std::string name = chunkName(width, height);
            maps[name] = makeMap(width, height);
            writeFile(folder + "/root/content/levels/" + name + ".tmx", maps[name]);
            writeFile(folder + "/root/content/levels/" + name + ".bin",
                      makeCompanion(maps[name], width, height));
        }
    }
    ~BenchRoot()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    std::string chunkName(int64_t width, int64_t height) const
    {
        return "chunks/bench_" + std::to_string(width) + "x" + std::to_string(height);
    }
    const std::string& map(const std::string& name) { return maps[name]; }
    std::string mapFile(const std::string& name) const
    {
        return folder + "/root/content/levels/" + name + ".tmx";
    }

private:
    std::string folder;
    std::map<std::string, std::string> maps;
};

BenchRoot& root()
{
    static BenchRoot instance;
    return instance;
}

std::string nameOf(const benchmark::State& state)
{
    return root().chunkName(state.range(0), state.range(1));
}

// XMLFile's load of the map's bytes, then the walk over the header, tilesets and object layers, and
// the edge markers when asked, into a chunk of the map's size.
std::unique_ptr<LevelChunk> walkMap(const std::string& map, bool edgeMarkers)
{
    Ruviv::PBufferStream stream(reinterpret_cast<const uint8_t*>(map.data()), map.size());
    XMLFile file(stream);
    TiXmlNode* mapNode = file.gotoChild("map");
    ChunkMapReader reader;
    reader.readTileSize(file);
    file.gotoNode(mapNode);
    auto chunk = std::make_unique<LevelChunk>(nullptr, reader.readMapSize(file), "bench");
    reader.setChunk(chunk.get());
    file.gotoNode(mapNode);
    reader.readMap(file, Vector2i(0, 0));
    if (edgeMarkers) {
        file.gotoNode(mapNode);
        reader.readEdgeMarkers(file);
    }
    return chunk;
}

// The peer of the map walk: TinyXML's parse of the map's bytes alone.
void BM_TinyXmlParse(benchmark::State& state)
{
    const std::string& map = root().map(nameOf(state));
    for (auto _ : state) {
        TiXmlDocument document;
        document.Parse(map.c_str());
        benchmark::DoNotOptimize(document.RootElement());
    }
    state.counters["bytes"] = double(map.size());
}
BENCHMARK(BM_TinyXmlParse)->Args({64, 40})->Args({256, 128})->Unit(benchmark::kMillisecond);

// XMLFile's load of the same bytes, then the walk over the header, tilesets, object layers and edge
// markers into a chunk of the map's size. Goal: within 1.25 times the parse alone.
void BM_ChunkMapWalk(benchmark::State& state)
{
    const std::string& map = root().map(nameOf(state));
    for (auto _ : state) {
        const std::unique_ptr<LevelChunk> chunk = walkMap(map, true);
        benchmark::DoNotOptimize(chunk->getActivationRegions().data());
    }
}
BENCHMARK(BM_ChunkMapWalk)->Args({64, 40})->Args({256, 128})->Unit(benchmark::kMillisecond);

// The walk of a map of 500 game objects: with the handlers (argument 1), and the same walk over the
// same objects whose tilesets the reader does not know, so nothing is handed on (argument 0, the peer).
// Goal: the handlers within 1.5 times the peer.
void BM_GameObjectWalk(benchmark::State& state)
{
    root();
    const bool handled = state.range(0) != 0;
    const std::string map = makeGameObjectMap(handled);
    size_t records = 0;
    for (auto _ : state) {
        const std::unique_ptr<LevelChunk> chunk = walkMap(map, false);
        records = chunk->getObjectData().size() + chunk->getCameraData().size() +
                  chunk->getMusicZones().size() + chunk->getDecorations().getCount();
        benchmark::DoNotOptimize(records);
    }
    if (handled && records < size_t(kObjects)) {
        state.SkipWithError("the handlers did not read every object");
    }
    state.counters["records"] = double(records);
}
BENCHMARK(BM_GameObjectWalk)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The floor of a chunk load: the work it cannot skip, a raw read of the map's bytes, TinyXML's parse
// of them and two SHA-1 digests of them (the data-file check and the companion's digest).
void BM_ReadChunkFloor(benchmark::State& state)
{
    const std::string path = root().mapFile(nameOf(state));
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TiXmlDocument document;
        document.Parse(bytes.c_str());
        Sha1::Digest first;
        Sha1::Digest second;
        Sha1::digest(bytes.data(), bytes.size(), first);
        Sha1::digest(bytes.data(), bytes.size(), second);
        benchmark::DoNotOptimize(document.RootElement());
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
    }
}
BENCHMARK(BM_ReadChunkFloor)->Args({64, 40})->Args({256, 128})->Unit(benchmark::kMillisecond);

// A whole chunk load from the map and its current companion file. Goal: within 1.3 times the floor.
void BM_ReadChunk(benchmark::State& state)
{
    const std::string name = nameOf(state);
    for (auto _ : state) {
        ChunkMapReader reader;
        std::unique_ptr<LevelChunk> chunk = reader.readChunk(nullptr, name);
        if (chunk->getRegions().size() != 2) {
            state.SkipWithError("the chunk was not read whole");
            break;
        }
    }
}
BENCHMARK(BM_ReadChunk)->Args({64, 40})->Args({256, 128})->Unit(benchmark::kMillisecond);

// Three loads of the large map at once, each on its own thread with its own reader. Goal: within 1.5
// times one load.
void BM_ReadChunkThreeThreads(benchmark::State& state)
{
    const std::string name = nameOf(state);
    for (auto _ : state) {
        std::vector<std::thread> loads;
        for (int i = 0; i < 3; ++i) {
            loads.emplace_back([&name] {
                ChunkMapReader reader;
                std::unique_ptr<LevelChunk> chunk = reader.readChunk(nullptr, name);
                benchmark::DoNotOptimize(chunk.get());
            });
        }
        for (std::thread& load : loads) {
            load.join();
        }
    }
}
BENCHMARK(BM_ReadChunkThreeThreads)->Args({256, 128})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
