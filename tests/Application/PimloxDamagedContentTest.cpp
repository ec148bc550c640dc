#include "StagedProgram.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using ApplicationTest::frames;
using ApplicationTest::press;
using ApplicationTest::readText;

// The peak resident memory a run may reach: the program's own takes about 150 MB, under the
// sanitizers (their shadow memory and the quarantine of freed blocks) about 700 MB.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kPeakBytes = uint64_t{1200} << 20;
#else
constexpr uint64_t kPeakBytes = uint64_t{600} << 20;
#endif

enum class Damage { Truncated, Zeroed, Oversized, Missing };

const char* nameOf(Damage damage)
{
    switch (damage) {
    case Damage::Truncated:
        return "truncated";
    case Damage::Zeroed:
        return "zeroed";
    case Damage::Oversized:
        return "oversized";
    default:
        return "missing";
    }
}

// One kind of content the game reads at start-up or for its main menu: where the file lies (under the
// test root, or the user data folder when `user`), and the damages after which the file is still
// one the game takes as it is (so nothing needs naming).
struct ContentKind
{
    const char* what;
    const char* path;
    bool user;
    std::vector<Damage> valid;
};

const ContentKind kKinds[] = {
    {"constants", "constants/constants.txt", false, {}},
    {"main menu layout", "content/menus/mainmenu.xml", false, {}},
    // The image ends before the grown file's hole: what follows it is never read.
    {"palette texture", "content/textures/color-base.png", false, {Damage::Oversized}},
    {"English localisation", "localization/enLocalization.txt", false, {}},
    {"sound project", "content/audio/fmodpc/qz.fev", false, {}},
    {"menu sound sample", "content/audio/fmodpc/menu_move.wav", false, {}},
    // Three zero bytes are the settings of a full-screen window with antialiasing and no talk key.
    {"user settings", "pimlox/usersettings.bin", true, {Damage::Zeroed}},
};

void PrintTo(const ContentKind& kind, std::ostream* out)
{
    *out << kind.what;
}

class PimloxDamagedContent : public ApplicationTest::StagedProgram, public testing::WithParamInterface<ContentKind>
{
protected:
    std::string pathOf(const ContentKind& kind) const
    {
        return folder.file(std::string(kind.user ? "user/" : "root/") + kind.path);
    }

    // Damages the file: its first half kept, its bytes zeroed, the file grown to 100 MB (the tail a
    // hole, so it takes no disk), or the file removed.
    void damage(const std::string& path, Damage how)
    {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        ASSERT_FALSE(error) << path;
        switch (how) {
        case Damage::Truncated:
            std::filesystem::resize_file(path, size / 2);
            break;
        case Damage::Zeroed:
            std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, '\0');
            break;
        case Damage::Oversized:
            ASSERT_EQ(::truncate(path.c_str(), off_t{100} << 20), 0) << path;
            break;
        case Damage::Missing:
            std::filesystem::remove(path);
            break;
        }
    }
};

} // namespace

// The game on a copy of the staged root with one kind of content damaged in each way in turn: it
// reaches its main menu and quits as asked, with no sanitizer report, within the memory bound, and
// the log names the damaged file (or, for a damage that leaves a file the game takes, goes on).
TEST_P(PimloxDamagedContent, EachDamageIsNamedAndTheGameGoesOn)
{
    const ContentKind& kind = GetParam();
    const std::string path = pathOf(kind);
    const std::string name = std::filesystem::path(kind.path).filename().string();
    // The data check's question, then the main menu for a moment.
    const std::string script = frames(14) + press("return") + frames(40) + "Quit()\n";
    for (const Damage how : {Damage::Truncated, Damage::Zeroed, Damage::Oversized, Damage::Missing}) {
        SCOPED_TRACE(nameOf(how));
        std::filesystem::remove_all(folder.file("root"));
        std::filesystem::remove_all(folder.file("user"));
        std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"), std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(folder.file("user/pimlox"));
        // A window without antialiasing, as every program test plays.
        std::ofstream(folder.file("user/pimlox/usersettings.bin"), std::ios::binary) << std::string("\1\1\0", 3);
        ASSERT_NO_FATAL_FAILURE(damage(path, how));
        const TestSupport::ChildOutcome outcome = runScript(script);
        EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.substr(0, 4000);
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors.substr(0, 4000);
        EXPECT_EQ(outcome.errors.find("runtime error"), std::string::npos) << outcome.errors.substr(0, 4000);
        EXPECT_LT(outcome.peakResidentBytes, kPeakBytes);
        const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
        EXPECT_NE(log.find("set-up complete"), std::string::npos) << log;
        bool valid = false;
        for (const Damage each : kind.valid) {
            valid = valid || each == how;
        }
        if (!valid) {
            EXPECT_NE((log + outcome.output + outcome.errors).find(name), std::string::npos) << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StartUpContent, PimloxDamagedContent, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<ContentKind>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != '\0'; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c))) {
                                     name += *c;
                                 }
                             }
                             return name;
                         });

using PimloxWaitingFrames = ApplicationTest::StagedProgram;

// The frames AwaitLoading renders while it waits are never shown: each is handed to the driver: the 1200 frames of the splash screens and the main
// menu stay within the memory bound, where they used to keep about 800 MB of streaming buffers alive.
TEST_F(PimloxWaitingFrames, RenderedWhileWaitingDoNotPileUp)
{
    std::filesystem::create_directories(folder.file("user/pimlox"));
    std::ofstream(folder.file("user/pimlox/usersettings.bin"), std::ios::binary) << std::string("\1\1\0", 3);
    // Twenty seconds of waiting for a level that the main menu never starts.
    const TestSupport::ChildOutcome outcome =
        runScript(frames(14) + press("return") + "Run(10)\nAwaitLoading(20)\nQuit()\n");
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors.substr(0, 4000);
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    EXPECT_NE(log.find("AwaitLoading: no level is in play with its chunks loaded after 1200 frames"),
              std::string::npos)
        << log;
    EXPECT_LT(outcome.peakResidentBytes, kPeakBytes);
}
