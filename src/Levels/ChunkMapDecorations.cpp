/*
 * Turns a tile object whose tileset is a decoration set into DecorationSettings and adds them to
 * the chunk. addDecorationTile derives the side and tile index from the tile number, and
 * readDecorationSettings then copies the object's properties over the defaults. Only after that
 * are the parallax speed, scale and swatches that were not given worked out, because they depend
 * on the final depth and side. The helpers for these defaults are static and work on the settings
 * alone.
 */
#include "Levels/ChunkMapReader.h"
#include "Levels/LevelChunk.h"
#include "Levels/PrintableName.h"

#include "Foundation/Constants.h"
#include "Foundation/Log.h"
#include "Foundation/SaveServices.h"
#include "Foundation/StringUtils.h"

#include <utility>

namespace {

// The mask a "limbo" text names: a listed level's number, the limbo or the level mask, else the number
// of the level whose code the text is (0 for none).
int32_t limboMask(const std::string& text)
{
    const SaveServices& levels = saveServices();
    // The listed name is tried first, so a level called "limbo" or "level" would win over the mask
    // of that word.
    if (levels.hasLevel(text)) {
        return levels.getLevelNumber(text);
    }
    if (text == "limbo") {
        return LIMBO_LIMBO_MASK;
    }
    if (text == "level") {
        return LIMBO_LEVEL_MASK;
    }
    return levels.getLevelNumberFromCode(text);
}

} // namespace

void ChunkMapReader::addDecorationTile(ChunkMapObject object, int32_t tileNumber)
{
    const ChunkMapTileset* tileset = findTileset(object.gid);
    if (tileset == nullptr) {
        return;
    }
    const int32_t tilesPerRow = tileset->getTilesPerRow();
    if (tileset->tileSize.x <= 0) {
        Log::write("Chunk map " + mapPath + ": the decoration set \"" + printableName(tileset->name) +
                   "\" has the tile width " + std::to_string(tileset->tileSize.x) +
                   "; its decoration of tile " + std::to_string(tileNumber) + " is left out");
        return;
    }
    // Tile numbers start at 1. With 8 tiles per row, tiles 1 to 8 are the upper side with index 1
    // to 8, tile 9 is index 1 of the lower side and tile 17 its index 9.
    DecorationSettings settings;
    settings.imageName = tileset->name;
    const bool up = tileNumber <= tilesPerRow;
    readDecorationSettings(settings, std::move(object), up ? tileNumber : tileNumber - tilesPerRow, up);
    chunk->addDecoration(settings);
}

void ChunkMapReader::readDecorationSettings(DecorationSettings& settings, ChunkMapObject object,
                                            int32_t tileIndex, bool up) const
{
    settings.up = up;
    settings.position = object.position;
    // A tile flipped horizontally in the map is drawn mirrored there, as the "mirror" setting mirrors it.
    settings.mirror = object.flippedHorizontally;
    bool parallaxGiven = false;
    bool scaleGiven = false;
    bool swatch1Given = false;
    bool swatch2Given = false;
    // The map is walked in key order, not in the order the properties were written. "limbo"
    // therefore comes before "mask", and an object with both ends up with the value of "mask".
    for (const auto& [key, value] : object.properties) {
        // An empty value counts as not given, so the derived default still applies.
        if (value.empty()) {
            continue;
        }
        if (key == "depth") {
            settings.depth = stringToFloat(value);
        } else if (key == "parallaxspeed") {
            settings.parallaxSpeed = stringToFloat(value);
            parallaxGiven = true;
        } else if (key == "scale") {
            settings.scale = stringToVector2(value);
            scaleGiven = true;
        } else if (key == "swatch1") {
            parseSwatch(value, settings.swatch1Column, settings.swatch1Row, PALETTES_COORDINATE_DECORATION_X);
            swatch1Given = true;
        } else if (key == "swatch2") {
            parseSwatch(value, settings.swatch2Column, settings.swatch2Row, PALETTES_COORDINATE_DECORATION_X);
            swatch2Given = true;
        } else if (key == "mirror") {
            // The flip is kept whatever the property says: a flipped tile with "mirror" set to
            // false stays mirrored.
            settings.mirror = stringToBool(value) || object.flippedHorizontally;
        } else if (key == "cloudspeed") {
            settings.cloudSpeed = stringToFloat(value);
        } else if (key == "cloudleftbound") {
            settings.cloudLeftBound = stringToFloat(value);
        } else if (key == "cloudrightbound") {
            settings.cloudRightBound = stringToFloat(value);
        } else if (key == "limbo") {
            settings.masked = true;
            settings.maskValue = limboMask(value);
        } else if (key == "masker") {
            settings.masker = truncateToInt32(stringToFloat(value));
        } else if (key == "mask") {
            settings.masked = true;
            settings.maskValue = truncateToInt32(stringToFloat(value));
        }
    }
    // Set outside the loop, so an object without the property gets an empty palette name.
    settings.palette = object.getProperty("palette");
    if (!parallaxGiven) {
        setDefaultParallaxSpeed(settings);
    }
    if (!scaleGiven) {
        // Deeper means smaller: depth 4 gives scale 0.25 and depth 0.5 gives 2. Depth 0 takes 1 to
        // avoid dividing by zero.
        const float scale = settings.depth == 0.0f ? 1.0f : 1.0f / settings.depth;
        settings.scale = Vector2(scale, scale);
    }
    if (!swatch1Given) {
        setDefaultSwatch1(settings);
    }
    if (!swatch2Given) {
        setDefaultSwatch2(settings);
    }
    settings.tileIndex = tileIndex;
    settings.size = object.size;
}

void ChunkMapReader::setDefaultSwatch1(DecorationSettings& settings)
{
    // Only a depth of exactly 1 takes this swatch, on both sides. Any other depth is split into
    // far and near by the threshold, and a depth equal to the threshold counts as near.
    if (settings.depth == 1.0f) {
        settings.swatch1Column = 1;
        settings.swatch1Row = 1;
    } else if (settings.depth > DECORATION_DEFAULT_FAR_NEAR_DEPTH) {
        settings.swatch1Column = DECORATION_DEFAULT_SWATCH1_FAR_COLUMN;
        settings.swatch1Row =
            settings.up ? DECORATION_DEFAULT_SWATCH1_FAR_UP_ROW : DECORATION_DEFAULT_SWATCH1_FAR_DOWN_ROW;
    } else {
        settings.swatch1Column = DECORATION_DEFAULT_SWATCH1_NEAR_COLUMN;
        settings.swatch1Row =
            settings.up ? DECORATION_DEFAULT_SWATCH1_NEAR_UP_ROW : DECORATION_DEFAULT_SWATCH1_NEAR_DOWN_ROW;
    }
}

void ChunkMapReader::setDefaultSwatch2(DecorationSettings& settings)
{
    settings.swatch2Column = DECORATION_DEFAULT_SWATCH2_COLUMN;
    settings.swatch2Row =
        settings.up ? DECORATION_DEFAULT_SWATCH2_UP_ROW : DECORATION_DEFAULT_SWATCH2_DOWN_ROW;
}

void ChunkMapReader::setDefaultParallaxSpeed(DecorationSettings& settings)
{
    // Depths below 1 must not reach the formula: depth 0 would give a speed of -0.5, and depth -2
    // would make t zero and divide by it.
    if (settings.depth < 1.0f) {
        settings.parallaxSpeed = 0.0f;
        return;
    }
    // The speed grows from 0 towards 1 without reaching it on paper: depth 1 gives t = 1 and speed
    // 0, depth 4 gives t = 2 and speed 0.5, depth 10 gives t = 4 and speed 0.75.
    const float t = (settings.depth - 1.0f) / 3.0f + 1.0f;
    settings.parallaxSpeed = 1.0f - 1.0f / t;
}

void ChunkMapReader::parseSwatch(const std::string& text, int32_t& column, int32_t& row,
                                 int32_t defaultColumn)
{
    // The text is cut at the first comma: "3,5" sets column 3 and row 5, while "5" sets row 5 in
    // the default column.
    const size_t comma = text.find(',');
    if (comma == std::string::npos) {
        column = defaultColumn;
        row = stringToInt(text);
    } else {
        column = stringToInt(text.substr(0, comma));
        row = stringToInt(text.substr(comma + 1));
    }
}
