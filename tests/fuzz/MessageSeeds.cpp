#include "MessageCases.h"

#include "Networking/EnemyPackets.h"
#include "Networking/MachinePartPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ObjectStatePackets.h"
#include "Networking/PhotonPayload.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "%s: cannot write the seed\n", path.c_str());
        return false;
    }
    return true;
}

// The life of an inhabitant and the collectables over several messages: an inhabitant made small,
// grown, rolling, looking at a focus straight above, unfocused and blinking; a diamond aging with its
// spin; a crystal core and a rain diamond moved.
void writeCollectables(NetworkBuffer& buffer)
{
    const struct
    {
        float size;
        float roll;
        bool unfocused;
        int32_t facing;
        bool focus;
        bool blink;
    } inhabitant[] = {{0.8f, 0.0f, false, 1, false, false},
                      {1.8f, 0.0f, false, -1, true, false},
                      {1.8f, 0.001f, false, -1, true, false},
                      {1.8f, 0.0f, true, 0, true, true}};
    for (const auto& step : inhabitant) {
        InhabitantPacket p;
        p.runtimeId = 40;
        p.size = step.size;
        p.rollAngle = step.roll;
        p.position = Vector2(12.0f, 30.0f);
        p.unfocused = step.unfocused;
        p.facing = step.facing;
        p.hasFocus = step.focus;
        p.focusPosition = Vector2(12.0f, 20.0f);
        p.blink = step.blink;
        p.write(buffer);
    }
    for (float scale : {1.0f, 0.5f, -1.0f, 2.0f}) {
        DiamondPacket p;
        p.runtimeId = 50;
        p.position = Vector2(8.0f, 16.0f);
        p.scale = scale;
        p.rotationSpeed = 6.0f * scale;
        p.write(buffer);
    }
    for (float x : {2.0f, 3.0f}) {
        DiamondCorePacket core;
        core.runtimeId = 70;
        core.position = Vector2(x, 4.0f);
        core.scale = 1.0f;
        core.write(buffer);
        DiamondRainPacket rain;
        rain.runtimeId = 60;
        rain.position = Vector2(x, 5.0f);
        rain.write(buffer);
    }
}

// The enemies over several messages: a bouncer, a walker and a crow made, moved and made again (their
// view states carry the header alone on the wire, so every one has its built-in size kind).
void writeEnemies(NetworkBuffer& buffer)
{
    for (int step = 0; step < 3; ++step) {
        BouncerPacket bouncer;
        bouncer.runtimeId = 80;
        bouncer.write(buffer);
        WalkerPacket walker;
        walker.runtimeId = 81;
        walker.write(buffer);
        CrowPacket crow;
        crow.runtimeId = 82 + uint32_t(step % 2);
        crow.write(buffer);
    }
}

// Machines and valves over several messages, with names that must not become paths: parts named
// outside the model folder, into a sub-folder and by a good name with a theme that climbs out, their
// smoke switched on and off with counts below zero and past the cap and a spread that is not a number,
// and a valve pressed, held and released.
void writeMachines(NetworkBuffer& buffer)
{
    const struct
    {
        const char* model;
        const char* theme;
        int32_t count;
        float spread;
    } parts[] = {{"../x.ruvv", "", 40, 1.0f},
                 {"a/b", "w1_dusk", 40, 1.0f},
                 {"machine_chimney.ruvv", "../../palettes/x", -3, 1.0f},
                 {"machine_base.ruvv", "", 100000, std::numeric_limits<float>::quiet_NaN()}};
    uint32_t id = 90;
    for (const auto& part : parts) {
        for (uint8_t smoking : {0, 1, 1, 0}) {
            MachinePacket p;
            p.runtimeId = id;
            p.modelName = part.model;
            p.theme = part.theme;
            p.cellCentre = Vector2(10.0f + float(id - 90) * 2.0f, 12.0f);
            p.cellSize = Vector2(2.0f, 2.0f);
            p.smokeEnabled = 1;
            p.smokeParticleAmount = part.count;
            p.smokeOffset = Vector2(0.0f, -1.0f);
            p.smokeSpawnRange = part.spread;
            p.groupValveFullyPressed = smoking;
            p.write(buffer);
        }
        ++id;
    }
    for (bool pressed : {true, true, false, true}) {
        ValvePacket p;
        p.runtimeId = 99;
        p.modelName = pressed ? "valve.ruvv" : "../valve.ruvv";
        p.cellCentre = Vector2(4.0f, 12.0f);
        p.cellSize = Vector2(2.0f, 2.0f);
        p.pressed = pressed;
        p.write(buffer);
    }
}

// Leaks, their spawner, trinks and secret men over several messages: a leak growing from nothing and
// occupied on each side of the split, then a radius that is no number; trinks moved; secret men with no
// level, the way back, a listed and an unknown level name and one that climbs out of the levels.
void writeSecretRoad(NetworkBuffer& buffer)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float radius : {1.0f, 6.5f, 13.0f, -2.0f, nan}) {
        for (float side : {1.0f, -1.0f}) {
            GravityLeakPacket leak;
            leak.runtimeId = side > 0.0f ? 110 : 111;
            leak.position = Vector2(20.0f, 12.0f * side);
            leak.radius = radius;
            leak.direction = side;
            leak.hasContents = radius > 5.0f;
            leak.write(buffer);
        }
        GravityLeakSpawnerPacket spawner;
        spawner.runtimeId = 112;
        spawner.write(buffer);
        TrinkPacket trink;
        trink.runtimeId = 113;
        trink.position = Vector2(radius, 8.0f);
        trink.write(buffer);
    }
    const char* names[] = {"", "back", "w1_1.txt", "nowhere.txt", "../../x"};
    uint32_t id = 120;
    for (const char* name : names) {
        for (bool open : {false, true, true}) {
            SecretManPacket man;
            man.runtimeId = id;
            man.position = Vector2(float(id - 120) * 9.0f, -4.0f);
            man.index = int32_t(id - 119);
            man.levelName = name;
            man.flip = id % 2 == 0 ? 1 : -1;
            man.hasRiders = open;
            man.bothPlayersAboard = open;
            man.write(buffer);
        }
        ++id;
    }
}

// Level men as a peer may send their view states, which carry the header alone: several ids, one of
// them twice, and one id that another seed gives a secret man.
void writeLevelMen(NetworkBuffer& buffer)
{
    for (uint32_t id : {140u, 141u, 142u, 140u, 120u, 0u, 0xFFFFFFFFu}) {
        LevelManPacket man;
        man.runtimeId = id;
        man.write(buffer);
    }
}

// A lobby member's packets of every type: the type byte, the sender's time stamp, then a reliable
// and an unreliable game message, a ping, its answer, a hand-shake message sent directly and voice
// bytes; and packets a peer should not send: an unknown type, a stamp that is no number, a short
// ping answer and a header cut short.
bool writeSteamPackets(const std::filesystem::path& folder)
{
    auto packet = [](uint8_t type, double stamp, const std::vector<uint8_t>& payload) {
        std::vector<uint8_t> bytes(1 + sizeof(stamp));
        bytes[0] = type;
        std::memcpy(bytes.data() + 1, &stamp, sizeof(stamp));
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    std::vector<uint8_t> reliable;
    std::vector<uint8_t> unreliable;
    std::vector<uint8_t> direct;
    for (const MessageCase& c : messageCases()) {
        const std::unique_ptr<NetworkMessage> message = c.make();
        std::vector<uint8_t>& slot = message->getType() == MessageType::ClientReady ? direct
                                     : message->isReliable()                        ? reliable
                                                                                    : unreliable;
        if (c.builtFromBytes && slot.empty()) {
            slot = writtenBytes(*message);
        }
    }
    const double stamp = 1234.5;
    std::vector<uint8_t> answer = {8, 0};
    answer.resize(answer.size() + sizeof(stamp));
    std::memcpy(answer.data() + 2, &stamp, sizeof(stamp));
    const std::pair<const char*, std::vector<uint8_t>> packets[] = {
        {"reliable", packet(0, stamp, reliable)},
        {"unreliable", packet(1, stamp, unreliable)},
        {"ping", packet(2, stamp, {0, 0})},
        {"ping-answer", packet(3, stamp, answer)},
        {"direct", packet(4, stamp, direct)},
        {"voice", packet(5, stamp, {0x7f, 0x80, 0x00, 0xff})},
        {"unknown-type", packet(9, stamp, reliable)},
        {"stamp-not-a-number", packet(0, std::numeric_limits<double>::quiet_NaN(), reliable)},
        {"short-ping-answer", packet(3, stamp, {7, 0, 1, 2, 3, 4, 5, 6, 7})},
        {"short-header", {0, 1, 2, 3}},
    };
    bool written = !reliable.empty() && !unreliable.empty() && !direct.empty();
    for (const auto& [name, bytes] : packets) {
        written &= writeFile(folder / (std::string("packet-") + name + ".bin"), bytes);
    }
    return written;
}

// Photon event contents in our hashtable form: a batch of every message class built from bytes
// (at most 255) under a time stamp, the same batch with key 3 missing, one whose stamp is an int, an
// entry that is no byte array, a ping report and one whose ping is a double.
bool writePhotonBatches(const std::filesystem::path& folder)
{
    ExitGames::Common::Hashtable all;
    ExitGames::Common::Hashtable gap;
    putDoubleValue(all, 0, 1234.5);
    putDoubleValue(gap, 0, 1234.5);
    uint32_t key = 1;
    for (const MessageCase& c : messageCases()) {
        if (c.builtFromBytes && key <= 255) {
            const std::vector<uint8_t> bytes = writtenBytes(*c.make());
            all.put(static_cast<uint8_t>(key), bytes.data(), bytes.size());
            // Keys 1, 2 and 4.
            if (key <= 3) {
                gap.put(static_cast<uint8_t>(key == 3 ? 4 : key), bytes.data(), bytes.size());
            }
            ++key;
        }
    }
    ExitGames::Common::Hashtable notBytes = all;
    notBytes.put(3, int32_t(0));
    ExitGames::Common::Hashtable intStamp = all;
    putIntValue(intStamp, 0, 1234);
    ExitGames::Common::Hashtable ping;
    putIntValue(ping, 0, 45);
    ExitGames::Common::Hashtable doublePing;
    putDoubleValue(doublePing, 0, 45.0);
    const std::pair<const char*, const ExitGames::Common::Hashtable*> tables[] = {
        {"batch", &all},
        {"batch-entry-not-bytes", &notBytes},
        {"batch-key-3-missing", &gap},
        {"batch-int-stamp", &intStamp},
        {"ping", &ping},
        {"ping-double", &doublePing},
    };
    bool written = key > 1;
    for (const auto& [name, table] : tables) {
        written &= writeFile(folder / (std::string("photon-") + name + ".bin"), table->encode());
    }
    return written;
}

} // namespace

// The peer's events for the mechanisms of the peer-events world (spawner 3, leak 4, machine group 5
// of part 5 and valve 6): a bubble announced for the spawner and for objects that spawn none, the leak
// popped twice and the spawner "popped", the machine destroyed at a position that is no number, an
// unknown group and the group again, and an enemy death naming the spawner.
void writeMechanismEvents(NetworkBuffer& buffer)
{
    for (uint32_t spawner : {3u, 4u, 5u, 77u}) {
        SpawnBubblePacket p;
        p.spawnerId = spawner;
        p.leakId = 40 + spawner;
        p.write(buffer);
    }
    for (uint32_t id : {4u, 4u, 3u}) {
        PopBubblePacket p;
        p.runtimeId = id;
        p.write(buffer);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [x, group] : {std::pair{nan, 5}, std::pair{32.0f, 12345}, std::pair{32.0f, 5}}) {
        MachineDestroyedPacket p;
        p.x = x;
        p.group = group;
        p.write(buffer);
    }
    EnemyDeathPacket death;
    death.id = 3;
    death.diamondMultiplier = 3;
    death.releaseDiamonds = true;
    death.write(buffer);
}

// message_seeds DIR [PACKET_DIR]: writes every message of the round-trip table as a received buffer
// of its own into DIR, and one buffer holding all of them back to back; with PACKET_DIR, a lobby
// member's packets of every packet type there.
int main(int argc, char** argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: message_seeds DIR [PACKET_DIR [PHOTON_DIR]]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    bool written = true;
    NetworkBuffer all(0x7FFF);
    int index = 0;
    for (const MessageCase& c : messageCases()) {
        const std::unique_ptr<NetworkMessage> message = c.make();
        written &= writeFile(folder / ("state-" + std::to_string(index++) + ".bin"), writtenBytes(*message));
        message->write(all);
    }
    written &= writeFile(folder / "state-all.bin", bytesOf(all));
    NetworkBuffer collectables(0x7FFF);
    writeCollectables(collectables);
    written &=
        !collectables.hasFailed() && writeFile(folder / "state-collectables.bin", bytesOf(collectables));
    NetworkBuffer enemies(0x7FFF);
    writeEnemies(enemies);
    written &= !enemies.hasFailed() && writeFile(folder / "state-enemies.bin", bytesOf(enemies));
    NetworkBuffer machines(0x7FFF);
    writeMachines(machines);
    written &= !machines.hasFailed() && writeFile(folder / "state-machines.bin", bytesOf(machines));
    NetworkBuffer secretRoad(0x7FFF);
    writeSecretRoad(secretRoad);
    written &= !secretRoad.hasFailed() && writeFile(folder / "state-secret-road.bin", bytesOf(secretRoad));
    NetworkBuffer levelMen(0x7FFF);
    writeLevelMen(levelMen);
    written &= !levelMen.hasFailed() && writeFile(folder / "state-level-men.bin", bytesOf(levelMen));
    NetworkBuffer mechanisms(0x7FFF);
    writeMechanismEvents(mechanisms);
    written &= !mechanisms.hasFailed() && writeFile(folder / "state-mechanisms.bin", bytesOf(mechanisms));
    if (argc >= 3) {
        const std::filesystem::path packets = argv[2];
        std::filesystem::create_directories(packets, error);
        written &= !error && writeSteamPackets(packets);
    }
    if (argc == 4) {
        const std::filesystem::path batches = argv[3];
        std::filesystem::create_directories(batches, error);
        written &= !error && writePhotonBatches(batches);
    }
    return written && !all.hasFailed() ? 0 : 1;
}
