#include "Networking/MessageFactory.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/NetworkMessage.h"
#include "Networking/PhotonClient.h"
#include "Networking/PhotonPayload.h"
#include "Networking/ServerTukPacket.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// A full event's worth of player character server states, as a busy frame sends them.
std::vector<std::unique_ptr<NetworkMessage>> stateMessages()
{
    std::vector<std::unique_ptr<NetworkMessage>> messages;
    for (uint32_t i = 0; i < PhotonClient::kMessagesPerEvent; ++i) {
        auto tuk = std::make_unique<ServerTukPacket>();
        tuk->runtimeId = i;
        tuk->position = Vector2(float(i), -float(i));
        tuk->velocity = Vector2(40.0f, -120.0f);
        messages.push_back(std::move(tuk));
    }
    return messages;
}

// The client's packing: each message into the one buffer of the send capacity it keeps, its bytes
// under the next key after the time stamp in the batch table it keeps, the batch in its byte form.
struct Packer
{
    std::vector<uint8_t> pack(const std::vector<std::unique_ptr<NetworkMessage>>& messages);

    NetworkBuffer buffer{PhotonClient::kMessageCapacity};
    ExitGames::Common::Hashtable batch;
};

std::vector<uint8_t> Packer::pack(const std::vector<std::unique_ptr<NetworkMessage>>& messages)
{
    batch.clear();
    putDoubleValue(batch, 0, 1234.5);
    uint8_t key = 1;
    for (const std::unique_ptr<NetworkMessage>& message : messages) {
        buffer.clear();
        message->write(buffer);
        putBufferValue(batch, key++, buffer);
    }
    return batch.encode();
}

void BM_PackBatchOf255StateMessages(benchmark::State& state)
{
    const auto messages = stateMessages();
    Packer packer;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> packed = packer.pack(messages);
        bytes = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_PackBatchOf255StateMessages)->Unit(benchmark::kMicrosecond);

// The receiving client's whole unpacking: the hashtable read back and every message rebuilt.
void BM_UnpackBatchOf255StateMessages(benchmark::State& state)
{
    const std::vector<uint8_t> packed = Packer().pack(stateMessages());
    PhotonClient client;
    for (auto _ : state) {
        client.customEventAction(2, PhotonClient::kReliableEvent, packed);
        for (NetworkMessage* message : client.takeReceivedMessages()) {
            delete message;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * packed.size()));
}
BENCHMARK(BM_UnpackBatchOf255StateMessages)->Unit(benchmark::kMicrosecond);

// The limit of both: the batch's bytes copied once.
void BM_MemcpyOfTheBatchBytes(benchmark::State& state)
{
    const std::vector<uint8_t> packed = Packer().pack(stateMessages());
    std::vector<uint8_t> destination(packed.size());
    for (auto _ : state) {
        std::memcpy(destination.data(), packed.data(), packed.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * packed.size()));
}
BENCHMARK(BM_MemcpyOfTheBatchBytes)->Unit(benchmark::kMicrosecond);

} // namespace
