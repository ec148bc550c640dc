#include "steam/Steam.h"
#include "steam/SteamMatchmaking.h"
#include "steam/SteamSession.h"

#include "net/LobbyControl.h"
#include "net/NetContext.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// One input is what three other hosts send one user's session (user 5), step by step, each step a
// kind byte and its operands:
//   0 peer, carrier channel, length u16, bytes   a datagram arrives (channel 2: lobby control)
//   1 peer                                       the link to the peer is lost
//   2 user                                       the game accepts the session of user 1 to 8
//   3 capacity                                   the game reads every waiting packet of channels 0-3
//   4                                            the game creates a lobby, so joins are answered
// The peers are ports of this machine nobody listens on, so the answers the session sends go
// nowhere. A lobby control message whose lobby field is 0 names the lobby the session made (whose id
// is random), so that joins, entries and leaves of it are tried. Every packet read must fit the
// buffer and name a sender other than the user, and every callback must carry its record.

namespace {

constexpr uint64_t kUser = 5;
const char* const kPeers[] = {"127.0.0.1:9", "127.0.0.1:19", "127.0.0.1:29"};

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

// The id of the lobby the session owns: the name of its file in the lobby directory; 0 for none.
uint64_t ownedLobby(const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder / "lobbies", error)) {
        const std::string name = item.path().filename().string();
        char* end = nullptr;
        const unsigned long long id = std::strtoull(name.c_str(), &end, 10);
        if (end != name.c_str() && *end == '\0') {
            return id;
        }
    }
    return 0;
}

// Puts the lobby id into the 8 bytes at offset when they are all 0.
void nameLobby(std::vector<uint8_t>& bytes, size_t offset, uint64_t lobby)
{
    if (bytes.size() < offset + 8 || lobby == 0) {
        return;
    }
    for (size_t i = 0; i < 8; ++i) {
        if (bytes[offset + i] != 0) {
            return;
        }
    }
    for (size_t i = 0; i < 8; ++i) {
        bytes[offset + i] = uint8_t(lobby >> (8 * i));
    }
}

std::filesystem::path netFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("pimlox-fuzz-session-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::error_code error;
    std::filesystem::remove_all(netFolder() / "lobbies", error);
    uint64_t lobby = 0;
    Platform::SteamSession session(kUser, netFolder(), [](int callbackId, const void* record, size_t bytes) {
        if (record == nullptr || bytes == 0 || callbackId <= 0) {
            __builtin_trap();
        }
    });
    Reader input{data, size};
    std::vector<uint8_t> buffer;
    while (!input.done()) {
        switch (input.byte() % 5) {
        case 0: {
            Platform::NetEvent event;
            event.kind = Platform::NetEvent::Kind::Received;
            event.peer = kPeers[input.byte() % 3];
            event.channel = input.byte() % Platform::NetContext::kChannelCount;
            size_t length = input.byte();
            length |= size_t(input.byte()) << 8;
            length = std::min(length, input.size - std::min(input.at, input.size));
            event.bytes.assign(input.data + input.at, input.data + input.at + length);
            input.at += length;
            if (event.channel == Platform::kLobbyControlChannel && !event.bytes.empty()) {
                // JOIN: kind, version, user, lobby; ENTER, MEMBER and LEAVE: kind, lobby.
                const auto kind = Platform::LobbyControlKind(event.bytes[0]);
                nameLobby(event.bytes, kind == Platform::LobbyControlKind::Join ? 13 : 1, lobby);
            }
            session.handleEvent(event);
            break;
        }
        case 1: {
            Platform::NetEvent event;
            event.kind = Platform::NetEvent::Kind::Disconnected;
            event.peer = kPeers[input.byte() % 3];
            session.handleEvent(event);
            break;
        }
        case 2:
            (void)session.acceptSession(1 + input.byte() % 8);
            break;
        case 3: {
            const uint32_t capacity = uint32_t(input.byte()) * 16;
            buffer.resize(capacity);
            for (int channel = 0; channel < 4; ++channel) {
                uint32_t waiting = 0;
                while (session.packetAvailable(&waiting, channel)) {
                    uint32_t read = 0;
                    uint64_t remote = 0;
                    if (!session.readPacket(buffer.data(), capacity, &read, &remote, channel)) {
                        // Too large for this buffer: read it into one of its size.
                        std::vector<uint8_t> whole(waiting);
                        if (waiting <= capacity ||
                            !session.readPacket(whole.data(), waiting, &read, &remote, channel)) {
                            __builtin_trap();
                        }
                    }
                    if (read != waiting || remote == 0 || remote == kUser) {
                        __builtin_trap();
                    }
                }
            }
            break;
        }
        default:
            (void)session.createLobby(2, 4);
            lobby = ownedLobby(netFolder());
            break;
        }
    }
    // The call results the session queued for the program's callbacks.
    SteamAPI_RunCallbacks();
    return 0;
}
