#pragma once

#include "Levels/ChunkMapObject.h"
#include "Levels/ChunkMapTileset.h"
#include "Levels/DecorationSettings.h"

#include "Server/ObjectData.h"

#include "Foundation/TiledLayerData.h"

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BaseFile;
class BinaryFile;
class Level;
class LevelChunk;
class XMLFile;

// Reads one chunk of a level from its Tiled map and the map's compiled companion file. A reader serves
// one load on the chunk's loading thread and touches only itself and the chunk it builds.
//
// The map gives the header (size in cells, tile size in pixels), the tilesets and the object layers;
// the companion file, written by the level-chunk compiler from the map's tile layers, gives the split
// rectangles and the regions. Map reads follow XMLFile's failure rule: the first missing attribute or
// element fails the map, and every later read gives empty text, 0 or no elements.
class ChunkMapReader
{
public:
    // Largest width and height of a chunk map, and largest cell count, in cells: the level-chunk
    // compiler's, so every map it compiles loads.
    static constexpr int32_t kMaxMapEdge = kMaxTiledMapEdge;
    static constexpr int64_t kMaxMapCells = kMaxTiledMapCells;

    ChunkMapReader() = default;
    ChunkMapReader(const ChunkMapReader&) = delete;
    ChunkMapReader& operator=(const ChunkMapReader&) = delete;

    // The chunk of that name for the level; always a chunk. The companion file is the user data
    // folder's copy when current, else the content folder's when current, else one the registered
    // compiler writes into the user data folder; the content folder is never written. A chunk whose
    // name is refused, whose map cannot be read or for which no current companion file can be had is
    // a failed load: 0 x 0, with its load error naming the map and the reason (logged), so its level
    // is not played without the floor and regions the companion gives.
    std::unique_ptr<LevelChunk> readChunk(Level* level, std::string chunkName);

    // Whether the companion file was written from the map's current bytes: false when either file has
    // failed or the companion holds fewer than 20 bytes, else its next 20 bytes (all of them read)
    // compared with the SHA-1 of the map's bytes.
    bool isCompiledFileCurrent(BinaryFile& companion, XMLFile& map);
    // The split's five rectangle lists from the companion, marked into the chunk's cells.
    void readSplitGeometry(BaseFile& companion);
    // The region table and region grid from the companion into the chunk. Reads only bytes that are
    // there; a grid whose row and column counts are not the chunk's height and width is skipped;
    // region keys outside the table, repeated keys and a negative count are ignored (each logged).
    void readRegions(BaseFile& companion);

    // The map's tile size from the current "map" element; a tile edge of 0 or less fails the map.
    void readTileSize(XMLFile& map);
    // The map's size in cells from the current "map" element; (0, 0), with the map failed and logged,
    // when an edge is below 1 or above kMaxMapEdge or the map holds more than kMaxMapCells cells.
    Vector2i readMapSize(XMLFile& map);
    // Every tileset of the current "map" element, then every object layer with the cell offset.
    void readMap(XMLFile& map, Vector2i offset);
    // Appends the tileset of the current "tileset" element, following an external tileset file (a
    // "source" inside the game's root) when it names one.
    void readTileset(XMLFile& map);
    // Name, tile size, tile count and image (or, for an image collection, its tiles) of the current
    // "tileset" element of a map or tileset file.
    void readTilesetElement(XMLFile& file, ChunkMapTileset& tileset);
    // Both edge rows from the chunk's cells: per edge column the first row from 1 down whose cell has
    // kind 1, else height / 2 (also for a chunk without cells).
    void estimateEdgeRows();
    // Every property but "script", its name lower-cased and its value read as a number (0 when none).
    std::map<std::string, float>
    readScriptParameters(const std::map<std::string, std::string>& properties) const;

    // Reads every object of the current "objectgroup" element, then hands them on in document order:
    // a tile object whose gid names no tile is left out (logged with the object's id).
    void readObjectGroup(XMLFile& map, Vector2i offset);
    // The current "object" element in cells; moves the current node into its properties. A tile
    // object's y is its bottom edge, with or without a written size, as Tiled draws it; the record holds
    // its top. Flip bits of the gid become the record's flags; a property without a "value" attribute
    // takes the element's text (how Tiled writes a value with line breaks).
    ChunkMapObject readObject(XMLFile& map, Vector2i offset);
    // The last declared tileset whose firstgid is not above gid, else the first; null for a map
    // without tilesets.
    const ChunkMapTileset* findTileset(int32_t gid) const;
    // Whether a tileset of the map holds the tile of gid (flip bits already off): false for a gid below
    // every firstgid, past its tileset's tile count or missing from its image collection.
    bool namesTile(int32_t gid) const;
    // The chunk's edge rows from the "left" and "right" objects of the "Trigger Areas" layers of the
    // current "map" element; both from the estimate unless both markers are there.
    void readEdgeMarkers(XMLFile& map);

    // Sorts an object that shows no tile into a decoration holder, a script area, a trigger, particle,
    // camera or activation region of the chunk.
    void addSpecialObject(ChunkMapObject object);
    void readScriptArea(ChunkMapObject object, Rectanglei area);
    void readParticleArea(ChunkMapObject object, Rectanglei area);
    void readCameraRegion(ChunkMapObject object, Rectanglei area);

    // Makes a tile object what its tileset (by name, with case) and its tile number there say: a marker,
    // character, machine or decoration of the chunk. Tiles of other tilesets and other numbers are
    // dropped.
    void addGameObject(ChunkMapObject object);
    // The markers and zones of the "objects" tileset, and the totem and Wuz of "cast". Points are the
    // object's centre, but for power-ups, totems and Wuz, which stand at its top-left corner.
    void readCamera(ChunkMapObject object);
    void readDiamondLocation(ChunkMapObject object);
    void readColorShift(ChunkMapObject object);
    void readMusicZone(ChunkMapObject object);
    // Pim's start half the players' checkpoint distance left of the centre, Lox's as far right.
    void readStartPair(ChunkMapObject object);
    void readStartPoint(ChunkMapObject object, int32_t character);
    void readGravityLeak(ChunkMapObject object);
    void readPowerup(ChunkMapObject object);
    // A music zone of every channel, then the totem.
    void readTotem(ChunkMapObject object);
    void readWuz(ChunkMapObject object);
    // The middle of the rectangle's bottom edge when the region of its top-left cell is the down side
    // (also when no region holds that cell), else of its top edge; moved half a cell into the rectangle.
    Vector2 getInsetStandingPoint(ChunkMapObject object) const;
    // The same without the half-cell move.
    Vector2 getStandingPoint(ChunkMapObject object) const;

    // The characters and machines. sizeClass becomes 3 for a final boss.
    void readEnemy(ChunkMapObject object, int32_t objectType, int32_t sizeClass);
    void readFin(ChunkMapObject object);
    // The fin's loves and hates from the INHABITANT_LOVES_ and INHABITANT_HATES_ constants.
    void applyDefaultAttitudes(FinData& fin) const;
    // The object's "love", "hate" and "ignore" lists over the fin's sets, each list over the ones before.
    void readAttitudes(const ChunkMapObject& object, FinData& fin) const;
    // The words of a comma-separated list, spaces removed, empty words dropped.
    static std::vector<std::string> splitAttitudeList(const std::string& text);
    // The target a word names (with case); any word it does not know names the enemies.
    static InhabitantTarget parseAttitudeTarget(const std::string& word);
    // Dropped (logged) when its "level" names no level, as a name or a code, and is not "back".
    void readSecretMan(ChunkMapObject object, int32_t tileNumber);
    // Dropped (logged) for a tile number or LEVELMAN_FAMILY_SIZE below 1.
    void readLevelMan(ChunkMapObject object, int32_t tileNumber);
    // A machine record at depth 1, else a decoration; dropped when "machines" has no model for the
    // tile.
    void readMachinePart(ChunkMapObject object, int32_t tileNumber);
    // Dropped when "machines" has no model for the tile.
    void readValve(ChunkMapObject object, int32_t tileNumber);

    // A decoration of the tile's decoration set: tiles of the image's first row are the upper side's,
    // every later one the lower side's, numbered on from the first row's width. Dropped (logged) when
    // the tileset's tile width is below 1.
    void addDecorationTile(ChunkMapObject object, int32_t tileNumber);
    // Fills settings from the object's position, size and properties, then derives the parallax speed,
    // scale and swatches the properties leave out from the depth and side.
    void readDecorationSettings(DecorationSettings& settings, ChunkMapObject object, int32_t tileIndex,
                                bool up) const;
    static void setDefaultSwatch1(DecorationSettings& settings);
    static void setDefaultSwatch2(DecorationSettings& settings);
    static void setDefaultParallaxSpeed(DecorationSettings& settings);
    // "column,row", or "row" with the default column.
    static void parseSwatch(const std::string& text, int32_t& column, int32_t& row, int32_t defaultColumn);

    // The chunk the reader fills (not owned); readChunk sets it to the chunk it makes.
    void setChunk(LevelChunk* target) { chunk = target; }
    const std::vector<ChunkMapTileset>& getTilesets() const { return tilesets; }

private:
    // Fails the map with a log line naming the map and the reason.
    void failMap(XMLFile& map, const std::string& reason);
    // The companion file of the map, opened and positioned after its digest, when a current one is
    // found or made; null otherwise, with the reason in failure.
    std::unique_ptr<BinaryFile> openCompanionFile(XMLFile& map, std::string& failure);
    // The companion at companionPath in directory (empty: the game's root) when it is the current one
    // of map; null otherwise. One that is missing from the root, too large or not current is named in
    // the log.
    // Starts the lines that name what was refused or mended in the companion file.
    std::string companionSource() const;
    std::unique_ptr<BinaryFile> openCurrentCompanion(XMLFile& map, const std::string& companionPath,
                                                     const std::string& directory);

    LevelChunk* chunk = nullptr;
    std::string mapPath;
    std::vector<ChunkMapTileset> tilesets;
    int32_t tileWidth = -1;
    int32_t tileHeight = -1;
};
