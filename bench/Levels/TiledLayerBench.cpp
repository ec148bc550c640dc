#include "levelchunkcompiler/ChunkMapTiles.h"

#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"

#include "Foundation/XMLFile.h"

#include "core/PBufferStream.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 128;

// The gids of a 256 x 128 chunk as the demo maps draw them: the split floor across the middle with
// platforms and tiktak cells above and below, and the two sides of regions around it.
std::vector<uint32_t> layerGids(bool regions)
{
    std::vector<uint32_t> gids(size_t(kWidth) * kHeight, 0);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool floor = y == kHeight / 2 || y == kHeight / 2 + 1;
            const bool platform = (x / 9 + y / 5) % 7 == 0 && y % 5 == 0;
            uint32_t gid = 0;
            if (regions) {
                gid = floor || platform ? 0 : (y < kHeight / 2 ? 607 : 608);
            } else {
                gid = floor ? 601 : platform ? ((x / 9) % 3 == 0 ? 603 : 601) : 0;
            }
            gids[size_t(y) * kWidth + size_t(x)] = gid;
        }
    }
    return gids;
}

std::string base64(const std::string& bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        group |= i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0;
        group |= i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0;
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

// The data element as Tiled writes it: CSV rows, or the gids' little-endian bytes compressed by zlib
// and written in Base64.
std::string dataElement(const std::vector<uint32_t>& gids, bool zlib)
{
    std::ostringstream out;
    if (!zlib) {
        out << "  <data encoding=\"csv\">\n";
        for (size_t i = 0; i < gids.size(); ++i) {
            out << gids[i] << (i + 1 < gids.size() ? "," : "") << ((i + 1) % kWidth == 0 ? "\n" : "");
        }
        out << "</data>\n";
        return out.str();
    }
    std::string bytes;
    for (uint32_t gid : gids) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((gid >> shift) & 0xFF);
        }
    }
    uLongf size = compressBound(uLong(bytes.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK) {
        std::abort();
    }
    packed.resize(size);
    out << "  <data encoding=\"base64\" compression=\"zlib\">\n   " << base64(packed) << "\n  </data>\n";
    return out.str();
}

// A 256 x 128 chunk map with its "split" and "regions" layers in CSV or in Base64 with zlib, the
// tilesets of the demo maps and a hundred tile objects.
std::string makeMap(bool zlib)
{
    std::ostringstream text;
    text
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" tiledversion=\"1.8.2\" "
           "orientation=\"orthogonal\" renderorder=\"right-down\" width=\""
        << kWidth << "\" height=\"" << kHeight << "\" tilewidth=\"32\" tileheight=\"32\" infinite=\"0\">\n"
        << " <tileset firstgid=\"1\" name=\"objects\" tilewidth=\"32\" tileheight=\"32\" tilecount=\"64\" "
           "columns=\"8\">\n  <image source=\"../../textures/objects.png\" width=\"256\" height=\"256\"/>\n"
           " </tileset>\n"
        << " <tileset firstgid=\"601\" name=\"splitkinds\" tilewidth=\"32\" tileheight=\"32\" "
           "tilecount=\"8\" "
           "columns=\"8\">\n  <image source=\"../../textures/splitkinds.png\" width=\"256\" height=\"32\"/>\n"
           " </tileset>\n";
    int id = 1;
    for (const bool regions : {false, true}) {
        text << " <layer id=\"" << id++ << "\" name=\"" << (regions ? "regions" : "split") << "\" width=\""
             << kWidth << "\" height=\"" << kHeight << "\">\n"
             << dataElement(layerGids(regions), zlib) << " </layer>\n";
    }
    text << " <objectgroup id=\"3\" name=\"Objects\">\n";
    for (int i = 0; i < 100; ++i) {
        text << "  <object id=\"" << i + 1 << "\" gid=\"" << (i % 2 == 0 ? 1 : 9) << "\" x=\""
             << (i * 97) % 8192 << "\" y=\"" << 64 + (i * 53) % 2048 << "\" width=\"32\" height=\"32\"/>\n";
    }
    text << " </objectgroup>\n</map>\n";
    return text.str();
}

const std::string& mapText(bool zlib)
{
    static const std::string csv = makeMap(false);
    static const std::string packed = makeMap(true);
    return zlib ? packed : csv;
}

// The level-chunk compiler's read of the map's tile layers: the XML parse and the layers' decoding.
void BM_CompilerReadsTileLayers(benchmark::State& state)
{
    const std::string& text = mapText(state.range(0) != 0);
    LevelChunkCompiler::ChunkMapTiles tiles;
    std::string error;
    for (auto _ : state) {
        if (!LevelChunkCompiler::readChunkMapTiles(text, tiles, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(tiles.kinds.data());
    }
    state.SetLabel(state.range(0) != 0 ? "base64+zlib" : "csv (peer)");
    state.counters["map_bytes"] = double(text.size());
}
BENCHMARK(BM_CompilerReadsTileLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The game's read of the same map: the XML load, then the header, tilesets and object layers into a
// chunk of its size (the tile layers are parsed with the document and passed over).
void BM_ReaderWalksTheMap(benchmark::State& state)
{
    const std::string& text = mapText(state.range(0) != 0);
    for (auto _ : state) {
        Ruviv::PBufferStream stream(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        XMLFile file(stream);
        TiXmlNode* mapNode = file.gotoChild("map");
        ChunkMapReader reader;
        reader.readTileSize(file);
        file.gotoNode(mapNode);
        LevelChunk chunk(nullptr, reader.readMapSize(file), "bench");
        reader.setChunk(&chunk);
        file.gotoNode(mapNode);
        reader.readMap(file, Vector2i(0, 0));
        benchmark::DoNotOptimize(chunk.getStartPoints().size());
    }
    state.SetLabel(state.range(0) != 0 ? "base64+zlib" : "csv (peer)");
}
BENCHMARK(BM_ReaderWalksTheMap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
