#include "Foundation/Constants.h"
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ServerStatePacket.h"
#include "Presentation/ContentManager.h"
#include "Server/ObjectData.h"
#include "Server/PhysicsBox.h"
#include "Server/ScriptFile.h"
#include "Server/Server.h"
#include "Server/ServerBouncer.h"
#include "Server/ServerCrow.h"
#include "Server/ServerDiamond.h"
#include "Server/ServerDiamondCore.h"
#include "Server/ServerDiamondRain.h"
#include "Server/ServerInhabitant.h"
#include "Server/ServerLevelMan.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectCollection.h"
#include "Server/ServerObjectFactory.h"
#include "Server/ServerObjectHandle.h"
#include "Server/ServerTuk.h"
#include "Server/ServerWalker.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <system_error>
#include <vector>

// One input: its first byte sets the age of the messages (0 to 2 s), the rest is a received buffer
// read message after message. Every server-state message read is applied to the object of its runtime
// id in a fixture world: Lox driven by the peer (id 70, the id of the message seeds), Pim driven here
// (id 71), a scripted bouncer, walker and crow (ids 110, 210 and 310, the ids of the enemy seeds) and
// four fins, one unnumbable and one loving diamonds (ids 400 to 403, the ids of the fin seeds), a
// hanging diamond rain, ten diamonds erupting round Pim as a collected rain's do (ids 500 to 509, the
// ids of the diamond seeds; a rain's own id comes from the counter, which moves every run), a flying
// core (id 510), the ten diamonds a burst core leaves, never launched (ids 511 to 520), and a
// scripted level man (id 810, the id of the level-man seed) beside another it may be told to stand on
// (id 1202, the seed's mount). The age is within its bound and every box stays finite after each
// apply.

namespace {

constexpr int32_t kRemoteId = 70;
constexpr int32_t kLocalId = 71;
constexpr int32_t kBouncerId = 110;
constexpr int32_t kWalkerId = 210;
constexpr int32_t kCrowId = 310;
constexpr int32_t kFirstFinId = 400;
constexpr int32_t kFinCount = 4;
constexpr int32_t kFirstDiamondId = 500;
constexpr int32_t kCoreId = 510;
constexpr int32_t kLevelManId = 810;
constexpr int32_t kMountId = 1202;
constexpr double kNow = 1000.0;

std::string userData;
// The boxes are given this address as their level; the empty level seam answers an open level for
// any level it is given.
char openLevel;
// The enemies' records, alive for the whole run: bouncer, walker, crow.
std::vector<std::unique_ptr<EnemyData>> enemyRecords;
// The fins' records: a plain one, an unnumbable one, one loving diamonds, a small one hating Pim.
std::vector<std::unique_ptr<FinData>> finRecords;
DiamondLocationData rainRecord(Vector2(60.0f, 5.0f), 0.0f);
// The level man and its possible mount, members 0 and 1 of the first family; without a client their
// boxes are the default record's.
LevelManData levelManRecord(Vector2(70.0f, 20.0f), 0.0f, 0, 0, 0, 10.0f, "levelman", false, 1, false, "11",
                            {});
LevelManData mountRecord(Vector2(75.0f, 20.0f), 0.0f, 1, 0, 1, 10.0f, "levelman", true, -1, false, {});

// One movement script for the three enemies, with every parameter they read, so a peer's script
// state has actions to point at.
ScriptFile* loadScript(const std::string& name)
{
    return ScriptFile::fromText(name, "chaserangeleft, 10\nchaserangeright, 10\njumpheight, 4\nmaxspeed, 30\n"
                                      "chasespeed, 5\nrecoverspeed, 8\nattackspeed, 20\n"
                                      "movement\nmove, 20, 4\njump, 2, 3\nwait, 0.5\nrecenter\n")
        .release();
}

void destroyScript(ScriptFile* file)
{
    delete file;
}

double fixedClock()
{
    return kNow;
}

void removeUserData()
{
    std::error_code error;
    std::filesystem::remove_all(userData, error);
}

bool isFinite(const Vector2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool isFinite(const PhysicsBox& box)
{
    return isFinite(box.getPosition()) && isFinite(box.getVelocity()) && isFinite(box.getAcceleration());
}

void checkCharacter(int32_t runtimeId)
{
    auto* character = dynamic_cast<ServerTuk*>(Server::getInstance().findObject(runtimeId));
    if (character == nullptr || !isFinite(*character->getBox()) || !isFinite(character->getShadowBox())) {
        std::abort();
    }
}

// Removal waits for the next update, so the scripted object is still there.
void checkScripted(int32_t runtimeId)
{
    ServerObject* scripted = Server::getInstance().findObject(runtimeId);
    if (scripted == nullptr || !isFinite(*scripted->getBox())) {
        std::abort();
    }
}

// The size stays within its floor and the largest size the wire carries.
void checkFin(int32_t runtimeId)
{
    auto* fin = dynamic_cast<ServerInhabitant*>(Server::getInstance().findObject(runtimeId));
    if (fin == nullptr || !isFinite(*fin->getBox()) || !(fin->getSize() >= 0.1f && fin->getSize() <= 1.8f) ||
        !std::isfinite(fin->sizeFactor())) {
        std::abort();
    }
}

void checkDiamond(int32_t runtimeId)
{
    auto* diamond = dynamic_cast<ServerDiamond*>(Server::getInstance().findObject(runtimeId));
    if (diamond == nullptr || !isFinite(*diamond->getBox()) || !std::isfinite(diamond->getScale()) ||
        !std::isfinite(diamond->getEruptionTime()) || !std::isfinite(diamond->getAngle())) {
        std::abort();
    }
}

void buildWorld()
{
    Server& server = Server::getInstance();
    server.clear();
    Level* level = reinterpret_cast<Level*>(&openLevel);
    ServerObjectCollection* collection = server.getCollection();
    collection->add(std::make_unique<ServerTuk>(level, 1, 100.0f, 20.0f, kRemoteId, false));
    collection->add(std::make_unique<ServerTuk>(level, 0, 110.0f, 20.0f, kLocalId, true));
    collection->add(std::make_unique<ServerBouncer>(level, enemyRecords[0].get(), kBouncerId));
    collection->add(std::make_unique<ServerWalker>(level, enemyRecords[1].get(), kWalkerId));
    collection->add(std::make_unique<ServerCrow>(level, enemyRecords[2].get(), kCrowId));
    for (int32_t i = 0; i < kFinCount; ++i) {
        collection->add(std::make_unique<ServerInhabitant>(level, finRecords[size_t(i)].get(), kFirstFinId + i));
    }
    collection->add(std::make_unique<ServerDiamondRain>(level, &rainRecord));
    collection->add(std::make_unique<ServerLevelMan>(level, &levelManRecord, kLevelManId));
    collection->add(std::make_unique<ServerLevelMan>(level, &mountRecord, kMountId));
    ServerObjectFactory* factory = server.getFactory();
    const ServerObjectHandle pim(server.findObject(kLocalId));
    const float step = 2.0f * std::numbers::pi_v<float> / float(DIAMOND_RAIN_NR_DIAMONDS);
    for (int32_t i = 0; i < DIAMOND_RAIN_NR_DIAMONDS; ++i) {
        ServerDiamond* diamond = factory->createDiamond(level, Vector2(110.0f, 20.0f), kFirstDiamondId + i);
        diamond->launch(float(i) * step, float(i) * DIAMOND_ERUPTION_DELAY, pim, 0.0f);
    }
    factory->createDiamondCore(level, Vector2(130.0f, 10.0f), 12.0f, 70.0f, kCoreId, 0.0f);
    for (int32_t i = 1; i <= ENEMY_DIAMONDS_SPAWNED_ON_DEATH; ++i) {
        factory->createDiamond(level, Vector2(130.0f, 10.0f), kCoreId + i);
    }
    server.update(1.0f / 60.0f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    userData = (std::filesystem::temp_directory_path() / "pimlox-fuzz-peer-state-XXXXXX").string();
    if (mkdtemp(userData.data()) == nullptr) {
        std::abort();
    }
    std::atexit(removeUserData);
    setenv("XDG_DATA_HOME", userData.c_str(), 1);
    NetworkMessage::setClockSource(fixedClock);
    ContentManager::getInstance().setScriptLoader({loadScript, destroyScript});
    const struct
    {
        int32_t objectType;
        Vector2 position;
    } enemies[] = {{1, Vector2(140.0f, 20.0f)}, {2, Vector2(80.0f, 20.0f)}, {3, Vector2(120.0f, 5.0f)}};
    for (const auto& enemy : enemies) {
        enemyRecords.push_back(std::make_unique<EnemyData>(enemy.objectType, enemy.position, 0.0f, "enemy",
                                                           EnemyData::ScriptParameters(), 0, 0.0f, false,
                                                           false));
    }
    const struct
    {
        float x;
        float size;
        bool unnumbable;
        std::set<InhabitantTarget> loves;
        std::set<InhabitantTarget> hates;
    } fins[] = {{90.0f, 1.0f, false, {}, {}},
                {95.0f, 1.0f, true, {InhabitantTarget::Pim}, {}},
                {105.0f, 1.2f, false, {InhabitantTarget::Diamonds}, {}},
                {115.0f, 0.5f, false, {}, {InhabitantTarget::Pim}}};
    for (const auto& fin : fins) {
        auto record = std::make_unique<FinData>(Vector2(fin.x, 20.0f), 0.0f, fin.size, false, 25.0f, fin.unnumbable,
                                                10.0f);
        record->setLoves(fin.loves);
        record->setHates(fin.hates);
        finRecords.push_back(std::move(record));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    buildWorld();
    const double age = 2.0 * double(data[0]) / 255.0;
    NetworkBuffer received(data + 1, size - 1, false);
    for (;;) {
        std::unique_ptr<NetworkMessage> message = createMessage(received);
        if (message == nullptr) {
            break;
        }
        if (message->getType() != MessageType::ServerStateUpdate) {
            continue;
        }
        auto* state = static_cast<ServerStatePacket*>(message.get());
        state->setTime(kNow - age);
        // The catch-up takes at most age × 60 + 1 steps: the age must be bounded.
        const float bounded = state->getAge();
        if (!(bounded >= 0.0f && bounded <= NETWORK_MAX_LAG)) {
            std::abort();
        }
        if (ServerObject* object = Server::getInstance().findObject(int32_t(state->runtimeId))) {
            object->applyServerStatePacket(state);
        }
        checkCharacter(kRemoteId);
        checkCharacter(kLocalId);
        for (int32_t scripted : {kBouncerId, kWalkerId, kCrowId, kLevelManId, kMountId}) {
            checkScripted(scripted);
        }
        for (int32_t fin = kFirstFinId; fin < kFirstFinId + kFinCount; ++fin) {
            checkFin(fin);
        }
        for (int32_t diamond = kFirstDiamondId; diamond <= kCoreId + ENEMY_DIAMONDS_SPAWNED_ON_DEATH; ++diamond) {
            if (diamond != kCoreId) {
                checkDiamond(diamond);
            }
        }
        if (Server::getInstance().findObject(kCoreId) == nullptr) {
            std::abort();
        }
    }
    Server::getInstance().clear();
    return 0;
}
