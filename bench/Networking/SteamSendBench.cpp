#include "Networking/CharacterEventPackets.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkManager.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ServerTukPacket.h"
#include "Networking/SoundPackets.h"
#include "Networking/Steam/SteamLobby.h"
#include "Networking/Steam/SteamNetClient.h"

#include "steam/SteamSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 10000;
constexpr int kMessagesPerFrame = 60;
// Frames sent before the peer takes what arrived, so the links' queues stay short.
constexpr int kFramesPerDrain = 100;
constexpr uint64_t kPeerUser = 9002;

// A frame's messages: player character server states, trail points, sounds and enemy deaths, the
// reliable and unreliable ones interleaved.
std::vector<std::unique_ptr<NetworkMessage>> frameMessages()
{
    std::vector<std::unique_ptr<NetworkMessage>> messages;
    for (int i = 0; i < kMessagesPerFrame; ++i) {
        const float f = float(i) * 0.5f;
        switch (i % 4) {
        case 0: {
            auto tuk = std::make_unique<ServerTukPacket>();
            tuk->runtimeId = uint32_t(i);
            tuk->position = Vector2(f, -f);
            tuk->velocity = Vector2(40.0f, -120.0f);
            messages.push_back(std::move(tuk));
            break;
        }
        case 1: {
            auto trail = std::make_unique<TrailPacket>();
            trail->setCharacterAndPosition(i % 3, Vector2(f, f));
            messages.push_back(std::move(trail));
            break;
        }
        case 2: {
            auto sound = std::make_unique<StandardSoundPacket>();
            sound->sound = uint32_t(i % 48);
            sound->position = Vector2(f, 2.0f);
            messages.push_back(std::move(sound));
            break;
        }
        default: {
            auto death = std::make_unique<EnemyDeathPacket>();
            death->position = Vector2(f, f);
            death->id = uint32_t(i);
            messages.push_back(std::move(death));
            break;
        }
        }
    }
    return messages;
}

// A full room of this process's Steam client and a peer session of the same process: the manager
// hosts it, the peer joins it.
class Room
{
public:
    Room()
    {
        std::filesystem::create_directories(Platform::netFolder() / "lobbies");
        auto made = std::make_unique<SteamNetClient>();
        client = made.get();
        manager = std::make_unique<NetworkManager>(std::move(made));
        client->setManager(manager.get());
        manager->hostRoomByName("bench");
        pump([&] { return client->getLobby() != nullptr && client->getLobby()->getLobbyID().IsValid(); });
        const uint64_t id = client->getLobby()->getLobbyID().ConvertToUint64();
        peer.joinLobby(id);
        pump([&] { return manager->getState() == NetworkManager::kRoomFull; });
        peer.acceptSession(SteamUser()->GetSteamID().ConvertToUint64());
        remote = CSteamID(kPeerUser);
    }

    bool isFull() const { return manager->getState() == NetworkManager::kRoomFull; }

    // Polls until done, at most 5 s.
    void pump(const std::function<bool()>& done)
    {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
        while (!done() && Clock::now() < end) {
            peer.poll();
            SteamAPI_RunCallbacks();
            manager->update(false, 1.0f / 60.0f);
            usleep(1000);
        }
    }

    // The peer reads until count packets arrived since the last drain, for at most 20 ms: what is
    // still on its way waits for the next drain.
    void drain(size_t count)
    {
        std::vector<uint8_t> bytes(SteamNetClient::kMessageCapacity + SteamLobby::kHeaderSize);
        size_t read = 0;
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(20);
        while (read < count && Clock::now() < end) {
            uint32_t size = 0;
            uint64_t sender = 0;
            while (peer.packetAvailable(&size, 0) &&
                   peer.readPacket(bytes.data(), uint32_t(bytes.size()), &size, &sender, 0)) {
                ++read;
            }
        }
    }

    SteamNetClient* client = nullptr;
    std::unique_ptr<NetworkManager> manager;
    Platform::SteamSession peer{kPeerUser, Platform::netFolder(), [](int, const void*, size_t) {}};
    CSteamID remote;
};

Room& room()
{
    static Room made;
    return made;
}

// The client's way: sendMessages splits each frame's messages by reliability and writes each into
// the client's one buffer of 32,767 bytes, sent as one packet of the lobby.
void BM_SteamClientSendMessages(benchmark::State& state)
{
    Room& r = room();
    if (!r.isFull()) {
        state.SkipWithError("the room did not fill");
        return;
    }
    const std::vector<std::unique_ptr<NetworkMessage>> owned = frameMessages();
    std::vector<NetworkMessage*> messages;
    for (const std::unique_ptr<NetworkMessage>& message : owned) {
        messages.push_back(message.get());
    }
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            r.client->sendMessages(messages);
            if ((frame + 1) % kFramesPerDrain == 0) {
                state.PauseTiming();
                r.drain(size_t(kFramesPerDrain * kMessagesPerFrame));
                state.ResumeTiming();
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kMessagesPerFrame);
}
BENCHMARK(BM_SteamClientSendMessages)->Unit(benchmark::kMillisecond);

// The peer of the run: the same packets, framed once beforehand, handed to SendP2PPacket alone.
// Whichever of the two runs first in a process runs slower, by up to half again on a busy machine,
// whatever is sent before it; for the ratio run them with repetitions and
// --benchmark_enable_random_interleaving=true.
void BM_SendP2PPacketOfTheSameBytes(benchmark::State& state)
{
    Room& r = room();
    if (!r.isFull()) {
        state.SkipWithError("the room did not fill");
        return;
    }
    struct Packet
    {
        std::vector<uint8_t> bytes;
        EP2PSend type;
    };
    std::vector<Packet> packets;
    const double stamp = 1.0;
    for (bool reliable : {false, true}) {
        for (const std::unique_ptr<NetworkMessage>& message : frameMessages()) {
            if (message->isReliable() != reliable) {
                continue;
            }
            NetworkBuffer buffer(SteamNetClient::kMessageCapacity);
            message->write(buffer);
            Packet packet{std::vector<uint8_t>(SteamLobby::kHeaderSize),
                          reliable ? k_EP2PSendReliable : k_EP2PSendUnreliable};
            packet.bytes[0] = reliable ? 0 : 1;
            std::memcpy(packet.bytes.data() + 1, &stamp, sizeof(stamp));
            packet.bytes.insert(packet.bytes.end(), buffer.getData(), buffer.getData() + buffer.size());
            packets.push_back(std::move(packet));
        }
    }
    ISteamNetworking* networking = SteamNetworking();
    for (auto _ : state) {
        for (int frame = 0; frame < kFrames; ++frame) {
            for (const Packet& packet : packets) {
                networking->SendP2PPacket(r.remote, packet.bytes.data(), uint32_t(packet.bytes.size()),
                                          packet.type);
            }
            if ((frame + 1) % kFramesPerDrain == 0) {
                state.PauseTiming();
                r.drain(size_t(kFramesPerDrain * kMessagesPerFrame));
                state.ResumeTiming();
            }
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames * kMessagesPerFrame);
}
BENCHMARK(BM_SendP2PPacketOfTheSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
