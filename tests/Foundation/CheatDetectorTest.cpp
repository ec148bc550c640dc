/*
 * Checks files against a table of expected digests and follows a mismatch from the check to the
 * message shown. The fixture writes three files, takes their digests into `rows` and registers a
 * recording dialog service; tests build a detector over that table. checkFile returns the verdict
 * and sets a flag that stays set, while the message waits until update passes it on, once per
 * detector. Localisation and the dialog service are process-wide, so SetUp prepares both before a
 * test runs.
 */
#include "Foundation/CheatDetector.h"

#include "Foundation/ConstantKeyTable.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/FileDigest.h"
#include "Foundation/Localization.h"
#include "Foundation/SaveServices.h"

#include "EngineFilesFixture.h"
#include "RecordingDialogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

using FoundationTest::EngineFilesTest;
using FoundationTest::RecordingDialogs;

// The two CR LF pairs are there so that a change of line endings alters the digest.
const std::vector<uint8_t> kChunkBytes = {'<', 'm', 'a', 'p', '/', '>', '\r', '\n', 'x', '\r', '\n'};
const std::vector<uint8_t> kLevelBytes = {'w', '1', '_', '1', '_', 'a', '\r', '\n'};
const std::vector<uint8_t> kMenuBytes = {'<', 'm', 'e', 'n', 'u', '/', '>'};

// A game root of three guarded files and a table of their digests as written.
class CheatDetectorTest : public EngineFilesTest
{
protected:
    void SetUp() override
    {
        EngineFilesTest::SetUp();
        writeBytes("content/levels/chunks/w1_1_a.tmx", kChunkBytes);
        writeBytes("content/levels/w1_1.txt", kLevelBytes);
        writeBytes("content/menus/main.xml", kMenuBytes);
        // The localisation table is one per process: the shipped one, as the program has it.
        std::filesystem::create_directories(pathOf("localization"));
        std::filesystem::copy_file(std::string(PIMLOX_DATA_DIR) + "/localization/enLocalization.txt",
                                   pathOf("localization/enLocalization.txt"));
        loadLocalization("en");
        // Digests are taken from the files as just written, so the byte constants above can change
        // without any edit of expected values here.
        for (IntegrityRow& row : rows) {
            sha1OfFile(row.path, row.digest);
        }
        setSaveServices(&dialogs);
    }
    void TearDown() override
    {
        // Removed before the fixture goes, because the service was registered by pointer and
        // `dialogs` dies with this object.
        setSaveServices(nullptr);
        EngineFilesTest::TearDown();
    }

    IntegrityRow rows[3] = {{"content/levels/chunks/w1_1_a.tmx", {}},
                            {"content/levels/w1_1.txt", {}},
                            {"content/menus/main.xml", {}}};
    RecordingDialogs dialogs;
};

bool mentions(const std::wstring& text, const std::wstring& part)
{
    return text.find(part) != std::wstring::npos;
}

// The shipped message for a path.
std::wstring messageFor(const std::wstring& path)
{
    // The whole text is compared, so rewording the shipped English entry means changing this
    // literal too.
    return L"The game data file " + path + L" has been changed.\nOnline play is not available, and progress will not be saved.";
}

struct CheckCase
{
    const char* name;
    const char* path;
    // Bytes written over the file before the check; empty leaves it, "-" removes it.
    std::vector<uint8_t> bytes;
    bool equal;
};

TEST_F(CheatDetectorTest, ChecksAFileAgainstItsRow)
{
    std::vector<uint8_t> changedByte = kChunkBytes;
    // Index 3 is the `p` of `<map/>`: the length stays at 11 bytes, so the difference is in
    // content alone.
    changedByte[3] = 'P';
    std::vector<uint8_t> lineFeeds = {'<', 'm', 'a', 'p', '/', '>', '\n', 'x', '\n'};
    // The last two cases write bytes equal to listed content, so their failure comes from a path
    // the table lacks and not from a digest.
    const CheckCase cases[] = {
        {"unchanged", "content/levels/chunks/w1_1_a.tmx", {}, true},
        {"one byte changed", "content/levels/chunks/w1_1_a.tmx", changedByte, false},
        {"CR LF turned into LF", "content/levels/chunks/w1_1_a.tmx", lineFeeds, false},
        {"missing", "content/levels/chunks/w1_1_a.tmx", {'-'}, false},
        {"not in the table", "content/levels/chunks/w1_1_b.tmx", kChunkBytes, false},
        {"a case that differs from the row", "content/levels/W1_1.txt", kLevelBytes, false},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have altered or removed the chunk.
        writeBytes("content/levels/chunks/w1_1_a.tmx", kChunkBytes);
        if (c.bytes == std::vector<uint8_t>{'-'}) {
            std::filesystem::remove(pathOf(c.path));
        } else if (!c.bytes.empty()) {
            writeBytes(c.path, c.bytes);
        }
        CheatDetector detector(rows);
        dialogs.texts.clear();
        dialogs.types.clear();
        EXPECT_EQ(detector.checkFile(c.path), c.equal);
        EXPECT_EQ(detector.isDataModified(), !c.equal);
        EXPECT_TRUE(dialogs.texts.empty()) << "the message waits for the main thread's update";
        detector.update(0.016f);
        ASSERT_EQ(dialogs.texts.size(), c.equal ? 0u : 1u);
        if (!c.equal) {
            EXPECT_EQ(dialogs.texts[0], messageFor(std::wstring(c.path, c.path + std::strlen(c.path))));
            EXPECT_EQ(dialogs.types[0], CheatDetector::kDialogType);
        }
        detector.update(0.016f);
        EXPECT_EQ(dialogs.texts.size(), c.equal ? 0u : 1u) << "a message is shown once";
    }
}

TEST_F(CheatDetectorTest, FindsRowsByTheExactPath)
{
    CheatDetector detector(rows);
    // Comparing addresses shows the detector reading the caller's table in place, so `rows` must
    // outlive it.
    EXPECT_EQ(detector.findExpectedDigest("content/menus/main.xml"), &rows[2].digest);
    EXPECT_EQ(detector.findExpectedDigest("content/menus/Main.xml"), nullptr);
    EXPECT_EQ(detector.findExpectedDigest("content\\menus\\main.xml"), nullptr);
    EXPECT_EQ(detector.findExpectedDigest(""), nullptr);
}

TEST_F(CheatDetectorTest, OnlyTheFirstMismatchOfARunIsReported)
{
    writeBytes("content/menus/main.xml", {'x'});
    writeBytes("content/levels/w1_1.txt", {'y'});
    CheatDetector detector(rows);
    EXPECT_FALSE(detector.checkFile("content/menus/main.xml"));
    EXPECT_FALSE(detector.checkFile("content/levels/w1_1.txt"));
    detector.update(0.0f);
    detector.update(0.0f);
    // The menu file was checked first, so its path is the one named; the second mismatch still
    // returns false but queues nothing.
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_TRUE(mentions(dialogs.texts[0], L"content/menus/main.xml"));
    // The flag stays set, and an unchanged file afterwards leaves it so.
    EXPECT_TRUE(detector.checkFile("content/levels/chunks/w1_1_a.tmx"));
    EXPECT_TRUE(detector.isDataModified());
}

TEST_F(CheatDetectorTest, ThePathInTheMessageIsDecodedFromUtf8)
{
    // C3 B6 is the UTF-8 form of U+00F6; widening byte by byte would give two characters and fail
    // the comparison below. The file exists but has no row, which makes the check fail.
    const std::string path = "content/levels/chunks/h\xC3\xB6hle.tmx";
    writeBytes(path, kChunkBytes);
    CheatDetector detector(rows);
    EXPECT_FALSE(detector.checkFile(path));
    detector.update(0.0f);
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], messageFor(L"content/levels/chunks/h\u00F6hle.tmx"));
}

TEST_F(CheatDetectorTest, TheConstantsLoaderChecksItsFile)
{
    const std::vector<uint8_t> constants = {'>', ' ', 'g', 'a', 'm', 'e', '\r', '\n'};
    writeBytes(kConstantsFileName, constants);
    IntegrityRow table[1] = {{kConstantsFileName, {}}};
    sha1OfFile(kConstantsFileName, table[0].digest);
    // The detector is one per process, and a test before this one may have loaded constants through
    // it: made anew, it remembers no earlier mismatch.
    CheatDetector& detector = CheatDetector::getInstance();
    // Destroyed and rebuilt in the same storage, so the reference and later getInstance calls
    // reach the new object.
    detector.~CheatDetector();
    new (&detector) CheatDetector();
    detector.setTable(table);
    loadConstants();
    EXPECT_FALSE(detector.isDataModified());
    // Still the same section line, but 7 bytes instead of 8: the digest covers raw bytes, not
    // parsed constants.
    writeBytes(kConstantsFileName, {'>', ' ', 'g', 'a', 'm', 'e', '\n'});
    loadConstants();
    EXPECT_TRUE(detector.isDataModified());
    detector.update(0.0f);
    ASSERT_EQ(dialogs.texts.size(), 1u);
    EXPECT_EQ(dialogs.texts[0], messageFor(L"constants/constants.txt"));
    // The detector and the constants are one per process: both back to their state at start.
    detector.~CheatDetector();
    // Remaking the detector also drops its hold on the stack array `table`.
    new (&detector) CheatDetector();
    // Binding after the tables are emptied puts the built-in values back into the globals, so the
    // order matters.
    clearConstantTables();
    bindConstants(MissingConstant::Quiet);
}

TEST_F(CheatDetectorTest, WithoutDialogsTheMessageGoesToTheLog)
{
    setSaveServices(nullptr);
    writeBytes("content/menus/main.xml", {'x'});
    CheatDetector detector(rows);
    EXPECT_FALSE(detector.checkFile("content/menus/main.xml"));
    detector.update(0.0f);
    EXPECT_TRUE(detector.isDataModified());
    EXPECT_TRUE(dialogs.texts.empty());
}

} // namespace
