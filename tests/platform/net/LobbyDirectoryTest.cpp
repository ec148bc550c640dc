/*
 * Checks lobby entries as text and as files in a shared directory. An entry is formatted to lines
 * of key and value and parsed back, with strict refusal of anything malformed. The directory keeps
 * one file per lobby, named by its id, and reading it also deletes entries that are out of date or
 * whose process is gone.
 */
#include "net/LobbyDirectory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Platform::LobbyEntry;

LobbyEntry sampleEntry(int64_t heartbeat)
{
    LobbyEntry entry;
    entry.id = 4242;
    entry.version = 7;
    entry.owner = 76561198000000001ull;
    // The test's own process is certainly alive, so the entry does not count as orphaned.
    entry.pid = int32_t(getpid());
    entry.address = "127.0.0.1:40000";
    entry.type = 2;
    entry.max = 2;
    entry.members = 1;
    entry.joinable = true;
    entry.name = "Pim's room";
    entry.heartbeat = heartbeat;
    return entry;
}

TEST(LobbyEntry, ReadsBackWhatItWrites)
{
    LobbyEntry entry = sampleEntry(123456);
    auto back = Platform::parseLobbyEntry(Platform::formatLobbyEntry(entry));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->owner, entry.owner);
    EXPECT_EQ(back->address, entry.address);
    EXPECT_EQ(back->name, entry.name);
    EXPECT_EQ(back->heartbeat, entry.heartbeat);
    EXPECT_EQ(back->max, 2);
    EXPECT_TRUE(back->joinable);
}

TEST(LobbyEntry, RefusesEveryBadValue)
{
    const std::string good = Platform::formatLobbyEntry(sampleEntry(1));
    // Swaps the value on one line: replaced("max", "0") turns "max 2" into "max 0" and leaves the
    // rest valid, so only that value can cause the refusal. The key must exist, or the last substr
    // throws.
    auto replaced = [&](const std::string& key, const std::string& value) {
        size_t start = good.find(key + " ");
        size_t end = good.find('\n', start);
        return good.substr(0, start) + key + " " + value + good.substr(end);
    };
    // Some values are bad only in context or by one: 3 members exceed the sample's max of 2, and
    // the owner is 2^64, one more than 64 bits hold.
    const std::vector<std::string> cases = {
        replaced("address", "127.0.0.1"),
        replaced("address", "host:1"),
        replaced("address", "127.0.0.1:0"),
        replaced("max", "0"),
        replaced("max", "251"),
        replaced("members", "3"),
        replaced("members", "-1"),
        replaced("type", "4"),
        replaced("joinable", "2"),
        replaced("pid", "x"),
        replaced("owner", "18446744073709551616"),
        replaced("name", std::string(256, 'a')),
        replaced("name", "tab\there"),
        good + "extra 1\n",
        good + "name again\n",
        good.substr(0, good.size() - 1),
        good.substr(good.find('\n') + 1),
        std::string(5000, 'a'),
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(Platform::parseLobbyEntry(text).has_value()) << text;
    }
}

TEST(LobbyDirectory, ReadersRemoveStaleAndOrphanedLobbies)
{
    TestSupport::TempDir dir;
    Platform::LobbyDirectory directory(dir.path() / "lobbies");
    const int64_t now = Platform::wallClockMs();
    LobbyEntry fresh = sampleEntry(now);
    LobbyEntry stale = sampleEntry(now - 6000);
    stale.id = 1;
    // A heartbeat a minute ahead of the clock is refused as well, or such an entry would seem
    // fresh for too long.
    LobbyEntry future = sampleEntry(now + 60000);
    future.id = 2;
    LobbyEntry orphan = sampleEntry(now);
    orphan.id = 3;
    pid_t child = fork();
    if (child == 0) {
        // Leaves without running the parent's exit handlers or flushing its copied buffers a
        // second time.
        _exit(0);
    }
    // Until it is reaped, an ended child still holds its pid as a zombie.
    waitpid(child, nullptr, 0);
    orphan.pid = child;
    for (const LobbyEntry& entry : {fresh, stale, future, orphan}) {
        ASSERT_TRUE(directory.write(entry));
    }
    std::ofstream(dir.path() / "lobbies" / "99") << "garbage";

    std::vector<LobbyEntry> found = directory.read(now);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, fresh.id);
    for (const char* gone : {"1", "2", "3"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "lobbies" / gone)) << gone;
    }
    // A file that does not parse is skipped but not deleted.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "lobbies" / "99"));
    EXPECT_TRUE(directory.find(fresh.id, now).has_value());
    directory.remove(fresh.id);
    EXPECT_FALSE(directory.find(fresh.id, now).has_value());
}

} // namespace
