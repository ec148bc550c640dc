/*
 * Exercises SteamFile against the cloud storage that SteamRemoteStorage() supplies, and against a
 * stub that delivers fewer bytes than it announces. The fixture puts the working files and the
 * cloud's data home under one test folder, so a test writes a local file, uploads it under a cloud
 * name, and reads it back through SteamFile or straight from the storage interface. Record replays
 * the reads in the order writeRecord made the writes, which lets one check serve both BinaryFile
 * and SteamFile. Several tests show that failure is noticed at a read or at finish, not when the
 * file is opened.
 */
#include "Foundation/SteamFile.h"

#include "EngineFilesFixture.h"

#include "steam/Steam.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using TestSupport::ScopedEnvironment;

// The game's root and the cloud both in the test's folder.
class SteamFileTest : public FoundationTest::EngineFilesTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the changed environment variable
        // exists only while the base fixture is in place.
        EngineFilesTest::SetUp();
        cloudHome = std::make_unique<ScopedEnvironment>("XDG_DATA_HOME", folder.file("user").c_str());
    }
    void TearDown() override
    {
        cloudHome.reset();
        EngineFilesTest::TearDown();
    }

    // Goes round SteamFile to see what is really stored. The buffer takes the announced size and
    // is then cut to the count FileRead returns, so a short read shows up as a shorter vector
    // instead of trailing zeros.
    Bytes cloudBytes(const std::string& name)
    {
        int32_t size = SteamRemoteStorage()->GetFileSize(name.c_str());
        Bytes bytes(static_cast<size_t>(size));
        bytes.resize(static_cast<size_t>(SteamRemoteStorage()->FileRead(name.c_str(), bytes.data(), size)));
        return bytes;
    }

    // A progress-like record written to a local file.
    void writeRecord(const std::string& path)
    {
        // The order and width of these writes must match the reads in Record; a field added here
        // needs its counterpart there. The ASSERT at the end returns from this helper only, so the
        // calling test goes on but is marked as failed.
        BinaryFile writer(path, FileMode::Write, "");
        writer.writeInt(3);
        writer.writeString("w1_1");
        writer.writeShortString("Pim");
        writer.writeFloat(12.5f);
        writer.writeBool(true);
        writer.writeChar(-4);
        writer.writeShort(-300);
        writer.writeVector2i(Vector2i(-7, 9));
        writer.finish();
        ASSERT_FALSE(writer.hasFailed());
    }

    std::unique_ptr<ScopedEnvironment> cloudHome;
};

// Reads the record back, in the same order, from either file.
struct Record
{
    // Members are initialised in the order they are declared, whatever the constructor's list
    // says. These declarations therefore fix the read order, and moving one would decode the wrong
    // bytes.
    int32_t count = 0;
    std::string level;
    std::string name;
    float time = 0.0f;
    bool done = false;
    int8_t lives = 0;
    int16_t score = 0;
    Vector2i at;
    // True only if the whole record was read without failure and one further read then failed,
    // which means the file ends exactly where the record does.
    bool failedAfter = false;

    explicit Record(BaseFile& file)
        : count(file.readInt()), level(file.readString()), name(file.readShortString()),
          time(file.readFloat()), done(file.readBool()), lives(file.readChar()), score(file.readShort()),
          at(file.readVector2i())
    {
        bool failedBefore = file.hasFailed();
        file.readInt();
        failedAfter = !failedBefore && file.hasFailed();
    }
};

TEST_F(SteamFileTest, ARecordReadsBackFromTheCloudAsFromTheLocalFile)
{
    EXPECT_FALSE(SteamFile::exists("Player.sav"));
    // Opening a missing cloud file is not yet a failure; the first read returns 0 and sets the
    // failed state.
    SteamFile never("Player.sav", FileMode::Read);
    EXPECT_FALSE(never.hasFailed());
    EXPECT_EQ(never.readInt(), 0);
    EXPECT_TRUE(never.hasFailed());

    writeRecord("Player.sav");
    ASSERT_TRUE(SteamFile::upload("Player.sav", "Player.sav"));
    EXPECT_TRUE(SteamFile::exists("Player.sav"));
    BinaryFile local("Player.sav", FileMode::Read, "");
    SteamFile cloud("Player.sav", FileMode::Read);
    Record fromLocal(local);
    Record fromCloud(cloud);
    EXPECT_EQ(fromCloud.count, 3);
    EXPECT_EQ(fromCloud.level, "w1_1");
    EXPECT_EQ(fromCloud.name, "Pim");
    EXPECT_EQ(fromCloud.time, 12.5f);
    EXPECT_TRUE(fromCloud.done);
    EXPECT_EQ(fromCloud.lives, -4);
    EXPECT_EQ(fromCloud.score, -300);
    EXPECT_EQ(fromCloud.at, Vector2i(-7, 9));
    EXPECT_EQ(fromCloud.level, fromLocal.level);
    EXPECT_EQ(fromCloud.at, fromLocal.at);
    // Both files end where the record ends (the appended zero byte is no value).
    EXPECT_TRUE(fromLocal.failedAfter);
    EXPECT_TRUE(fromCloud.failedAfter);
}

TEST_F(SteamFileTest, TheCloudCopyHoldsTheFilesOwnBytes)
{
    // The bytes are compared twice, once from the storage itself and once through copyData, so an
    // extra byte added on either way would show.
    writeBytes("ten.sav", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ASSERT_TRUE(SteamFile::upload("ten.sav", "ten.sav"));
    EXPECT_EQ(cloudBytes("ten.sav"), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    SteamFile cloud("ten.sav", FileMode::Read);
    EXPECT_EQ(cloud.copyData(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // A save of the user data folder is named by its absolute path; a file ending in zero keeps it.
    writeBytes("user/pimlox/Player.sav", Bytes{5, 6, 0});
    ASSERT_TRUE(SteamFile::upload(folder.file("user/pimlox/Player.sav"), "Player.sav"));
    EXPECT_EQ(cloudBytes("Player.sav"), (Bytes{5, 6, 0}));
}

// Every refused upload is aimed at a name that already holds the single byte 42, and finding 42
// afterwards proves that the refusal came before the stored copy was touched.
TEST_F(SteamFileTest, AMissingOrEmptyLocalFileKeepsTheCloudCopy)
{
    writeBytes("Guest.sav", Bytes{42});
    ASSERT_TRUE(SteamFile::upload("Guest.sav", "Guest.sav"));
    writeBytes("empty.sav", Bytes{});
    EXPECT_FALSE(SteamFile::upload("missing.sav", "Guest.sav"));
    EXPECT_FALSE(SteamFile::upload("empty.sav", "Guest.sav"));
    EXPECT_FALSE(SteamFile::upload("", "Guest.sav"));
    EXPECT_FALSE(SteamFile::uploadBytes(Bytes{}, "Guest.sav")) << "no bytes held in memory either";
    EXPECT_EQ(cloudBytes("Guest.sav"), (Bytes{42}));
    // Bytes held in memory are stored as they are, a last zero byte included.
    ASSERT_TRUE(SteamFile::uploadBytes(Bytes{7, 0}, "Guest.sav"));
    EXPECT_EQ(cloudBytes("Guest.sav"), (Bytes{7, 0}));
    // A refused upload to a new name must not leave an empty cloud file behind.
    EXPECT_FALSE(SteamFile::upload("missing.sav", "Remote.sav"));
    EXPECT_FALSE(SteamFile::exists("Remote.sav"));
}

TEST_F(SteamFileTest, CloudNamesWithFoldersAreRefused)
{
    writeBytes("Player.sav", Bytes{1, 2});
    for (const char* name : {"/tmp/Player.sav", "../Player.sav", "..", "sub/Player.sav", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SteamFile::upload("Player.sav", name));
        EXPECT_FALSE(SteamFile::exists(name));
        SteamFile file(name, FileMode::Read);
        // The read is needed before the check, because a file that could not be found reports
        // failure only once a value is asked for.
        file.readChar();
        EXPECT_TRUE(file.hasFailed());
    }
    // None of the names may have written here, not even the one that climbs a folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "user" / "pimlox" / "Player.sav"));
}

TEST_F(SteamFileTest, ACloudThatRefusesTheBytesFailsTheUpload)
{
    // Five bytes against a quota of four: the storage refuses the write, and upload must pass that
    // on.
    ScopedEnvironment quota("PIMLOX_STEAM_QUOTA", "4");
    writeBytes("big.sav", Bytes{1, 2, 3, 4, 5});
    EXPECT_FALSE(SteamFile::upload("big.sav", "big.sav"));
    EXPECT_FALSE(SteamFile::exists("big.sav"));
}

TEST_F(SteamFileTest, AWriteModeFileWritesNothing)
{
    // Opening for writing succeeds and finish reports the failure, so a caller has to check after
    // finish.
    SteamFile file("Player.sav", FileMode::Write);
    EXPECT_FALSE(file.hasFailed());
    file.writeInt(1);
    file.finish();
    EXPECT_TRUE(file.hasFailed());
    EXPECT_FALSE(SteamFile::exists("Player.sav"));
}

// A cloud whose file is size bytes long but whose reads deliver only the first delivered bytes.
class ShortReadingCloud : public ISteamRemoteStorage
{
public:
    ShortReadingCloud(Bytes bytes, int32_t size, int32_t delivered)
        : bytes(std::move(bytes)), size(size), delivered(delivered)
    {
    }

    int32_t GetFileSize(const char*) override { return size; }
    int32_t FileRead(const char*, void* data, int32_t count) override
    {
        ++reads;
        // The smallest of the three keeps the copy inside both the caller's buffer and the stored
        // bytes; with delivered at 0 nothing is copied and 0 is returned.
        int32_t given = std::min({count, delivered, static_cast<int32_t>(bytes.size())});
        std::memcpy(data, bytes.data(), static_cast<size_t>(given));
        return given;
    }

    Bytes bytes;
    int32_t size;
    int32_t delivered;
    int reads = 0;
};

TEST_F(SteamFileTest, OnlyTheBytesTheCloudDeliveredAreDecoded)
{
    struct Case
    {
        const char* name;
        int32_t size;
        int32_t delivered;
        int32_t first;
        bool secondFails;
        int reads;
    };
    // The eight bytes are the little-endian integers 7 and 9. With four delivered, the first read
    // gives 7 and the second fails with 0. One byte over kMaxFileSize must be refused before
    // FileRead is called, hence 0 reads.
    const Case cases[] = {
        {"whole", 8, 8, 7, false, 1},
        {"short read", 8, 4, 7, true, 1},
        {"failed read", 8, 0, 0, true, 1},
        {"too large to read", static_cast<int32_t>(SteamFile::kMaxFileSize) + 1, 8, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortReadingCloud cloud(Bytes{7, 0, 0, 0, 9, 0, 0, 0}, c.size, c.delivered);
        Platform::setSteamRemoteStorage(&cloud);
        SteamFile file("Player.sav", FileMode::Read);
        EXPECT_EQ(file.readInt(), c.first);
        // Read before hasFailed is asked, since it is this read that runs past a short delivery.
        int32_t second = file.readInt();
        EXPECT_EQ(file.hasFailed(), c.secondFails);
        EXPECT_EQ(second, c.secondFails ? 0 : 9);
        EXPECT_EQ(cloud.reads, c.reads);
        // The stub lives only for this pass of the loop, so it is unregistered before it is
        // destroyed.
        Platform::setSteamRemoteStorage(nullptr);
    }
}

} // namespace
