/*
 * Checks that a SecretLevelRecord survives being written and read back, first in memory and then
 * as a named save file. The in-memory tests send records through encode and decode and compare
 * fields with expectSame; one also builds the expected bytes by hand with appendInt. Damaged input
 * is made by cutting or patching encoded bytes. The save-file tests share a fixture that points
 * XDG_DATA_HOME into its own folder, which has to happen before a record is read or written by
 * name.
 */
#include "Play/SecretLevelRecord.h"

#include "Foundation/BinaryFile.h"

#include "../Foundation/EngineFilesFixture.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The sink fills the local vector. finish comes before the return because bytes is handed back
// while file still exists.
Bytes encode(const SecretLevelRecord& record)
{
    Bytes bytes;
    BinaryFile file(std::make_unique<MemorySink>(bytes));
    record.write(file);
    file.finish();
    return bytes;
}

// Takes the bytes by value, so a caller keeps its own vector intact while this copy is moved into
// the file.
std::unique_ptr<SecretLevelRecord> decode(Bytes bytes)
{
    BinaryFile file(std::move(bytes));
    return SecretLevelRecord::read(file);
}

// Copies the int as it lies in memory, so expected data follows the host's byte order: 1 becomes
// 01 00 00 00 on a little-endian machine.
void appendInt(Bytes& bytes, int32_t value)
{
    uint8_t raw[4];
    std::memcpy(raw, &value, 4);
    bytes.insert(bytes.end(), raw, raw + 4);
}

// The five ints all differ, so swapping two of them would show up in a comparison. One removed id
// has an empty chunk name to cover the zero-length string.
SecretLevelRecord sampleRecord()
{
    SecretLevelRecord record;
    record.firstChunkX = 48;
    record.firstActiveChunk = 3;
    record.lastActiveChunk = 6;
    record.cameraX = 812.5f;
    record.removedIds = {ObjectId("chunks/w1_a", 4), ObjectId("", 9)};
    record.respawnedIds = {ObjectId("w1_b", 1)};
    record.collectedCount = 17;
    record.encounteredCount = 40;
    record.levelFiles = {"w1_1.txt", "w1_2.txt"};
    record.cameraChunk = "w1_b";
    return record;
}

// A field added to the record needs a line here too, or losing it on the way through a file would
// go unnoticed.
void expectSame(const SecretLevelRecord& read, const SecretLevelRecord& written)
{
    EXPECT_EQ(read.firstChunkX, written.firstChunkX);
    EXPECT_EQ(read.firstActiveChunk, written.firstActiveChunk);
    EXPECT_EQ(read.lastActiveChunk, written.lastActiveChunk);
    EXPECT_EQ(read.cameraX, written.cameraX);
    EXPECT_EQ(read.removedIds, written.removedIds);
    EXPECT_EQ(read.respawnedIds, written.respawnedIds);
    EXPECT_EQ(read.collectedCount, written.collectedCount);
    EXPECT_EQ(read.encounteredCount, written.encounteredCount);
    EXPECT_EQ(read.levelFiles, written.levelFiles);
    EXPECT_EQ(read.cameraChunk, written.cameraChunk);
}

// Reading back alone would still pass if reader and writer changed their order together, so the
// 107 bytes are also compared with a layout built by hand.
TEST(SecretLevelRecord, RoundTripsEveryFieldInFileOrder)
{
    SecretLevelRecord record = sampleRecord();
    Bytes bytes = encode(record);
    // The pointer from decode is a temporary that lives until the end of this statement, long
    // enough for the reference passed on.
    expectSame(*decode(bytes), record);

    // The file order: N and the names, the camera chunk, the three ints and the float, then A, the
    // two counts, the A ids, B and the B ids.
    Bytes expected;
    appendInt(expected, 2);
    for (const char* name : {"w1_1.txt", "w1_2.txt"}) {
        // Strings are stored as a length and then their characters, without a terminator; both
        // names are 8 characters long.
        appendInt(expected, 8);
        expected.insert(expected.end(), name, name + 8);
    }
    appendInt(expected, 4);
    expected.insert(expected.end(), {'w', '1', '_', 'b'});
    appendInt(expected, 48);
    appendInt(expected, 3);
    appendInt(expected, 6);
    float cameraX = 812.5f;
    uint8_t raw[4];
    std::memcpy(raw, &cameraX, 4);
    expected.insert(expected.end(), raw, raw + 4);
    appendInt(expected, 2);
    appendInt(expected, 17);
    appendInt(expected, 40);
    appendInt(expected, 11);
    const char* firstChunk = "chunks/w1_a";
    expected.insert(expected.end(), firstChunk, firstChunk + 11);
    appendInt(expected, 4);
    // An id with an empty chunk name takes 8 bytes: the zero length and the number.
    appendInt(expected, 0);
    appendInt(expected, 9);
    appendInt(expected, 1);
    appendInt(expected, 4);
    expected.insert(expected.end(), {'w', '1', '_', 'b'});
    appendInt(expected, 1);
    EXPECT_EQ(bytes, expected);
}

// Ten values of 4 bytes make the 40 bytes. The next test relies on these fixed offsets when it
// patches counts.
TEST(SecretLevelRecord, EmptyListsWriteOnlyTheirCounts)
{
    SecretLevelRecord record;
    Bytes bytes = encode(record);
    // N, the empty camera chunk, three ints, the float, A, two counts, B.
    EXPECT_EQ(bytes.size(), 40u);
    expectSame(*decode(bytes), record);
}

TEST(SecretLevelRecord, ShortOrHostileFilesStopAtTheFirstBadValue)
{
    const Bytes whole = encode(sampleRecord());
    // Every truncated prefix reads without a fault; values before the cut survive.
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        std::unique_ptr<SecretLevelRecord> record = decode(Bytes(whole.begin(), whole.begin() + size));
        ASSERT_NE(record, nullptr);
        EXPECT_LE(record->levelFiles.size(), 2u);
        EXPECT_LE(record->removedIds.size(), 2u);
        EXPECT_LE(record->respawnedIds.size(), 1u);
        // With fewer than 4 bytes even the level-file count is incomplete, so nothing after it can
        // have been read.
        if (size < 4) {
            EXPECT_TRUE(record->levelFiles.empty());
            EXPECT_EQ(record->cameraChunk, "");
        }
    }

    // Input bytes with the list sizes expected after reading them; a refused count leaves its list
    // empty.
    struct Case
    {
        const char* name;
        Bytes bytes;
        size_t levelFiles;
        size_t removed;
        size_t respawned;
    };
    Bytes hugeLevels;
    appendInt(hugeLevels, 0x7fffffff);
    Bytes negativeLevels;
    appendInt(negativeLevels, -1);
    // A valid head with a removed-id count far beyond the bytes left.
    Bytes hugeRemoved = encode(SecretLevelRecord());
    // In an empty record the removed-id count follows N, the camera chunk's length, three ints and
    // the float: 6 values of 4 bytes, hence offset 24.
    std::memcpy(hugeRemoved.data() + 24, "\xff\xff\xff\x10", 4);
    Bytes hugeRespawned = encode(SecretLevelRecord());
    // The respawned-id count is the last of the ten values, at offset 36. On a little-endian
    // machine these bytes are 0x40000000; times the 8 bytes of a smallest id that is 2^33, which
    // no longer fits in 32 bits.
    std::memcpy(hugeRespawned.data() + 36, "\x00\x00\x00\x40", 4);
    // The count just fits the remaining bytes as empty-named ids, the first then claims more.
    Bytes claimedNames;
    appendInt(claimedNames, 2);
    // Two empty names would need exactly the 8 bytes after the count. This length asks for 1000
    // with only 4 left, and the name is dropped rather than kept in part.
    appendInt(claimedNames, 1000);
    appendInt(claimedNames, 0);
    const Case cases[] = {
        {"huge level-file count", hugeLevels, 0, 0, 0},
        {"negative level-file count", negativeLevels, 0, 0, 0},
        {"huge removed-id count", hugeRemoved, 0, 0, 0},
        {"huge respawned-id count", hugeRespawned, 0, 0, 0},
        {"name longer than the file", claimedNames, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SecretLevelRecord> record = decode(c.bytes);
        EXPECT_EQ(record->levelFiles.size(), c.levelFiles);
        EXPECT_EQ(record->removedIds.size(), c.removed);
        EXPECT_EQ(record->respawnedIds.size(), c.respawned);
    }
}

class SecretLevelSave : public FoundationTest::EngineFilesTest
{
protected:
    std::filesystem::path saveFolder() const { return folder.path() / "userdata" / "pimlox"; }

    // Initialized after the base class, so folder already exists when its path is taken, and
    // destroyed before it.
    TestSupport::ScopedEnvironment userData{"XDG_DATA_HOME", (folder.path() / "userdata").c_str()};
};

// The second record has empty lists and default numbers, so any value carried over from the first
// would fail the comparison.
TEST_F(SecretLevelSave, LivesInTheUserDataFolderAndIsReplacedWhole)
{
    SecretLevelRecord first = sampleRecord();
    ASSERT_TRUE(first.write("secretmansave.sav"));
    EXPECT_TRUE(std::filesystem::exists(saveFolder() / "secretmansave.sav"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "secretmansave.sav"));
    expectSame(*SecretLevelRecord::read("secretmansave.sav"), first);

    // A second secret level overwrites the first one's state, and no temporary file is left.
    SecretLevelRecord second;
    second.cameraChunk = "w2_a";
    ASSERT_TRUE(second.write("secretmansave.sav"));
    expectSame(*SecretLevelRecord::read("secretmansave.sav"), second);
    size_t entries = std::distance(std::filesystem::directory_iterator(saveFolder()),
                                   std::filesystem::directory_iterator());
    // Counts entries of every kind in the save folder, so a leftover under any name would raise it
    // above 1.
    EXPECT_EQ(entries, 1u);
}

// Both reads are dereferenced directly: a missing or empty file has to give a default record, not
// a null pointer.
TEST_F(SecretLevelSave, MissingOrEmptyFileReadsAsAnEmptyRecord)
{
    expectSame(*SecretLevelRecord::read("missing.sav"), SecretLevelRecord());
    // An output stream doesn't create directories, so the folder must exist before the zero-length
    // file can be made in it.
    std::filesystem::create_directories(saveFolder());
    std::ofstream(saveFolder() / "empty.sav").close();
    expectSame(*SecretLevelRecord::read("empty.sav"), SecretLevelRecord());
}

} // namespace
