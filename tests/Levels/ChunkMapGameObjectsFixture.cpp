/*
 * Prepares a chunk and a reader that already know the game's tilesets, so that a test can hand
 * tile objects straight to the reader. SetUp writes the two decoration set files, loads them and
 * then calls useTilesets, which a test may call again to start over with an empty chunk.
 */
#include "ChunkMapGameObjectsFixture.h"

#include "Levels/DecorationSets.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/XMLFile.h"

#include <utility>

namespace LevelsTest {

// Image size over tile size gives the number of tiles: "machines" has 4 x 5 = 20, so its gids run
// from 201 to 220 and stay below the next firstgid.
const char kGameTilesets[] =
    " <tileset firstgid=\"1\" name=\"objects\" tilewidth=\"32\" tileheight=\"32\">\n"
    "  <image source=\"o.png\" width=\"256\" height=\"256\"/>\n </tileset>\n"
    " <tileset firstgid=\"101\" name=\"cast\" tilewidth=\"64\" tileheight=\"64\">\n"
    "  <image source=\"c.png\" width=\"256\" height=\"512\"/>\n </tileset>\n"
    " <tileset firstgid=\"201\" name=\"machines\" tilewidth=\"64\" tileheight=\"64\">\n"
    "  <image source=\"m.png\" width=\"256\" height=\"320\"/>\n </tileset>\n"
    " <tileset firstgid=\"301\" name=\"levelmen\" tilewidth=\"64\" tileheight=\"64\">\n"
    "  <image source=\"l.png\" width=\"256\" height=\"256\"/>\n </tileset>\n"
    " <tileset firstgid=\"401\" name=\"secretmen\" tilewidth=\"64\" tileheight=\"64\">\n"
    "  <image source=\"s.png\" width=\"256\" height=\"64\"/>\n </tileset>\n"
    " <tileset firstgid=\"501\" name=\"deco palms\" tilewidth=\"64\" tileheight=\"128\">\n"
    "  <image source=\"p.png\" width=\"256\" height=\"384\"/>\n </tileset>\n";

void ChunkMapGameObjectFixture::SetUp()
{
    ChunkMapFixture::SetUp();
    std::string machines;
    for (int i = 1; i <= 17; ++i) {
        // Pads to two digits: 9 gives "machine09" and 10 gives "machine10".
        machines += std::string(i < 10 ? "machine0" : "machine") + std::to_string(i) + "\n";
    }
    writeRootFile(getDecorationSetPath("machines"), machines);
    std::string palms;
    for (int i = 1; i <= 12; ++i) {
        // These lines end in CR LF and the machines' lines in LF, so both line endings go through
        // the loader.
        palms += "Palm" + std::to_string(i) + "\r\n";
    }
    writeRootFile(getDecorationSetPath("deco palms"), palms);
    loadDecorationSet("machines");
    loadDecorationSet("deco palms");
    useTilesets(kGameTilesets);
}

void ChunkMapGameObjectFixture::useTilesets(const std::string& tilesets)
{
    map = openMap(mapText(16, 16, tilesets));
    // The old reader goes before the old chunk it points to is replaced below.
    reader = std::make_unique<ChunkMapReader>();
    reader->readTileSize(*map);
    chunk = std::make_unique<LevelChunk>(nullptr, Vector2i(16, 16), "c");
    reader->setChunk(chunk.get());
    reader->readMap(*map, Vector2i(0, 0));
}

ChunkMapObject ChunkMapGameObjectFixture::tile(int32_t gid, std::map<std::string, std::string> properties,
                                               Vector2 position, Vector2 size)
{
    ChunkMapObject object(position);
    object.gid = gid;
    object.size = size;
    object.properties = std::move(properties);
    return object;
}

} // namespace LevelsTest
