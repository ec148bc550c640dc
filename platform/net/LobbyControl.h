#pragma once

#include "net/LobbyDirectory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

// The lobby messages hosts exchange on channel 2, little-endian, the kind byte first:
//   JOIN    version u32, user u64, lobby u64                     a host asks the owner to enter
//   ENTER   lobby u64, response u8, count u8, count × member     the owner's answer
//   MEMBER  lobby u64, change u8, member                         the owner tells the members
//   LEAVE   lobby u64, user u64                                  a member goes
//   LIST    version u32                                          a host asks for the owner's lobbies
//   LOBBIES count u8, count × (id u64, length u16, lobby file)   the answer
// where a member is user u64, address length u8, address ("a.b.c.d:port").
enum class LobbyControlKind : uint8_t { Join = 1, Enter = 2, Member = 3, Leave = 4, List = 5, Lobbies = 6 };

constexpr uint8_t kLobbyControlChannel = 2;
constexpr size_t kLobbyListLimit = 50;
// Hosts of other versions do not see or enter each other's lobbies.
constexpr uint32_t kLobbyProtocolVersion = 1;

struct LobbyMember
{
    uint64_t user = 0;
    std::string address;
};

struct LobbyControl
{
    LobbyControlKind kind = LobbyControlKind::Join;
    uint32_t version = 0;
    uint64_t user = 0;
    uint64_t lobby = 0;
    // ENTER: 1 success, 2 no such lobby, 4 full, 5 error. MEMBER: 1 entered, 2 left, 4 disconnected.
    uint8_t code = 0;
    // ENTER: the members; MEMBER: the one that changed.
    std::vector<LobbyMember> members;
    // LOBBIES.
    std::vector<LobbyEntry> lobbies;
};

std::vector<uint8_t> encodeLobbyControl(const LobbyControl& message);
// None when the bytes are not one whole message: an unknown kind, bytes missing or left over, a
// count above kLobbyMemberLimit (members) or kLobbyListLimit (lobbies), an address that is not
// "a.b.c.d:port", a lobby file that does not parse.
std::optional<LobbyControl> decodeLobbyControl(const uint8_t* bytes, size_t size);

} // namespace Platform
