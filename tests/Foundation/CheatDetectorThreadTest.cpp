/*
 * Runs the detector's background check over twenty files while the test's own thread calls update
 * like a frame loop. Mismatches found on the check thread or on loader threads are recorded there,
 * and update turns the first into a dialog. Since the check may end after the last frame, tests
 * join it and then update once more before they count messages.
 */
#include "Foundation/CheatDetector.h"

#include "Foundation/FileDigest.h"
#include "Foundation/Localization.h"
#include "Foundation/SaveServices.h"
#include "Foundation/Thread.h"

#include "EngineFilesFixture.h"
#include "RecordingDialogs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using FoundationTest::EngineFilesTest;
using FoundationTest::RecordingDialogs;

// Twenty chunk maps and their rows; the background check runs over them while the main thread
// updates the detector as the frames would.
class CheatDetectorThread : public EngineFilesTest
{
protected:
    void SetUp() override
    {
        EngineFilesTest::SetUp();
        for (int i = 0; i < kFiles; ++i) {
            paths.push_back("content/levels/chunks/c" + std::to_string(i) + ".tmx");
            // Lengths run from 4096 to 4115 and fill letters from `a` to `t`, so no two files have
            // the same content.
            std::vector<uint8_t> bytes(4096 + static_cast<size_t>(i), static_cast<uint8_t>('a' + i));
            writeBytes(paths.back(), bytes);
        }
        rows.resize(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            // These pointers reach into the strings of `paths`, so they are taken after the last
            // push_back: a reallocation would move the strings and could leave them dangling.
            rows[i].path = paths[i].c_str();
            sha1OfFile(rows[i].path, rows[i].digest);
        }
        // The localisation table is one per process: the shipped one, as the program has it.
        std::filesystem::create_directories(pathOf("localization"));
        std::filesystem::copy_file(std::string(PIMLOX_DATA_DIR) + "/localization/enLocalization.txt",
                                   pathOf("localization/enLocalization.txt"));
        loadLocalization("en");
        setSaveServices(&dialogs);
    }
    void TearDown() override
    {
        setSaveServices(nullptr);
        EngineFilesTest::TearDown();
    }

    // Updates as frames do while the check runs, then once more after it ended.
    void runFrames(CheatDetector& detector)
    {
        detector.startCheckThread();
        for (int frame = 0; frame < 50; ++frame) {
            detector.update(1.0f / 60.0f);
            static_cast<void>(detector.isDataModified());
        }
        detector.joinCheckThread(false);
        detector.update(1.0f / 60.0f);
    }

    static constexpr int kFiles = 20;
    std::vector<std::string> paths;
    std::vector<IntegrityRow> rows;
    RecordingDialogs dialogs;
};

TEST_F(CheatDetectorThread, UnchangedContentGivesNoMessageForAWholeRun)
{
    CheatDetector detector(rows);
    runFrames(detector);
    EXPECT_FALSE(detector.isDataModified());
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(CheatDetectorThread, AChangedByteGivesOneMessageShownByTheMainThread)
{
    // Each write keeps the file's length and replaces its bytes, here 4103 of them, so content
    // alone differs.
    writeBytes(paths[7], std::vector<uint8_t>(4096 + 7, 'Z'));
    writeBytes(paths[12], std::vector<uint8_t>(4096 + 12, 'Z'));
    CheatDetector detector(rows);
    runFrames(detector);
    EXPECT_TRUE(detector.isDataModified());
    ASSERT_EQ(dialogs.texts.size(), 1u) << "the second changed file gives no second message";
    // The check goes in row order, so the file at 7 is reported before the one at 12.
    std::wstring expected(paths[7].begin(), paths[7].end());
    EXPECT_NE(dialogs.texts[0].find(expected), std::wstring::npos);
}

TEST_F(CheatDetectorThread, LoadingThreadsAndTheCheckReportTogether)
{
    std::filesystem::remove(pathOf(paths[3]));
    CheatDetector detector(rows);
    detector.startCheckThread();
    // Chunk loaders check their maps on threads of their own while the background check runs.
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t) {
        loaders.emplace_back([&detector, this, t] {
            // Stride 4 gives thread 0 the files 0, 4, 8, 12 and 16, and the four threads cover the
            // 20 once. Thread 3 starts at the removed file, and the four unlisted checks fail too,
            // yet one message must come out.
            for (int i = t; i < kFiles; i += 4) {
                static_cast<void>(detector.checkFile(paths[i]));
            }
            static_cast<void>(detector.checkFile("content/levels/chunks/unlisted.tmx"));
        });
    }
    for (int frame = 0; frame < 20; ++frame) {
        detector.update(1.0f / 60.0f);
    }
    for (std::thread& loader : loaders) {
        loader.join();
    }
    detector.joinCheckThread(false);
    detector.update(1.0f / 60.0f);
    EXPECT_TRUE(detector.isDataModified());
    EXPECT_EQ(dialogs.texts.size(), 1u);
}

TEST_F(CheatDetectorThread, ShutdownStopsTheCheckAndAnotherRunMayStartIt)
{
    CheatDetector detector(rows);
    detector.startCheckThread();
    detector.joinCheckThread(true);
    // A second join with no thread left must do no harm, and an interrupted check must not count
    // as a mismatch.
    detector.joinCheckThread(true);
    runFrames(detector);
    EXPECT_FALSE(detector.isDataModified());
}

} // namespace
