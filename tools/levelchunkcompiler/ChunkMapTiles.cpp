/*
 * Turns the XML text of a Tiled map into two grids of equal size, one of cell kinds and one of
 * sides, or stops at the first thing it cannot accept and gives a reason. The tilesets are gone
 * through before the layers, because a layer's global tile ids mean nothing until the firstgid of
 * "splitkinds" is known. Each accepted layer is decoded into a shared number buffer, rebased to
 * tile numbers counted from 1, and then checked tile by tile against what that layer may hold.
 * Zero stands for an empty cell throughout.
 */
#include "levelchunkcompiler/ChunkMapTiles.h"

#include "Foundation/TiledLayerData.h"
#include "Foundation/TiledTilesetSource.h"

#include "xml/TinyXmlText.h"
#include "xml/XMLNesting.h"

#include <tinyxml.h>

#include <cstring>

namespace LevelChunkCompiler {

namespace {

// Tiled maps nest five deep (map, object layer, object, properties, property); anything far deeper is
// not a map, and refusing it keeps TinyXML's recursion off the end of the stack.
constexpr int kMaxNesting = 64;
// Compared with the numbers readLayerTiles leaves behind, which count from 1 within "splitkinds",
// and not with raw gids.
constexpr uint32_t kDownSideTile = 7;
constexpr uint32_t kUpSideTile = 8;

// The attribute as a whole decimal integer; false when it is absent or anything else.
bool readInteger(const TiXmlElement& element, const char* name, int64_t& value)
{
    // An absent, empty or lone "-" attribute returns before value is touched; a bad character
    // further on leaves the digits read so far in it, so callers use value only after true. A
    // leading "+" or a space is refused too.
    const char* text = element.Attribute(name);
    if (text == nullptr || *text == '\0') {
        return false;
    }
    bool negative = *text == '-';
    const char* digit = negative ? text + 1 : text;
    if (*digit == '\0') {
        return false;
    }
    value = 0;
    for (; *digit != '\0'; ++digit) {
        // The bound is tested before the next digit is added, so value ends at no more than ten
        // times 2^40 plus 9, about 1.1e13, and the multiplication cannot overflow however many
        // digits the text has.
        if (*digit < '0' || *digit > '9' || value > (int64_t(1) << 40)) {
            return false;
        }
        value = value * 10 + (*digit - '0');
    }
    if (negative) {
        value = -value;
    }
    return true;
}

// Column and row count from 0: index 7 in a map 5 wide is column 2, row 1. The width must not be
// 0, which holds because readChunkMapTiles refuses sizes below 1 before any layer is read.
std::string cellText(const char* layer, int64_t index, int32_t width)
{
    return std::string("layer \"") + layer + "\", column " + std::to_string(index % width) + ", row " +
           std::to_string(index / width);
}

// The tile numbers of one layer, gid 0 as 0; false with a reason.
bool readLayerTiles(const TiXmlElement& layer, const char* name, const ChunkMapTiles& tiles, int64_t firstgid,
                    std::vector<uint32_t>& numbers, std::string& error)
{
    int64_t width = 0;
    int64_t height = 0;
    // The layer must match the map exactly, since the index into numbers is also used as the index
    // into the map's grids.
    if (!readInteger(layer, "width", width) || !readInteger(layer, "height", height) ||
        width != tiles.width || height != tiles.height) {
        error = std::string("layer \"") + name + "\" is not the size of the map";
        return false;
    }
    const TiXmlElement* data = layer.FirstChildElement("data");
    if (data == nullptr) {
        error = std::string("layer \"") + name + "\" has no data";
        return false;
    }
    const int64_t cells = int64_t(tiles.width) * tiles.height;
    std::string reason;
    if (!decodeTiledLayerData(*data, cells, numbers, reason)) {
        error = std::string("layer \"") + name + "\" " + reason;
        return false;
    }
    for (int64_t index = 0; index < cells; ++index) {
        // A reference, so the gids are replaced by tile numbers in place.
        uint32_t& number = numbers[static_cast<size_t>(index)];
        // A split or region tile has no orientation: a flipped or rotated one is still its tile, as
        // Tiled draws it.
        const uint32_t gid = number & ~kTiledFlagBits;
        if (gid == 0) {
            number = 0;
            continue;
        }
        // Tested only once a cell is found to hold a tile, so a layer with nothing but empty cells
        // passes even when the map has no "splitkinds".
        if (firstgid <= 0) {
            error =
                cellText(name, index, tiles.width) + ": a tile, but the map has no tileset \"splitkinds\"";
            return false;
        }
        // Only gids below firstgid are caught here. One from a tileset that starts later becomes a
        // large tile number instead, which readChunkMapTiles then refuses as having no meaning.
        if (int64_t(gid) < firstgid) {
            error = cellText(name, index, tiles.width) + ": a tile of another tileset than \"splitkinds\"";
            return false;
        }
        // With firstgid 10, gid 16 becomes tile 7. The result is at least 1, so it can't be
        // mistaken for an empty cell.
        number = static_cast<uint32_t>(int64_t(gid) - firstgid + 1);
    }
    return true;
}

// The name of a tileset element, following an external tileset's file; false with a reason.
bool readTilesetName(const TiXmlElement& tileset, const MapLocation* location, std::string& name,
                     std::string& error)
{
    const char* source = tileset.Attribute("source");
    if (source == nullptr) {
        // A tileset without a name is no error: it yields an empty name, which does not match
        // "splitkinds", and is passed over.
        const char* own = tileset.Attribute("name");
        name = own != nullptr ? own : "";
        return true;
    }
    if (location == nullptr) {
        error =
            std::string("the external tileset \"") + source + "\" cannot be followed without the map's place";
        return false;
    }
    std::string path;
    if (!resolveTilesetSource(location->relativePath, source, path, error)) {
        return false;
    }
    std::string text;
    // An empty std::function would throw when called, so it is tested first and treated like a
    // file that cannot be read.
    if (!location->readFile || !location->readFile(path, text)) {
        error = "the tileset file " + path + " cannot be read";
        return false;
    }
    const std::string document = Platform::makeTinyXmlText(text);
    TiXmlDocument parsed;
    // Text that nests too deep is never parsed. The document then stays empty without an error,
    // its root is null, and the check below refuses it.
    if (Platform::measureXmlNesting(document.c_str(), kMaxNesting) <= kMaxNesting) {
        parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UTF8);
    }
    const TiXmlElement* root = parsed.Error() ? nullptr : parsed.RootElement();
    // Refusing a file that has a source of its own keeps the following to a single step, so
    // tileset files that point at each other cannot cause a loop.
    if (root == nullptr || std::strcmp(root->Value(), "tileset") != 0 ||
        root->Attribute("source") != nullptr) {
        error = "the tileset file " + path + " holds no tileset of its own";
        return false;
    }
    const char* own = root->Attribute("name");
    name = own != nullptr ? own : "";
    return true;
}

// An accepted number is stored unchanged as the cell's kind. Tile 2 is left out, and 7 and 8
// belong to the other layer.
bool isCellKind(uint32_t tile)
{
    return tile == 1 || tile == 3 || tile == 4 || tile == 5 || tile == 6;
}

} // namespace

bool readChunkMapTiles(const std::string& text, ChunkMapTiles& tiles, std::string& error,
                       const MapLocation* location)
{
    // Clears what an earlier call left. Size and grids are filled in as reading goes on, so after
    // false tiles may be partly filled and is not to be used.
    tiles = ChunkMapTiles();
    const std::string document = Platform::makeTinyXmlText(text);
    if (Platform::measureXmlNesting(document.c_str(), kMaxNesting) > kMaxNesting) {
        error = "the XML nests deeper than " + std::to_string(kMaxNesting) + " elements";
        return false;
    }
    TiXmlDocument parsed;
    parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (parsed.Error()) {
        error = std::string("not well-formed XML (") + parsed.ErrorDesc() + ", line " +
                std::to_string(parsed.ErrorRow()) + ")";
        return false;
    }
    const TiXmlElement* map = parsed.RootElement();
    if (map == nullptr || std::strcmp(map->Value(), "map") != 0) {
        error = "the root element is not \"map\"";
        return false;
    }
    int64_t width = 0;
    int64_t height = 0;
    // The order matters: both edges are bounded before the product is formed, as two values near
    // 1.1e13, which readInteger can return, would overflow int64_t when multiplied.
    if (!readInteger(*map, "width", width) || !readInteger(*map, "height", height) || width < 1 ||
        height < 1 || width > kMaxTiledMapEdge || height > kMaxTiledMapEdge ||
        width * height > kMaxTiledMapCells) {
        error = "the map's width and height are not whole numbers from 1 to " +
                std::to_string(kMaxTiledMapEdge) + " with at most " + std::to_string(kMaxTiledMapCells) +
                " cells";
        return false;
    }
    const char* infinite = map->Attribute("infinite");
    if (infinite != nullptr && std::strcmp(infinite, "0") != 0) {
        error = "an infinite map";
        return false;
    }
    tiles.width = static_cast<int32_t>(width);
    tiles.height = static_cast<int32_t>(height);

    int64_t firstgid = 0;
    // Each tileset's name is looked up, even of those not needed, so an external tileset that
    // cannot be followed refuses the map whichever one it is. The firstgid comes from the map's
    // own element, never from the external file.
    for (const TiXmlElement* tileset = map->FirstChildElement("tileset"); tileset != nullptr;
         tileset = tileset->NextSiblingElement("tileset")) {
        std::string name;
        if (!readTilesetName(*tileset, location, name, error)) {
            return false;
        }
        if (name != "splitkinds") {
            continue;
        }
        if (firstgid != 0) {
            error = "the tileset \"splitkinds\" twice";
            return false;
        }
        // At least 1 is required because 0 means "not found yet", both in the check for a second
        // "splitkinds" above and in readLayerTiles.
        if (!readInteger(*tileset, "firstgid", firstgid) || firstgid < 1 ||
            firstgid >= int64_t(kTiledFlagBits)) {
            error = "the tileset \"splitkinds\" has no valid firstgid";
            return false;
        }
    }

    const size_t cells = static_cast<size_t>(width * height);
    tiles.kinds.assign(cells, 0);
    tiles.sides.assign(cells, Side::None);
    bool haveSplit = false;
    bool haveRegions = false;
    std::vector<uint32_t> numbers;
    // Only direct children of the root are visited; a layer nested inside another element is
    // passed over.
    for (const TiXmlElement* layer = map->FirstChildElement("layer"); layer != nullptr;
         layer = layer->NextSiblingElement("layer")) {
        const char* name = layer->Attribute("name");
        const bool split = name != nullptr && std::strcmp(name, "split") == 0;
        const bool regions = name != nullptr && std::strcmp(name, "regions") == 0;
        if (!split && !regions) {
            continue;
        }
        // Bound to the flag of the layer at hand, so "split" and "regions" may come in either
        // order but each only once.
        bool& seen = split ? haveSplit : haveRegions;
        if (seen) {
            error = std::string("the layer \"") + name + "\" twice";
            return false;
        }
        seen = true;
        if (!readLayerTiles(*layer, name, tiles, firstgid, numbers, error)) {
            return false;
        }
        for (size_t i = 0; i < cells; ++i) {
            const uint32_t tile = numbers[i];
            if (tile == 0) {
                continue;
            }
            // The two layers accept disjoint tiles: 7 in "split" or 1 in "regions" falls through
            // to the error. The cast loses nothing, as isCellKind lets through no number above 6.
            if (split && isCellKind(tile)) {
                tiles.kinds[i] = static_cast<uint8_t>(tile);
            } else if (regions && (tile == kDownSideTile || tile == kUpSideTile)) {
                tiles.sides[i] = tile == kDownSideTile ? Side::Down : Side::Up;
            } else {
                error = cellText(name, static_cast<int64_t>(i), tiles.width) + ": tile " +
                        std::to_string(tile) + " of \"splitkinds\" has no meaning in this layer";
                return false;
            }
        }
    }
    return true;
}

} // namespace LevelChunkCompiler
