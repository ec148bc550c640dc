/*
 * Builds the client world that tests run in and takes it down again. SetUp puts the fake level
 * behind the level seam before the Client singleton starts over the databases from createLayers.
 * TearDown empties and stops the client first, and only then releases those databases and
 * withdraws the level. State messages go through the packet's own apply, so a test reaches client
 * objects the way a network message does.
 */
#include "ClientTestSupport.h"

#include "Client/Client.h"
#include "Client/ClientSeams.h"
#include "Client/ClientTuk.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "core/PDatabase.h"

namespace ClientTest {

void ClientWorld::SetUp()
{
    level.level = &played.level;
    setLevelServices(&level);
    registerClientSeams();
    // A fatal assertion inside createLayers returns only from createLayers. This wrapper ends
    // SetUp as well, so init never runs with too few databases.
    ASSERT_NO_FATAL_FAILURE(createLayers("clientWorld", databases));
    Client::getInstance().init(databases, 1, nullptr);
}

void ClientWorld::TearDown()
{
    Client::getInstance().clearObjects();
    Client::getInstance().shutdown();
    for (uint32_t id : databases) {
        releaseDatabase(id);
    }
    // The fake level is a member of the fixture and dies with it, so the global pointer must not
    // outlive the test.
    setLevelServices(nullptr);
}

void PlayedLevel::addColorShift(float x, const std::string& theme, float range)
{
    ColorShift shift;
    shift.position = Vector2(x, 0.0f);
    shift.theme = theme;
    shift.range = range;
    level.addColorShift(shift);
}

void PlayedLevel::addMusicZone(float x, const std::string& cue, float range)
{
    MusicZone zone;
    zone.position = Vector2(x, 0.0f);
    zone.cue = cue;
    zone.range = range;
    level.addMusicZone(zone);
}

std::string PlayedLevel::cueAt(float x)
{
    const std::string* cue = level.getMusicTrackAt(x);
    return cue != nullptr ? *cue : "none";
}

void createLayers(const std::string& prefix, std::vector<uint32_t>& databases)
{
    // Every name is new: a released database that another still holds lives on under its name.
    static int counter = 0;
    for (int i = 0; i < DRAW_ORDER_COUNT; ++i) {
        const std::string name = prefix + std::to_string(++counter);
        uint32_t id = 0;
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        databases.push_back(id);
    }
}

TukPacket tukPacket(uint32_t runtimeId, int32_t characterIndex, Vector2 position, Vector2 velocity,
                    bool inAir)
{
    TukPacket packet;
    packet.runtimeId = runtimeId;
    packet.characterIndex = characterIndex;
    packet.position = position;
    packet.velocity = velocity;
    packet.inAir = inAir;
    return packet;
}

ClientTuk* ClientWorld::applyTuk(uint32_t runtimeId, int32_t characterIndex, Vector2 position,
                                 Vector2 velocity, bool inAir, float dt)
{
    TukPacket packet = tukPacket(runtimeId, characterIndex, position, velocity, inAir);
    packet.apply(dt);
    // Null also when the id belongs to an object of another type.
    return dynamic_cast<ClientTuk*>(Client::getInstance().findObject(runtimeId));
}

} // namespace ClientTest
