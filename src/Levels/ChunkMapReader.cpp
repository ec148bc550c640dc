#include "Levels/ChunkMapReader.h"

#include "Levels/ChunkLoadDelay.h"
#include "Levels/LevelChunk.h"
#include "Levels/PrintableName.h"

#include "Application/NetworkServices.h"

#include "Presentation/ContentManifest.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/CheatDetector.h"
#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/Log.h"
#include "Foundation/XMLFile.h"

#include "base/PPlatform.h"

std::unique_ptr<LevelChunk> ChunkMapReader::readChunk(Level* level, std::string chunkName)
{
    // Chunk names come from level files and the secret-level save and become the map's path and the
    // compiler's arguments: only relative names of plain components are taken.
    if (!isSafeContentName(chunkName)) {
        Log::write("The chunk name \"" + printableName(chunkName) + "\" is refused: the chunk is left empty");
        auto refused = std::make_unique<LevelChunk>(level, Vector2i(0, 0), chunkName);
        refused->setLoadError("the chunk name \"" + printableName(chunkName) + "\" is refused");
        return refused;
    }
    mapPath = getChunkMapPath(chunkName);
    CheatDetector::getInstance().checkFile(mapPath);
    XMLFile map(mapPath);
    TiXmlNode* mapNode = map.gotoChild("map");
    readTileSize(map);
    map.gotoNode(mapNode);
    const Vector2i size = readMapSize(map);
    auto made = std::make_unique<LevelChunk>(level, size, chunkName);
    chunk = made.get();
    if (map.hasFailed()) {
        Log::write("Chunk map " + mapPath + " cannot be read: the chunk " + chunkName +
                   " has no cells, split rectangles, regions or objects");
        made->setLoadError("the chunk map " + mapPath + " cannot be read");
    }

    std::string failure;
    if (std::unique_ptr<BinaryFile> companion = openCompanionFile(map, failure)) {
        readSplitGeometry(*companion);
        readRegions(*companion);
    } else {
        if (!map.hasFailed()) {
            // Without its companion the chunk would play without its floor and regions: the load
            // fails as for a map that cannot be read.
            Log::write("Chunk map " + mapPath + ": " + failure + "; the load of the chunk " + chunkName +
                       " fails");
            made = std::make_unique<LevelChunk>(level, Vector2i(0, 0), chunkName);
            made->setLoadError("the chunk map " + mapPath + ": " + failure);
            chunk = made.get();
            return made;
        }
        // A file that reads nothing gives the split five empty lists over the chunk's cells.
        BinaryFile nothing{std::vector<uint8_t>()};
        readSplitGeometry(nothing);
    }

    map.gotoNode(mapNode);
    readMap(map, Vector2i(0, 0));
    map.gotoNode(mapNode);
    readEdgeMarkers(map);

    // The play mode is asked for only while the debugging delay can apply, so a normal load never
    // touches the network services from its loading thread.
    const uint32_t delay =
        DEBUGGING_DISABLE_ALL_DEBUG_STUFF.load()
            ? 0
            : getFakeLoadMilliseconds(getNetworkServices().getMode(), getNetworkServices().isGuest());
    sleepFakeLoad(delay, Ruviv::sleepMilliseconds);
    return made;
}
