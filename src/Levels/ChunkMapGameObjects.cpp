/*
 * Sorts tile objects by the name of their tileset and their tile number, and turns them into the
 * chunk's cameras, zones, start points and object records. addGameObject picks a handler table, or
 * calls a reader directly for secret men, level men and decorations. The table's dispatch then
 * calls the matching reader method, which fills a record from the object's properties and hands it
 * to the chunk. Points that stand on an edge look up the chunk's regions, so the regions have to
 * be read before the objects, as readChunk does.
 */
#include "Levels/ChunkMapReader.h"
#include "Levels/ChunkRegionGrid.h"
#include "Levels/DecorationSets.h"
#include "Levels/LevelChunk.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"

#include <array>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// One tile of a tileset looked up by number: the constant holding the number, and what the tile
// becomes (the reader, the object, its tile number).
struct TileHandler
{
    // A pointer rather than a value: the constant is read at each dispatch, so the tables do not
    // depend on the order in which the static objects of different source files are initialised.
    const int32_t* tileNumber;
    // A plain function pointer, which lambdas without captures convert to. A handler that needs
    // fixed extra values gets them as template arguments instead.
    void (*read)(ChunkMapReader& reader, const ChunkMapObject& object, int32_t tileNumber);
};

// Character numbers, as passed to addStartPoint.
constexpr int32_t kPim = 0;
constexpr int32_t kLox = 1;
// Enemy types, as passed to readEnemy. This is a numbering apart from the characters, so kLox and
// kBouncer may both be 1.
constexpr int32_t kBouncer = 1;
constexpr int32_t kWalker = 2;
constexpr int32_t kCrow = 3;

// Binds an enemy type and size class at compile time, so that each pair becomes a function of the
// TileHandler signature. The tile number is not needed, as the table entry has already settled
// both values.
template <int32_t Type, int32_t SizeClass>
void readEnemyOf(ChunkMapReader& reader, const ChunkMapObject& object, int32_t)
{
    reader.readEnemy(object, Type, SizeClass);
}

// Binds the character in the same way for the tiles that start a single one.
template <int32_t Character> void readStartOf(ChunkMapReader& reader, const ChunkMapObject& object, int32_t)
{
    reader.readStartPoint(object, Character);
}

// Passes the tile number on, because the sixteen part tiles share this handler and readMachinePart
// has to tell them apart.
void readPart(ChunkMapReader& reader, const ChunkMapObject& object, int32_t tileNumber)
{
    reader.readMachinePart(object, tileNumber);
}

// Tiles of the "objects" tileset. A combined start and a save point are read alike, each giving a
// start point for both characters.
const std::array<TileHandler, 10> kObjectTiles{{
    {&LEVEL_CAMERA_GID, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readCamera(o); }},
    {&LEVEL_DIAMOND_GID,
     [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readDiamondLocation(o); }},
    {&LEVEL_COLOR_SHIFT_GID,
     [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readColorShift(o); }},
    {&LEVEL_AUDIO_MUSIC_GID, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readMusicZone(o); }},
    {&LEVEL_COMBINED_START, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readStartPair(o); }},
    {&LEVEL_PIM_START, readStartOf<kPim>},
    {&LEVEL_LOX_START, readStartOf<kLox>},
    {&LEVEL_SAVE_POINT_GID, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readStartPair(o); }},
    {&LEVEL_LEAK_GID, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readGravityLeak(o); }},
    {&LEVEL_POWERUP_GID, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readPowerup(o); }},
}};

const std::array<TileHandler, 17> kMachineTiles{{
    {&LEVEL_MACHINE_PART_01_GID, readPart},
    {&LEVEL_MACHINE_PART_02_GID, readPart},
    {&LEVEL_MACHINE_PART_03_GID, readPart},
    {&LEVEL_MACHINE_PART_04_GID, readPart},
    {&LEVEL_MACHINE_PART_05_GID, readPart},
    {&LEVEL_MACHINE_PART_06_GID, readPart},
    {&LEVEL_MACHINE_PART_07_GID, readPart},
    {&LEVEL_MACHINE_PART_08_GID, readPart},
    {&LEVEL_MACHINE_PART_09_GID, readPart},
    {&LEVEL_MACHINE_PART_10_GID, readPart},
    {&LEVEL_MACHINE_PART_11_GID, readPart},
    {&LEVEL_MACHINE_PART_12_GID, readPart},
    {&LEVEL_MACHINE_PART_13_GID, readPart},
    {&LEVEL_MACHINE_PART_14_GID, readPart},
    {&LEVEL_MACHINE_PART_15_GID, readPart},
    {&LEVEL_MACHINE_PART_16_GID, readPart},
    {&LEVEL_MACHINE_VALVE_GID,
     [](ChunkMapReader& r, const ChunkMapObject& o, int32_t n) { r.readValve(o, n); }},
}};

// The second template argument is the size class: 0 for the normal enemy, 1 for the big and 2 for
// the huge one. The last three tiles are not enemies of this kind and have readers of their own.
const std::array<TileHandler, 9> kCastTiles{{
    {&LEVEL_BOUNCER_GID, readEnemyOf<kBouncer, 0>},
    {&LEVEL_BIG_BOUNCER_GID, readEnemyOf<kBouncer, 1>},
    {&LEVEL_CRAWLER_GID, readEnemyOf<kWalker, 0>},
    {&LEVEL_BIG_CRAWLER_GID, readEnemyOf<kWalker, 1>},
    {&LEVEL_HUGE_CRAWLER_GID, readEnemyOf<kWalker, 2>},
    {&LEVEL_CROW_GID, readEnemyOf<kCrow, 0>},
    {&LEVEL_FIN_GID, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readFin(o); }},
    {&LEVEL_TOTEM_GID, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readTotem(o); }},
    {&LEVEL_WUZ_GID, [](ChunkMapReader& r, const ChunkMapObject& o, int32_t) { r.readWuz(o); }},
}};

// Every handler whose constant holds the tile number, in table order.
template <size_t N>
void dispatch(const std::array<TileHandler, N>& handlers, ChunkMapReader& reader,
              const ChunkMapObject& object, int32_t tileNumber)
{
    // The loop does not stop at a match, so two entries whose constants hold the same number both
    // run. A number without an entry does nothing.
    for (const TileHandler& handler : handlers) {
        if (*handler.tileNumber == tileNumber) {
            handler.read(reader, object, tileNumber);
        }
    }
}

// The point of a rectangle's edge toward its region's gravity: the bottom edge on the down side (kind
// 1, also where no region holds the cell), else the top edge; inset cells into the rectangle.
Vector2 standingPoint(const LevelChunk& chunk, const ChunkMapObject& object, float inset)
{
    // The region is looked up at the top-left corner, cut to a whole cell, not at the point
    // returned: an object at (4.6, 7.2) asks for cell (4, 7).
    const ChunkRegionGrid* region =
        chunk.getRegionAtCell(truncateToInt32(object.position.x), truncateToInt32(object.position.y));
    const bool downSide = region == nullptr || region->getKind() == ChunkRegionGrid::kDown;
    const float x = object.position.x + object.size.x / 2.0f;
    // For an object at y 10 with height 2 and inset 0.5, the down side gives 11.5 and the other
    // side 10.5. The inset moves the point into the rectangle in both cases.
    const float y = downSide ? object.position.y + object.size.y - inset : object.position.y + inset;
    return Vector2(x, y);
}

} // namespace

void ChunkMapReader::addGameObject(ChunkMapObject object)
{
    const ChunkMapTileset* tileset = findTileset(object.gid);
    if (tileset == nullptr) {
        return;
    }
    // Tile numbers count from 1 within the tileset: gid 105 in a tileset whose firstgid is 101 is
    // tile 5.
    const int32_t tileNumber = object.gid - tileset->firstgid + 1;
    // The reference points into the reader's tileset and not into the object, so it stays valid
    // when the object is moved from below.
    const std::string& name = tileset->name;
    if (name == LEVEL_TILESET_OBJECTS) {
        dispatch(kObjectTiles, *this, object, tileNumber);
    } else if (name == LEVEL_TILESET_MACHINES) {
        // With machines disabled, their tiles are dropped here without falling through to the
        // decoration sets.
        if (!DEBUGGING_DISABLE_MACHINES) {
            dispatch(kMachineTiles, *this, object, tileNumber);
        }
    } else if (name == LEVEL_TILESET_CAST) {
        dispatch(kCastTiles, *this, object, tileNumber);
    } else if (name == LEVEL_TILESET_SECRETMEN) {
        if (!DEBUGGING_DISABLE_SECRET_MEN) {
            readSecretMan(std::move(object), tileNumber);
        }
    } else if (name == LEVEL_TILESET_LEVELMEN) {
        readLevelMan(std::move(object), tileNumber);
    } else {
        // What remains is a decoration if its tileset is one of the background sets. An object of
        // any other tileset is dropped without a log line.
        for (const std::string* background : getBackgroundTilesetNames()) {
            if (name == *background) {
                addDecorationTile(std::move(object), tileNumber);
                return;
            }
        }
    }
}

void ChunkMapReader::readCamera(ChunkMapObject object)
{
    // Each property is optional. The names are matched with case, so "followtop" would leave
    // followTop at its default of true.
    CameraData camera;
    camera.position = object.getCenter();
    camera.zoom = object.getFloat("zoom", 1.0f);
    camera.offset = object.getFloat("offset", 0.0f);
    camera.blocking = object.getBool("blocking", false);
    camera.vertical = object.getBool("vertical", false);
    camera.followTop = object.getBool("followTop", true);
    chunk->addCameraData(camera);
}

void ChunkMapReader::readDiamondLocation(ChunkMapObject object)
{
    chunk->addObjectData(std::make_unique<DiamondLocationData>(object.getCenter(), 0.0f));
}

void ChunkMapReader::readColorShift(ChunkMapObject object)
{
    ColorShift shift;
    shift.position = object.getCenter();
    // Without the property the theme is empty text, while a missing range takes the constant.
    shift.theme = object.getProperty("theme");
    shift.range = object.getFloat("range", LEVEL_COLOR_SHIFT_WIDTH);
    chunk->addColorShift(std::move(shift));
}

void ChunkMapReader::readMusicZone(ChunkMapObject object)
{
    MusicZone zone;
    zone.position = object.getCenter();
    // Channels are numbered from 1 in the map: property "1" sets channelLevels[0]. The zone's own
    // list size decides how many are read, and a channel left out gets level 0.
    for (size_t channel = 0; channel < zone.channelLevels.size(); ++channel) {
        zone.channelLevels[channel] = object.getFloat(std::to_string(channel + 1), 0.0f);
    }
    zone.range = object.getFloat("range", LEVEL_MUSIC_SHIFT_WIDTH);
    zone.cue = object.getProperty("cue");
    // A list such as "3,7" appends 3 and 7 in that order.
    for (const std::string& part : splitString(object.getProperty("collectMusic"), ",", true)) {
        zone.collectMusic.push_back(stringToInt(part));
    }
    chunk->addMusicZone(std::move(zone));
}

void ChunkMapReader::readStartPair(ChunkMapObject object)
{
    // Half the distance goes to each side on x only. If the distance were 3, a centre at x 10
    // would give starts at 8.5 and 11.5 on the same y.
    const Vector2 half(LEVEL_CHECKPOINT_DISTANCE_BETWEEN_PLAYERS / 2.0f, 0.0f);
    chunk->addStartPoint(object.getCenter() - half, kPim);
    chunk->addStartPoint(object.getCenter() + half, kLox);
}

void ChunkMapReader::readStartPoint(ChunkMapObject object, int32_t character)
{
    chunk->addStartPoint(object.getCenter(), character);
}

void ChunkMapReader::readGravityLeak(ChunkMapObject object)
{
    GravityLeakSettings settings;
    settings.size = object.getFloat("size", GRAVITY_LEAKS_BB_FINAL_RADIUS);
    // Both accelerations and the vertical speed keep the sign written in the map.
    settings.acceleration.x = object.getFloat("accelerationx", GRAVITY_LEAKS_HORIZONTAL_ACCELERATION);
    settings.acceleration.y = object.getFloat("accelerationy", GRAVITY_LEAKS_VERTICAL_ACCELERATION);
    settings.maxSpeed.y = object.getFloat("speedy", GRAVITY_LEAKS_VERTICAL_MAX_SPEED);
    // Only the horizontal speed is a magnitude: the leak's side decides its direction.
    settings.maxSpeed.x = std::abs(object.getFloat("speedx", GRAVITY_LEAKS_HORIZONTAL_MAX_SPEED));
    settings.interval = object.getFloat("interval", GRAVITY_LEAKS_SPAWN_INTERVAL);
    settings.growTime = object.getFloat("growtime", GRAVITY_LEAKS_GROW_TIME);
    // The delay is not part of the settings; it goes to the record as an argument of its own.
    const float delay = object.getFloat("delay", 0.0f);
    settings.solo = object.getBool("solo", false);
    settings.collision = object.getBool("collision", GRAVITY_LEAKS_COLLISION_ENABLED);
    chunk->addObjectData(std::make_unique<GravityLeakData>(getInsetStandingPoint(object), delay, settings));
}

void ChunkMapReader::readPowerup(ChunkMapObject object)
{
    // The default applies only when the property is absent. readObject does not store blank
    // values, so a theme of nothing but spaces takes the default too.
    std::string theme =
        object.hasProperty("theme") ? object.getProperty("theme") : POWERUP_DEFAULT_COLOR_THEME;
    chunk->addObjectData(std::make_unique<TrinkData>(object.position, std::move(theme)));
}

void ChunkMapReader::readTotem(ChunkMapObject object)
{
    auto totem = std::make_unique<TotemData>(object.position, 0.0f);
    MusicZone zone;
    // The music is centred on the object although the totem itself stands at the top-left corner.
    // The range is a constant, so no property of the object changes it.
    zone.position = object.getCenter();
    zone.range = MUSIC_TOTEM_MUSIC_RANGE;
    // Keeps the number of channels the new zone starts with and sets each of them to full level 1.
    zone.channelLevels.assign(zone.channelLevels.size(), 1.0f);
    chunk->addMusicZone(std::move(zone));
    chunk->addObjectData(std::move(totem));
}

void ChunkMapReader::readWuz(ChunkMapObject object)
{
    chunk->addObjectData(std::make_unique<WuzData>(object.position));
}

Vector2 ChunkMapReader::getInsetStandingPoint(ChunkMapObject object) const
{
    // The inset is in cells, like the object's position and size.
    return standingPoint(*chunk, object, 0.5f);
}

Vector2 ChunkMapReader::getStandingPoint(ChunkMapObject object) const
{
    return standingPoint(*chunk, object, 0.0f);
}
