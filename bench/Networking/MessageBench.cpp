/*
 * Measures how fast network messages are serialized, parsed back into objects and destroyed, with
 * a bare memory copy of the same bytes as the floor. The three benchmarks build an identical
 * message list before their timed loop, since its contents depend on the index alone. Two of them
 * pass the list through one shared write-and-rebuild step and differ just in where the buffer
 * comes from, which isolates the cost of making a buffer per message. The third serializes untimed
 * and then times the copying alone. All report items and bytes per second through one helper, so
 * their rates compare directly.
 */
#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ObjectEventPackets.h"
#include "Networking/ScriptedServerStatePackets.h"
#include "Networking/ServerInhabitantPacket.h"
#include "Networking/ServerTukPacket.h"
#include "Networking/SoundPackets.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kMessages = 100000;
// 32767 bytes; also the size of the script blocks' buffers and of the copy benchmark's
// destination.
constexpr uint16_t kSendBufferCapacity = 0x7FFF;

// A frame's worth of messages many times over: server states of player characters on and off mounts,
// bouncers with a 40-byte script block, inhabitants in each of their four modes; trail points, sounds
// with a parameter and enemy deaths.
std::vector<std::unique_ptr<NetworkMessage>> mixedMessages()
{
    std::vector<std::unique_ptr<NetworkMessage>> messages;
    messages.reserve(kMessages);
    for (size_t i = 0; i < kMessages; ++i) {
        const uint32_t id = uint32_t(i);
        // Runs from 0 to 249.75 and repeats after 1000 messages; quarter steps are exact in a
        // float.
        const float f = float(i % 1000) * 0.25f;
        // The remainder fixes the kind: of nine consecutive messages four are inhabitants
        // (remainders 2 to 5) and the other kinds get one each.
        switch (i % 9) {
        case 0: {
            auto tuk = std::make_unique<ServerTukPacket>();
            tuk->runtimeId = id;
            tuk->position = Vector2(f, -f);
            tuk->velocity = Vector2(40.0f, -120.0f);
            tuk->accelerationX = 210.0f;
            tuk->maxSpeedX = 42.0f;
            // Here i is a multiple of 9, so the flag runs off, on, on, off: i = 0, 9, 18, 27 give
            // i / 6 = 0, 1, 3, 4.
            tuk->onMount = (i / 6) % 2 == 1;
            tuk->mountId = id + 1;
            messages.push_back(std::move(tuk));
            break;
        }
        case 1: {
            auto bouncer = std::make_unique<ServerBouncerPacket>();
            bouncer->runtimeId = id;
            bouncer->scriptState = std::make_unique<NetworkBuffer>(kSendBufferCapacity);
            // Ten 32-bit words make the 40 bytes of script state.
            for (uint32_t word = 0; word < 10; ++word) {
                bouncer->scriptState->writeUInt32(word * id);
            }
            bouncer->position = Vector2(f, f);
            bouncer->velocity = Vector2(-f, 3.0f);
            bouncer->accelerationX = 50.0f;
            bouncer->maxSpeedX = 20.0f;
            messages.push_back(std::move(bouncer));
            break;
        }
        case 6: {
            auto trail = std::make_unique<TrailPacket>();
            trail->setCharacterAndPosition(int32_t(i % 3), Vector2(f, -f));
            messages.push_back(std::move(trail));
            break;
        }
        case 7: {
            auto sound = std::make_unique<StandardSoundPacket>();
            sound->sound = uint32_t(i % 48);
            sound->hasParameter = true;
            sound->parameter = 0.5f;
            sound->position = Vector2(f, 2.0f);
            messages.push_back(std::move(sound));
            break;
        }
        case 8: {
            auto death = std::make_unique<EnemyDeathPacket>();
            death->diamondMultiplier = 2;
            death->position = Vector2(f, f);
            death->velocity = Vector2(3.0f, -f);
            death->mass = 1.5f;
            death->sizeKind = int32_t(i % 3);
            death->id = id;
            messages.push_back(std::move(death));
            break;
        }
        default: {
            auto inhabitant = std::make_unique<ServerInhabitantPacket>();
            inhabitant->runtimeId = id;
            inhabitant->size = 1.2f;
            const Vector2 position(f, 2.0f * f);
            // Maps remainders 2 to 5 onto 0 to 3, one for each mode; the default takes 3.
            switch (i % 9 - 2) {
            case 0:
                inhabitant->setNumbed(position, 1.5f, Vector2(3.0f, -9.0f));
                break;
            case 1:
                // The unsigned product wraps modulo 2^32, so neighbouring ids get values far
                // apart: id 3 gives 3668339987.
                inhabitant->setIdle(position, 2.0f, id * 2654435761u);
                break;
            case 2:
                inhabitant->setHopping();
                break;
            default:
                inhabitant->setAttracted(position);
                break;
            }
            messages.push_back(std::move(inhabitant));
            break;
        }
        }
    }
    return messages;
}

// Writes the message, rebuilds it from the written bytes as a receiver would and deletes it; returns
// the bytes sent.
uint32_t sendAndRebuild(const NetworkMessage& message, NetworkBuffer& buffer)
{
    // The buffer must be empty on entry, because its whole content is parsed and its size is
    // returned as this message's byte count.
    message.write(buffer);
    NetworkBuffer received(buffer.getData(), buffer.size(), false);
    std::unique_ptr<NetworkMessage> rebuilt = createMessage(received);
    // Keeps the compiler from discarding the rebuilt object, which is deleted on return, inside
    // the timed loop.
    benchmark::DoNotOptimize(rebuilt.get());
    return buffer.size();
}

// Takes the bytes of a single pass over the list and multiplies by the iterations itself.
void reportRates(benchmark::State& state, uint64_t bytesPerPass)
{
    state.SetItemsProcessed(int64_t(state.iterations() * kMessages));
    state.SetBytesProcessed(int64_t(state.iterations() * bytesPerPass));
}

// The senders' way: a new buffer of the send capacity for every message.
void BM_WriteRebuildDelete_NewBufferEachMessage(benchmark::State& state)
{
    const std::vector<std::unique_ptr<NetworkMessage>> messages = mixedMessages();
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Restarted for each pass, so the final value covers one pass, as reportRates expects.
        bytes = 0;
        for (const std::unique_ptr<NetworkMessage>& message : messages) {
            NetworkBuffer buffer(kSendBufferCapacity);
            bytes += sendAndRebuild(*message, buffer);
        }
    }
    reportRates(state, bytes);
}
BENCHMARK(BM_WriteRebuildDelete_NewBufferEachMessage)->Unit(benchmark::kMillisecond);

void BM_WriteRebuildDelete_ReusedBuffer(benchmark::State& state)
{
    const std::vector<std::unique_ptr<NetworkMessage>> messages = mixedMessages();
    NetworkBuffer buffer(kSendBufferCapacity);
    uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const std::unique_ptr<NetworkMessage>& message : messages) {
            // Without this, a message would land behind the earlier ones, and both the parsing and
            // the byte count would start from the first.
            buffer.clear();
            bytes += sendAndRebuild(*message, buffer);
        }
    }
    reportRates(state, bytes);
}
BENCHMARK(BM_WriteRebuildDelete_ReusedBuffer)->Unit(benchmark::kMillisecond);

// The limit: the same messages' bytes copied one message at a time into one buffer.
void BM_MemcpyOfTheSameBytes(benchmark::State& state)
{
    const std::vector<std::unique_ptr<NetworkMessage>> messages = mixedMessages();
    std::vector<uint8_t> written;
    std::vector<uint32_t> sizes;
    for (const std::unique_ptr<NetworkMessage>& message : messages) {
        NetworkBuffer buffer(kSendBufferCapacity);
        message->write(buffer);
        written.insert(written.end(), buffer.getData(), buffer.getData() + buffer.size());
        // The bytes lie end to end without separators, so the sizes are what marks where one
        // message stops.
        sizes.push_back(buffer.size());
    }
    std::vector<uint8_t> destination(kSendBufferCapacity);
    for (auto _ : state) {
        const uint8_t* source = written.data();
        for (uint32_t size : sizes) {
            std::memcpy(destination.data(), source, size);
            benchmark::DoNotOptimize(destination.data());
            // Makes the compiler treat the copied bytes as read, so that a copy overwritten by the
            // next one is still performed.
            benchmark::ClobberMemory();
            source += size;
        }
    }
    reportRates(state, written.size());
}
BENCHMARK(BM_MemcpyOfTheSameBytes)->Unit(benchmark::kMillisecond);

} // namespace
