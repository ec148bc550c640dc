#include "steam/SteamMatchmaking.h"
#include "steam/SteamSession.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

// One input is an invitation file: its first byte gives the length of the file's name (at most 40),
// the next bytes that name (anything but a path separator or a NUL), the rest the file's bytes. The
// file is put in the "invites" folder of a session that accepts invitations, which polls once. It
// raises a join request only for an invitation parseInvitation takes, naming its lobby and its
// sender, and removes the file of each request it raised.

namespace {

std::filesystem::path netFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("pimlox-fuzz-invitation-" + std::to_string(::getpid()));
        std::filesystem::create_directories(made / "invites");
        ::setenv("PIMLOX_AUTO_ACCEPT_INVITES", "1", 1);
        return made;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const size_t nameLength = std::min<size_t>(data[0] % 41, size - 1);
    std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos) {
        return 0;
    }
    const std::string content(reinterpret_cast<const char*>(data + 1 + nameLength), size - 1 - nameLength);
    const std::filesystem::path folder = netFolder();
    const std::filesystem::path file = folder / "invites" / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;

    uint64_t lobby = 0;
    uint64_t from = 0;
    const bool taken = Platform::parseInvitation(
        name, std::string_view(content).substr(0, Platform::kInvitationBytes), lobby, from);
    int requests = 0;
    {
        Platform::SteamSession session(7, folder, [&](int callbackId, const void* record, size_t bytes) {
            if (callbackId != GameLobbyJoinRequested_t::k_iCallback || bytes != sizeof(GameLobbyJoinRequested_t)) {
                return;
            }
            const auto* request = static_cast<const GameLobbyJoinRequested_t*>(record);
            if (!taken || request->m_steamIDLobby.ConvertToUint64() != lobby ||
                request->m_steamIDFriend.ConvertToUint64() != from) {
                __builtin_trap();
            }
            ++requests;
        });
        session.poll();
    }
    // The sender 7 is this session's own user, whose invitations it ignores.
    const bool expected = taken && from != 7;
    if ((requests == 1) != expected || std::filesystem::exists(file) == expected) {
        __builtin_trap();
    }
    std::error_code error;
    std::filesystem::remove(file, error);
    return 0;
}
