/*
 * Compiles a chunk map into the bytes of its companion: a digest of the map, rectangles of equal
 * cells, and a grid of region keys. compileChunkMap parses the map into tiles, has findRegions
 * number the connected areas of each side, and then appends the sections in a fixed order, calling
 * mergeCellsOfKind once per listed kind. Tile arrays are row by row, indexed y * width + x, while
 * the key grid is written column by column.
 */
#include "levelchunkcompiler/ChunkCompanion.h"

#include "Foundation/Sha1.h"

namespace LevelChunkCompiler {

namespace {

// The order of the rectangle lists in the file.
constexpr uint8_t kListKinds[] = {1, 3, 6, 5, 4};

// Little-endian, so 258 becomes 02 01 00 00; going through unsigned bits gives negative values
// their two's complement form.
void appendInt(std::vector<uint8_t>& bytes, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

} // namespace

// Greedy: from the first free cell in row order, grow right as far as possible, then down while
// the full width stays free. With kind cells in columns 0 and 1 of row 0 and columns 0 to 2 of row
// 1, this gives {0, 0, 2, 2} and then {2, 1, 1, 1}. Each matching cell ends up in exactly one
// rectangle, though the count need not be the smallest possible.
std::vector<CellRectangle> mergeCellsOfKind(const ChunkMapTiles& tiles, uint8_t kind)
{
    const int32_t width = tiles.width;
    std::vector<bool> covered(tiles.kinds.size(), false);
    auto open = [&](int32_t x, int32_t y) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        return tiles.kinds[i] == kind && !covered[i];
    };
    std::vector<CellRectangle> rectangles;
    for (int32_t y = 0; y < tiles.height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            if (!open(x, y)) {
                continue;
            }
            int32_t right = x + 1;
            while (right < width && open(right, y)) {
                ++right;
            }
            auto wholeRow = [&](int32_t row) {
                for (int32_t column = x; column < right; ++column) {
                    if (!open(column, row)) {
                        return false;
                    }
                }
                return true;
            };
            int32_t bottom = y + 1;
            while (bottom < tiles.height && wholeRow(bottom)) {
                ++bottom;
            }
            for (int32_t row = y; row < bottom; ++row) {
                for (int32_t column = x; column < right; ++column) {
                    covered[size_t(row) * size_t(width) + size_t(column)] = true;
                }
            }
            rectangles.push_back({x, y, right - x, bottom - y});
            // The loop's own increment then moves on to right, the first column not yet looked at.
            x = right - 1;
        }
    }
    return rectangles;
}

// Flood fill with an explicit stack. Cells join through their four edges and only with the same
// side, so the rows Up None and Down Up give three regions and the keys 0, -1, 1, 2. Keys follow
// the first cell of each region in row order, and -1 marks a cell of no side. As keys are int8_t,
// kMaxRegions must not exceed 128.
bool findRegions(const ChunkMapTiles& tiles, std::vector<Side>& regions, std::vector<int8_t>& keys,
                 std::string& error)
{
    const int32_t width = tiles.width;
    const int32_t height = tiles.height;
    regions.clear();
    keys.assign(tiles.sides.size(), -1);
    std::vector<size_t> pending;
    for (size_t start = 0; start < tiles.sides.size(); ++start) {
        const Side side = tiles.sides[start];
        if (side == Side::None || keys[start] != -1) {
            continue;
        }
        if (regions.size() == kMaxRegions) {
            error = "more than " + std::to_string(kMaxRegions) + " regions (the next starts at column " +
                    std::to_string(start % size_t(width)) + ", row " + std::to_string(start / size_t(width)) +
                    ")";
            return false;
        }
        const int8_t key = static_cast<int8_t>(regions.size());
        regions.push_back(side);
        keys[start] = key;
        pending.assign(1, start);
        while (!pending.empty()) {
            const size_t cell = pending.back();
            pending.pop_back();
            const int32_t x = static_cast<int32_t>(cell % size_t(width));
            const int32_t y = static_cast<int32_t>(cell / size_t(width));
            // The index passed in may have wrapped or lie past the end at a border, so inside must
            // be tested before it is used. Setting the key when pushing, not when popping, keeps a
            // cell from being queued twice.
            auto visit = [&](bool inside, size_t neighbour) {
                if (inside && keys[neighbour] == -1 && tiles.sides[neighbour] == side) {
                    keys[neighbour] = key;
                    pending.push_back(neighbour);
                }
            };
            visit(x > 0, cell - 1);
            visit(x + 1 < width, cell + 1);
            visit(y > 0, cell - size_t(width));
            visit(y + 1 < height, cell + size_t(width));
        }
    }
    return true;
}

// Both steps that can fail come before the first write, so companion keeps its old content when
// the result is false.
bool compileChunkMap(const std::vector<uint8_t>& mapBytes, std::vector<uint8_t>& companion,
                     std::string& error, const MapLocation* location)
{
    ChunkMapTiles tiles;
    if (!readChunkMapTiles(std::string(mapBytes.begin(), mapBytes.end()), tiles, error, location)) {
        return false;
    }
    std::vector<Side> regions;
    std::vector<int8_t> keys;
    if (!findRegions(tiles, regions, keys, error)) {
        return false;
    }

    Sha1::Digest digest;
    Sha1::digest(mapBytes.data(), mapBytes.size(), digest);
    companion.assign(digest.begin(), digest.end());
    // An empty list still writes its count of 0. The bytes do not name the kind, so a reader has
    // to know the order of kListKinds; cells of other kinds appear in no list.
    for (uint8_t kind : kListKinds) {
        const std::vector<CellRectangle> rectangles = mergeCellsOfKind(tiles, kind);
        appendInt(companion, static_cast<int32_t>(rectangles.size()));
        for (const CellRectangle& r : rectangles) {
            for (int32_t value : {r.x, r.y, r.width, r.height}) {
                appendInt(companion, value);
            }
        }
    }
    // A single byte holds the count, followed by two bytes per region: its key and 1 for Up or 0
    // for the other side.
    companion.push_back(static_cast<uint8_t>(regions.size()));
    for (size_t key = 0; key < regions.size(); ++key) {
        companion.push_back(static_cast<uint8_t>(key));
        companion.push_back(regions[key] == Side::Up ? 1 : 0);
    }
    appendInt(companion, tiles.height);
    appendInt(companion, tiles.width);
    companion.reserve(companion.size() + 2 * keys.size());
    // Column by column: for height 2 the order is (0,0), (0,1), (1,0), (1,1) and so on. Two bytes
    // go out per cell, and a cell without a region, key -1, becomes FF 00. A 3 by 2 map with one
    // region and no rectangles takes 20 + 20 + 1 + 2 + 8 + 12 = 63 bytes in total.
    for (int32_t x = 0; x < tiles.width; ++x) {
        for (int32_t y = 0; y < tiles.height; ++y) {
            companion.push_back(static_cast<uint8_t>(keys[size_t(y) * size_t(tiles.width) + size_t(x)]));
            companion.push_back(0);
        }
    }
    return true;
}

} // namespace LevelChunkCompiler
