/*
 * Brings a placed chunk to life in the level and keeps its objects and effects running. integrate
 * hands copies of the chunk's data to the level, shifted by the chunk's position, so it must run
 * after the chunk has been placed. Object records are turned into server objects by the factory,
 * either together, singly, or again on a respawn. After a group of objects the collection is
 * flushed and the activation regions are activated.
 */
#include "Levels/LevelChunk.h"

#include "Levels/ActivationRegion.h"
#include "Levels/DecorationObjects.h"
#include "Levels/Level.h"
#include "Levels/LevelParticles.h"
#include "Levels/Split.h"

#include "Server/ObjectData.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"

#include "Networking/NetworkManager.h"
#include "Networking/ObjectType.h"
#include "Networking/ParticlePacketFactory.h"

#include "Application/LevelGameQueries.h"

#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"

#include "scene/PCameraNode.h"

namespace {

// Records made per call while the delayed-spawning debug switch is on, plus one.
constexpr int32_t kSpawnBudget = 10;

} // namespace

void LevelChunk::integrate()
{
    registerCameraData();
    registerColorShifts();
    registerMusicZones();
    registerStartPoints();
    createDecorations();
    createGateEffects();
    createParticleAreas();
}

void LevelChunk::registerCameraData()
{
    // Iterates by value: the shift goes into the copy, and the chunk's own record stays relative
    // to the chunk. The colour shifts and music zones below do the same.
    for (CameraData data : cameraData) {
        data.position += getPositionF();
        // The curve belongs to the in-game state on the main thread, so a blocking point reaches it
        // here and not while the chunk is read.
        if (data.blocking) {
            level->getGame().addCurvePoint(data.position);
        }
        level->addCameraData(data);
    }
}

void LevelChunk::registerColorShifts()
{
    for (ColorShift shift : colorShifts) {
        shift.position += getPositionF();
        level->addColorShift(shift);
    }
}

void LevelChunk::registerMusicZones()
{
    for (MusicZone zone : musicZones) {
        zone.position += getPositionF();
        level->addMusicZone(zone);
    }
}

void LevelChunk::registerStartPoints()
{
    for (const auto& [character, points] : startPoints) {
        for (const Vector2& point : points) {
            level->addStartPoint(point + getPositionF(), character);
        }
    }
}

void LevelChunk::createDecorations()
{
    decorations->createAll(getPositionF());
}

void LevelChunk::createGateEffects()
{
    std::vector<Rectanglei> warpGates;
    std::vector<Rectanglei> pimGates;
    std::vector<Rectanglei> loxGates;
    // The split fills one list per gate type. The lists are local, so they can be moved to level
    // cells in place; the last argument of each call below picks the matching effect.
    split->copyGateRectangles(warpGates, pimGates, loxGates);
    createGateEffectsOfKind(warpGates, Vector2i(PALETTES_COORDINATE_WARPGATE_X, PALETTES_COORDINATE_WARPGATE_Y), 4);
    createGateEffectsOfKind(pimGates, Vector2i(PALETTES_COORDINATE_PIMGATE_X, PALETTES_COORDINATE_PIMGATE_Y), 5);
    createGateEffectsOfKind(loxGates, Vector2i(PALETTES_COORDINATE_LOXGATE_X, PALETTES_COORDINATE_LOXGATE_Y), 6);
}

void LevelChunk::createGateEffectsOfKind(std::vector<Rectanglei>& gates, const Vector2i& paletteCoordinate,
                                         int32_t kind)
{
    ParticlePacketFactory* effects = Server::getInstance().getParticlePacketFactory();
    for (Rectanglei& gate : gates) {
        gate.translate(position);
        // Without a packet factory the gates are still translated but no effect is made.
        if (effects == nullptr) {
            continue;
        }
        switch (kind) {
        case 4:
            effects->createWarpGateTile(gate, paletteCoordinate);
            break;
        case 5:
            effects->createPimGateTile(gate, paletteCoordinate);
            break;
        case 6:
            effects->createLoxGateTile(gate, paletteCoordinate);
            break;
        default:
            break;
        }
    }
}

void LevelChunk::createParticleAreas()
{
    for (const ParticleAreaData& area : particleAreas) {
        // Firework areas are held back here; startFireworks creates them later.
        if (!area.secretLevelFireworks) {
            getLevelParticles().createRegionParticles(area);
        }
    }
}

void LevelChunk::spawnObjects()
{
    Server& server = Server::getInstance();
    ServerObjectFactory* factory = server.getFactory();
    int32_t budget = kSpawnBudget;
    for (const std::unique_ptr<ObjectData>& data : objectData) {
        if (DEBUGGING_ENABLE_DELAYED_GAMEOBJECT_SPAWNING) {
            // Records marked by an earlier call cost no budget, so each call goes on where the
            // last one stopped.
            if (data->isSpawned()) {
                continue;
            }
            // The budget is lowered before the test: from 10, nine records pass with 9 down to 1
            // left, and the tenth reaches 0 and stops the loop. It is not marked yet, so the next
            // call takes it first.
            if (--budget <= 0) {
                break;
            }
            data->markSpawned();
        }
        if (ServerObject* object = factory->create(level, data.get(), -1)) {
            object->onSpawnedFromLevel();
        }
        // Reported for each record handled, also when the factory returned no object.
        level->getGame().onObjectSpawned(data->getObjectId());
    }
    // Runs after the loop, so the new objects are flushed together before the activation regions
    // are activated.
    server.getCollection()->flushPending();
    activateActivationRegions();
}

void LevelChunk::respawnObjects(float x, const std::vector<ObjectId>& reset)
{
    Server& server = Server::getInstance();
    ServerObjectCollection& collection = *server.getCollection();
    for (const std::unique_ptr<ObjectData>& data : objectData) {
        const ObjectId id = data->getObjectId();
        // A record qualifies by lying at or beyond x, or by being listed. With x = 40, one at 40
        // is remade, while one at 39.5 needs its id in reset. The type must also be one that is
        // recreated.
        const bool again = data->getPosition().x >= x || containsObjectId(reset, id);
        if (!again || !isRecreatedObjectType(ObjectType(data->getObjectType()))) {
            continue;
        }
        // The old object goes first, so that the new one does not stand beside another made from
        // the same record.
        collection.removeById(id);
        server.getFactory()->create(level, data.get(), -1);
        level->getGame().onObjectSpawned(id);
    }
    collection.flushPending();
    activateActivationRegions();
}

// Throws std::out_of_range for an index beyond the records. Unlike spawnObjects, it neither
// flushes the collection nor activates the regions.
void LevelChunk::spawnObject(size_t index, int32_t runtimeId)
{
    ObjectData* data = objectData.at(index).get();
    Server::getInstance().getFactory()->create(level, data, runtimeId);
    level->getGame().onObjectSpawned(data->getObjectId());
}

void LevelChunk::activateActivationRegions()
{
    for (const std::unique_ptr<ActivationRegion>& region : activationRegions) {
        region->activate();
    }
}

// Names need not be unique: each region carrying the name is released.
void LevelChunk::releaseActivationRegions(const std::string& regionName)
{
    for (const std::unique_ptr<ActivationRegion>& region : activationRegions) {
        if (region->getName() == regionName) {
            region->release();
        }
    }
}

void LevelChunk::update(float dt)
{
    // With the debug switch on, the authority spawns a further group on each update until the
    // records are used up.
    if (DEBUGGING_ENABLE_DELAYED_GAMEOBJECT_SPAWNING && NetworkManager::getInstance().isAuthority()) {
        spawnObjects();
    }
    // The scene's camera is looked up only for a chunk with decorations to move.
    if (decorations->getCount() > 0) {
        const Scene* scene = SceneStack::getInstance().getTopScene();
        const Ruviv::PCameraNode* camera = scene != nullptr ? scene->getCamera() : nullptr;
        // Without a scene or camera the decorations are updated as if the camera stood at the
        // origin.
        decorations->update(dt, camera != nullptr ? camera->getLocalMatrix().getTranslation()
                                                  : Vectormath::Aos::Vector3(0.0f, 0.0f, 0.0f));
    }
    split->update(dt);
}
