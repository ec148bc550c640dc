#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// One lobby as its owner announces it: a file of "key value" lines in the lobby directory.
struct LobbyEntry
{
    uint64_t id = 0;
    uint32_t version = 0;
    uint64_t owner = 0;
    int32_t pid = 0;
    // The owner's host, "a.b.c.d:port".
    std::string address;
    // Steam lobby type: 0 private, 1 friends only, 2 public, 3 invisible.
    int32_t type = 0;
    int32_t max = 0;
    int32_t members = 0;
    bool joinable = true;
    std::string name;
    // Milliseconds since the epoch of the owner's last rewrite.
    int64_t heartbeat = 0;
};

constexpr size_t kLobbyNameLimit = 255;
constexpr int32_t kLobbyMemberLimit = 250;
// Longest lobby file a reader takes.
constexpr size_t kLobbyFileLimit = 4096;
// An entry not rewritten for this long is stale.
constexpr int64_t kLobbyStaleMs = 5000;

// The lines of a lobby file.
std::string formatLobbyEntry(const LobbyEntry& entry);
// A lobby file's contents back: none when a line is not "key value", a key is unknown or repeated, a
// number is not one or out of range, the address is no "a.b.c.d:port", the name is longer than
// kLobbyNameLimit or holds a control character, or the text is longer than kLobbyFileLimit.
std::optional<LobbyEntry> parseLobbyEntry(std::string_view text);

// $XDG_DATA_HOME/pimlox/net (an unset, empty or relative value counts as ~/.local/share).
std::filesystem::path netFolder();
// Milliseconds since the epoch.
int64_t wallClockMs();

// The folder of lobby files, one named after each lobby's id in decimal.
class LobbyDirectory
{
public:
    explicit LobbyDirectory(std::filesystem::path folder);
    // Writes entry's file through a temporary file renamed over it; false when it cannot be written.
    bool write(const LobbyEntry& entry) const;
    void remove(uint64_t id) const;
    // Every valid entry, removing those older than kLobbyStaleMs at nowMs and those whose process
    // is gone; files that do not parse are skipped.
    std::vector<LobbyEntry> read(int64_t nowMs) const;
    // The entry of lobby id when it is in the folder, valid and fresh.
    std::optional<LobbyEntry> find(uint64_t id, int64_t nowMs) const;

private:
    std::optional<LobbyEntry> readFile(const std::filesystem::path& file, int64_t nowMs) const;

    std::filesystem::path folder;
};

} // namespace Platform
