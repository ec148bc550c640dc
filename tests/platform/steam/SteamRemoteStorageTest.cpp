#include "steam/Steam.h"

#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TestSupport::ScopedEnvironment;

std::vector<std::string> warnings;

void recordWarning(int severity, const char* text)
{
    warnings.push_back(std::to_string(severity) + ":" + text);
}

// A cloud folder of the test's own, with the warnings recorded.
class SteamRemoteStorage : public testing::Test
{
protected:
    void SetUp() override
    {
        warnings.clear();
        SteamClient()->SetWarningMessageHook(recordWarning);
    }
    void TearDown() override { SteamClient()->SetWarningMessageHook(nullptr); }

    std::filesystem::path cloudFolder() const { return folder.path() / "pimlox" / "cloud"; }

    bool write(const char* name, const std::string& bytes)
    {
        return ::SteamRemoteStorage()->FileWrite(name, bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    std::string read(const char* name, int32_t count)
    {
        std::string bytes(static_cast<size_t>(count > 0 ? count : 0), '\0');
        int32_t got = ::SteamRemoteStorage()->FileRead(name, bytes.data(), count);
        bytes.resize(static_cast<size_t>(got));
        return bytes;
    }

    std::vector<std::string> filesInCloud() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(cloudFolder(), error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TestSupport::TempDir folder;
    ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.path().c_str()};
    ScopedEnvironment quota{"PIMLOX_STEAM_QUOTA", nullptr};
};

TEST_F(SteamRemoteStorage, AFileRoundTripsThroughTheCloudFolder)
{
    ISteamRemoteStorage* cloud = ::SteamRemoteStorage();
    EXPECT_FALSE(cloud->FileExists("Player.sav"));
    EXPECT_EQ(cloud->GetFileSize("Player.sav"), 0);
    EXPECT_EQ(read("Player.sav", 10), "");

    std::string bytes("save\0data\xff", 10);
    ASSERT_TRUE(write("Player.sav", bytes));
    EXPECT_TRUE(cloud->FileExists("Player.sav"));
    EXPECT_EQ(cloud->GetFileSize("Player.sav"), 10);
    EXPECT_EQ(read("Player.sav", 10), bytes);
    // A read returns the bytes it delivered: fewer when asked for fewer, never more than the file.
    EXPECT_EQ(read("Player.sav", 4), "save");
    EXPECT_EQ(read("Player.sav", 100), bytes);
    EXPECT_EQ(read("Player.sav", 0), "");
    EXPECT_EQ(cloud->FileRead("Player.sav", nullptr, 10), 0);

    std::ifstream stored(cloudFolder() / "Player.sav", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), bytes);

    // Rewriting replaces the whole file; an empty file exists with size 0; no temporary file stays.
    ASSERT_TRUE(write("Player.sav", "new"));
    EXPECT_EQ(read("Player.sav", 10), "new");
    ASSERT_TRUE(write("Empty.sav", ""));
    EXPECT_TRUE(cloud->FileExists("Empty.sav"));
    EXPECT_EQ(cloud->GetFileSize("Empty.sav"), 0);
    std::vector<std::string> files = filesInCloud();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Empty.sav", "Player.sav"}));
    EXPECT_FALSE(cloud->FileWrite("Negative.sav", "x", -1));
    EXPECT_TRUE(warnings.empty());
}

// The cloud folder lies under $XDG_DATA_HOME however it is spelled, with or without a closing
// slash, or under $HOME/.local/share without it: a file written is where std::filesystem finds it.
TEST(SteamRemoteStorageFolder, TheCloudFileLiesUnderTheDataHomeHoweverItIsSpelled)
{
    TestSupport::TempDir folder;
    const std::string base = folder.path().string();
    const struct
    {
        const char* dataHome;
        std::string home;
        std::filesystem::path expected;
    } cases[] = {
        {nullptr, base, folder.path() / ".local" / "share" / "pimlox" / "cloud" / "A.sav"},
        {nullptr, base + "/", folder.path() / ".local" / "share" / "pimlox" / "cloud" / "A.sav"},
        {"", base + "/h", folder.path() / "h" / ".local" / "share" / "pimlox" / "cloud" / "A.sav"},
        {"data", base + "/r", folder.path() / "r" / ".local" / "share" / "pimlox" / "cloud" / "A.sav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        ScopedEnvironment dataHome{"XDG_DATA_HOME", c.dataHome};
        ScopedEnvironment home{"HOME", c.home.c_str()};
        ASSERT_TRUE(::SteamRemoteStorage()->FileWrite("A.sav", "abc", 3));
        EXPECT_TRUE(std::filesystem::is_regular_file(c.expected));
        EXPECT_EQ(::SteamRemoteStorage()->GetFileSize("A.sav"), 3);
        std::filesystem::remove(c.expected);
        EXPECT_FALSE(::SteamRemoteStorage()->FileExists("A.sav"));
    }
    for (const std::string& dataHome : {base + "/x", base + "/y/"}) {
        SCOPED_TRACE(dataHome);
        ScopedEnvironment variable{"XDG_DATA_HOME", dataHome.c_str()};
        ASSERT_TRUE(::SteamRemoteStorage()->FileWrite("B.sav", "abcd", 4));
        const std::filesystem::path expected = std::filesystem::path(dataHome) / "pimlox" / "cloud" / "B.sav";
        EXPECT_TRUE(std::filesystem::is_regular_file(expected)) << expected;
        std::string bytes(4, '\0');
        EXPECT_EQ(::SteamRemoteStorage()->FileRead("B.sav", bytes.data(), 4), 4);
        EXPECT_EQ(bytes, "abcd");
    }
}

TEST_F(SteamRemoteStorage, OnlyBareFileNamesAreAccepted)
{
    const std::string longest(255, 'n');
    const std::string tooLong(256, 'n');
    struct Case
    {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"Player.sav", true},
        {"My Save_2.sav", true},
        {"Guest-1.sav", true},
        {longest, true},
        {"", false},
        {".", false},
        {"..", false},
        {"../Player.sav", false},
        {"a/b.sav", false},
        {"a\\b.sav", false},
        {"a..b", false},
        {".hidden", false},
        {"bad\x01.sav", false},
        {"tab\t.sav", false},
        {"é.sav", false},
        {tooLong, false},
        {"/etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "name='" << c.name << "'");
        warnings.clear();
        EXPECT_EQ(Platform::isBareCloudFileName(c.name.c_str()), c.accepted);
        EXPECT_EQ(write(c.name.c_str(), "bytes"), c.accepted);
        EXPECT_EQ(::SteamRemoteStorage()->FileExists(c.name.c_str()), c.accepted);
        EXPECT_EQ(::SteamRemoteStorage()->GetFileSize(c.name.c_str()), c.accepted ? 5 : 0);
        EXPECT_EQ(read(c.name.c_str(), 5), c.accepted ? "bytes" : "");
        if (!c.accepted) {
            ASSERT_EQ(warnings.size(), 4u);
            EXPECT_EQ(warnings[0],
                      "1:[S_API WARN] RemoteStorage.FileWrite(): refused a cloud file name that is "
                      "not a bare file name");
        }
    }
    EXPECT_FALSE(Platform::isBareCloudFileName(nullptr));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "pimlox" / "Player.sav"));
}

TEST_F(SteamRemoteStorage, TheQuotaRefusesAFileAndKeepsTheOldCopy)
{
    ScopedEnvironment smallQuota("PIMLOX_STEAM_QUOTA", "100");
    ASSERT_TRUE(write("a.sav", std::string(60, 'a')));
    ASSERT_TRUE(write("b.sav", std::string(30, 'b')));
    EXPECT_FALSE(write("b.sav", std::string(41, 'B')));
    EXPECT_EQ(read("b.sav", 100), std::string(30, 'b'));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "0:[S_API] RemoteStorage.FileWrite(): the file would take the cloud past its quota of "
              "100 bytes");
    // A file's own old size does not count against its replacement.
    EXPECT_TRUE(write("a.sav", std::string(70, 'A')));
    EXPECT_FALSE(write("c.sav", "x"));

    ScopedEnvironment unreadableQuota("PIMLOX_STEAM_QUOTA", "lots");
    EXPECT_TRUE(write("c.sav", std::string(100000, 'c')));
}

// A process killed inside a cloud write leaves its temporary file; start-up removes every such file
// but the one a write still going holds locked, and leaves the cloud's own files alone.
TEST_F(SteamRemoteStorage, StartUpRemovesTheTemporaryFilesOfUnfinishedWrites)
{
    ASSERT_TRUE(write("Player.sav", "kept"));
    std::ofstream(cloudFolder() / ".write-AbC123") << "half a save";
    std::ofstream(cloudFolder() / ".write-") << "";
    std::filesystem::create_directory(cloudFolder() / ".write-folder");
    std::ofstream(cloudFolder() / ".write-busy1") << "still being written";
    const int busy = ::open((cloudFolder() / ".write-busy1").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);

    ASSERT_TRUE(SteamAPI_Init());
    std::vector<std::string> files = filesInCloud();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".write-busy1", ".write-folder", "Player.sav"}));
    EXPECT_EQ(read("Player.sav", 10), "kept");

    ::close(busy);
    ASSERT_TRUE(SteamAPI_Init());
    files = filesInCloud();
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".write-folder", "Player.sav"}));
    // Without a cloud folder there is nothing to sweep.
    std::filesystem::remove_all(cloudFolder());
    EXPECT_TRUE(SteamAPI_Init());
}

} // namespace
