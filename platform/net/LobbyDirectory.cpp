/*
 * Keeps lobby announcements as small text files that processes share through a folder. An owner
 * calls write again and again with a new heartbeat; read and find parse a file, check its age and
 * its process, and delete it when either shows the owner is gone. formatLobbyEntry and
 * parseLobbyEntry are two halves of one format and must change together: a new key also belongs in
 * applyLine and the key list. Neither handles the id, which comes from the file name here.
 */
#include "net/LobbyDirectory.h"

#include "net/NetContext.h"
#include "net/ReplaceFile.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <set>
#include <system_error>
#include <unistd.h>

namespace Platform {

namespace {

// The whole text must be one number: from_chars stops at the x of "12x", so end falls short and it
// is refused. Twenty characters hold the largest uint64_t, 18446744073709551615. value is written
// only on success.
template <typename T>
bool parseNumber(std::string_view text, T& value, T low, T high)
{
    if (text.empty() || text.size() > 20) {
        return false;
    }
    T number{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < low || number > high) {
        return false;
    }
    value = number;
    return true;
}

bool isPrintableName(std::string_view text)
{
    // Unsigned, so UTF-8 bytes from 0x80 up pass instead of comparing as negative.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return text.size() <= kLobbyNameLimit;
}

bool processIsGone(int32_t pid)
{
    // Signal 0 only tests that the process exists. EPERM means it runs under another user, so only
    // ESRCH counts as gone; zero and negative ids would address process groups.
    return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH);
}

// One "key value" line into entry; false for an unknown key or a bad value.
bool applyLine(std::string_view key, std::string_view value, LobbyEntry& entry)
{
    constexpr int32_t kIntMax = 2147483647;
    if (key == "version") {
        return parseNumber<uint32_t>(value, entry.version, 0, 4294967295u);
    }
    if (key == "owner") {
        return parseNumber<uint64_t>(value, entry.owner, 1, UINT64_MAX);
    }
    if (key == "pid") {
        return parseNumber<int32_t>(value, entry.pid, 1, kIntMax);
    }
    if (key == "address") {
        uint32_t host = 0;
        uint16_t port = 0;
        // Stored before the check; parseLobbyEntry drops the whole entry when the check fails.
        entry.address = std::string(value);
        return parseNetAddress(entry.address, host, port);
    }
    if (key == "type") {
        return parseNumber<int32_t>(value, entry.type, 0, 3);
    }
    if (key == "max") {
        return parseNumber<int32_t>(value, entry.max, 1, kLobbyMemberLimit);
    }
    if (key == "members") {
        return parseNumber<int32_t>(value, entry.members, 0, kLobbyMemberLimit);
    }
    if (key == "joinable") {
        int32_t flag = 0;
        bool valid = parseNumber<int32_t>(value, flag, 0, 1);
        entry.joinable = flag == 1;
        return valid;
    }
    if (key == "name") {
        entry.name = std::string(value);
        return isPrintableName(value);
    }
    if (key == "heartbeat") {
        return parseNumber<int64_t>(value, entry.heartbeat, 0, INT64_MAX);
    }
    return false;
}

} // namespace

std::string formatLobbyEntry(const LobbyEntry& entry)
{
    return "version " + std::to_string(entry.version) + "\nowner " + std::to_string(entry.owner) + "\npid "
           + std::to_string(entry.pid) + "\naddress " + entry.address + "\ntype " + std::to_string(entry.type)
           + "\nmax " + std::to_string(entry.max) + "\nmembers " + std::to_string(entry.members) + "\njoinable "
           + (entry.joinable ? "1" : "0") + "\nname " + entry.name + "\nheartbeat "
           + std::to_string(entry.heartbeat) + "\n";
}

std::optional<LobbyEntry> parseLobbyEntry(std::string_view text)
{
    if (text.size() > kLobbyFileLimit) {
        return std::nullopt;
    }
    static const char* const kKeys[] = {"version", "owner",    "pid",  "address", "type",
                                        "max",     "members", "joinable", "name", "heartbeat"};
    LobbyEntry entry;
    std::set<std::string_view> seen;
    while (!text.empty()) {
        size_t end = text.find('\n');
        // A text cut off inside its last line has no closing newline and is refused.
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        // Split at the first space, so "name My lobby" keeps "My lobby" whole.
        size_t space = line.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view key = line.substr(0, space);
        if (!seen.insert(key).second || !applyLine(key, line.substr(space + 1), entry)) {
            return std::nullopt;
        }
    }
    // Keys are known and unique by now, so ten of them means none is missing. members is compared
    // here because the lines may come in any order.
    if (seen.size() != std::size(kKeys) || entry.members > entry.max) {
        return std::nullopt;
    }
    return entry;
}

std::filesystem::path netFolder()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return std::filesystem::path(dataHome) / "pimlox" / "net";
    }
    std::string home;
    // A relative HOME counts as unset, and the account database is asked instead.
    if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
        home = variable;
    } else if (const passwd* account = ::getpwuid(::getuid()); account != nullptr && account->pw_dir != nullptr) {
        home = account->pw_dir;
    }
    if (home.empty() || home[0] != '/') {
        return std::filesystem::temp_directory_path() / "pimlox" / "net";
    }
    return std::filesystem::path(home) / ".local" / "share" / "pimlox" / "net";
}

int64_t wallClockMs()
{
    // The system clock, since heartbeats are compared between processes and need a common epoch.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LobbyDirectory::LobbyDirectory(std::filesystem::path folder) : folder(std::move(folder)) {}

bool LobbyDirectory::write(const LobbyEntry& entry) const
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string text = formatLobbyEntry(entry);
    // Rewritten every second and gone when its owner is: no need to reach the disk.
    return replaceFile(folder / std::to_string(entry.id), reinterpret_cast<const uint8_t*>(text.data()),
                       text.size(), false)
           == 0;
}

void LobbyDirectory::remove(uint64_t id) const
{
    std::error_code error;
    std::filesystem::remove(folder / std::to_string(id), error);
}

std::optional<LobbyEntry> LobbyDirectory::readFile(const std::filesystem::path& file, int64_t nowMs) const
{
    uint64_t id = 0;
    std::string name = file.filename().string();
    // "007" parses as 7 but differs from its decimal form, so one id has just one file name.
    if (!parseNumber<uint64_t>(name, id, 1, UINT64_MAX) || std::to_string(id) != name) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    // One byte over the limit, so a longer file reaches parseLobbyEntry as 4097 bytes and is
    // refused rather than cut to fit. A file that cannot be opened gives empty text, which fails
    // for its missing keys.
    std::string text(kLobbyFileLimit + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    std::optional<LobbyEntry> entry = parseLobbyEntry(text);
    if (!entry) {
        return std::nullopt;
    }
    entry->id = id;
    // With a heartbeat of 10000, a now of 15000 is fresh and 15001 stale. The second half catches
    // heartbeats ahead of now, as after the clock was set back.
    bool stale = nowMs - entry->heartbeat > kLobbyStaleMs || entry->heartbeat - nowMs > kLobbyStaleMs;
    if (stale || processIsGone(entry->pid)) {
        std::error_code error;
        std::filesystem::remove(file, error);
        return std::nullopt;
    }
    return entry;
}

std::vector<LobbyEntry> LobbyDirectory::read(int64_t nowMs) const
{
    std::vector<LobbyEntry> entries;
    std::error_code error;
    // A folder that does not exist gives an empty range and so no entries.
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.is_regular_file(error)) {
            if (std::optional<LobbyEntry> entry = readFile(item.path(), nowMs)) {
                entries.push_back(std::move(*entry));
            }
        }
    }
    return entries;
}

std::optional<LobbyEntry> LobbyDirectory::find(uint64_t id, int64_t nowMs) const
{
    std::error_code error;
    std::filesystem::path file = folder / std::to_string(id);
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    // Even a lookup deletes the file when it is stale or its process is gone.
    return readFile(file, nowMs);
}

} // namespace Platform
