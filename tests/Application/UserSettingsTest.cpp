/*
 * Checks how UserSettingsManager turns a small binary file into settings and writes them back.
 * Every test but the last works in a temporary folder of its own: it writes raw bytes, builds a
 * manager on the path, and compares the settings or the bytes left on disk. The last one looks
 * only at the path of the shared instance.
 */
#include "Application/UserSettings.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// The stream closes on return, so the bytes are on file before a manager is built on the path.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SettingsCase
{
    const char* name;
    // No file at all when empty.
    std::optional<std::vector<uint8_t>> file;
    uint8_t windowed;
    uint8_t antialiasingOff;
    uint8_t pushToTalkKey;
};

// Missing bytes count as 0: a file of the single byte 1 gives windowed 1 and the other two 0. The
// third byte is taken as a key only within a limit, so 't' is kept while 200 becomes 0.
const SettingsCase kSettingsCases[] = {
    {"no file: borderless, multisampled", std::nullopt, 0, 0, 0},
    {"01 01, an older build's file: a normal window without multisampling, no key",
     std::vector<uint8_t>{1, 1}, 1, 1, 0},
    {"00 01: borderless without multisampling", std::vector<uint8_t>{0, 1}, 0, 1, 0},
    {"1 byte sets windowed only", std::vector<uint8_t>{1}, 1, 0, 0},
    {"3 bytes: the third is the push-to-talk key", std::vector<uint8_t>{0, 1, 't'}, 0, 1, 't'},
    {"a key code beyond the captured ones is none", std::vector<uint8_t>{0, 1, 200}, 0, 1, 0},
    {"4 bytes: only the first three count", std::vector<uint8_t>{1, 0, 'v', 9}, 1, 0, 'v'},
    {"an empty file", std::vector<uint8_t>{}, 0, 0, 0},
};

TEST(UserSettingsManager, ReadsTheFirstThreeBytesOfTheFile)
{
    for (const SettingsCase& c : kSettingsCases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        std::string path = folder.file("usersettings.bin");
        if (c.file) {
            writeFile(path, *c.file);
        }
        UserSettingsManager manager(path);
        EXPECT_EQ(manager.getSettings().windowed, c.windowed);
        EXPECT_EQ(manager.getSettings().antialiasingOff, c.antialiasingOff);
        EXPECT_EQ(manager.getSettings().pushToTalkKey, c.pushToTalkKey);
    }
}

TEST(UserSettingsManager, ASaveRewritesTheWholeFileAtOnce)
{
    TestSupport::TempDir folder;
    std::string path = folder.file("usersettings.bin");
    // Four bytes go in and three come out: the save writes 1, the changed 1 and the untouched key
    // 7, and drops the fourth.
    writeFile(path, {1, 0, 7, 7});
    UserSettingsManager manager(path);
    manager.getSettings().antialiasingOff = 1;
    manager.save();
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{1, 1, 7}));
    // The save goes through a temporary file beside the real one, which must be gone afterwards.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    UserSettingsManager reread(path);
    EXPECT_EQ(reread.getSettings().windowed, 1);
    EXPECT_EQ(reread.getSettings().antialiasingOff, 1);
}

TEST(UserSettingsManager, AFailedSaveKeepsTheOldFileAndTheChangeInMemory)
{
    TestSupport::TempDir folder;
    std::string path = folder.file("usersettings.bin");
    writeFile(path, {0, 1});
    UserSettingsManager manager(path);
    manager.getSettings().windowed = 1;
    // The temporary file cannot be made: a folder takes its name.
    std::filesystem::create_directory(path + ".tmp");
    manager.save();
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(manager.getSettings().windowed, 1);

    // The parent folder does not exist; save must neither create it nor lose the change in memory.
    UserSettingsManager nowhere(folder.file("missing/usersettings.bin"));
    nowhere.getSettings().windowed = 1;
    nowhere.save();
    EXPECT_FALSE(std::filesystem::exists(folder.file("missing")));
    EXPECT_EQ(nowhere.getSettings().windowed, 1);
}

TEST(UserSettingsManager, TheGameOneLivesInTheUserDataFolder)
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // Stops here when the variable is unset, as building a std::string from a null pointer below
    // is undefined.
    ASSERT_NE(dataHome, nullptr);
    EXPECT_EQ(UserSettingsManager::getInstance().getPath(),
              std::string(dataHome) + "/pimlox/usersettings.bin");
}

} // namespace
