#include "StagedProgram.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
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

enum class Damage { Truncated, Zeroed, Random, Oversized, Missing };

const Damage kDamages[] = {Damage::Truncated, Damage::Zeroed, Damage::Random, Damage::Oversized, Damage::Missing};

const char* nameOf(Damage damage)
{
    switch (damage) {
    case Damage::Truncated:
        return "truncated";
    case Damage::Zeroed:
        return "zeroed";
    case Damage::Random:
        return "random";
    case Damage::Oversized:
        return "oversized";
    default:
        return "missing";
    }
}

// Damages the file: its first half kept, its bytes zeroed, one bit in about every 64 bytes flipped at
// places a seeded generator picks, the file grown to 100 MB (the tail a hole, so it takes no disk),
// or the file removed.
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
    case Damage::Random: {
        std::string bytes = readText(path);
        ASSERT_FALSE(bytes.empty()) << path;
        std::mt19937 random(7);
        for (size_t flip = 0; flip < std::max<size_t>(1, bytes.size() / 64); ++flip) {
            const size_t at = std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(random);
            bytes[at] = char(bytes[at] ^ (1 << std::uniform_int_distribution<int>(0, 7)(random)));
        }
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        break;
    }
    case Damage::Oversized:
        ASSERT_EQ(::truncate(path.c_str(), off_t{100} << 20), 0) << path;
        break;
    case Damage::Missing:
        std::filesystem::remove(path);
        break;
    }
}

// Script frames that run at the wall clock's pace for the seconds.
std::string seconds(const char* duration)
{
    return std::string("RealTime(") + duration + ")\n";
}

// A key held for a tenth of a second of such frames.
std::string key(const char* name)
{
    return std::string("KeyDown(") + name + ")\n" + seconds("0.1") + "KeyUp(" + name + ")\n" + seconds("0.05");
}

bool isAmong(Damage how, const std::vector<Damage>& damages)
{
    return std::find(damages.begin(), damages.end(), how) != damages.end();
}

// The program's run ended as asked, with no sanitizer report and within the memory bound.
void expectCleanRun(const TestSupport::ChildOutcome& outcome)
{
    EXPECT_EQ(outcome.exitCode, 0) << outcome.errors.substr(0, 4000);
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors.substr(0, 4000);
    EXPECT_EQ(outcome.errors.find("runtime error"), std::string::npos) << outcome.errors.substr(0, 4000);
    EXPECT_LT(outcome.peakResidentBytes, kPeakBytes);
}

std::string alphanumeric(const char* text)
{
    std::string name;
    for (const char* c = text; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name;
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
    // The image ends before the grown file's hole: what follows it is never read. The flipped bits
    // fall in the image's compressed rows, whose check sum libpng does not hold against them: the
    // picture is taken with a few wrong texels.
    {"palette texture", "content/textures/color-base.png", false, {Damage::Oversized}},
    {"English localisation", "localization/enLocalization.txt", false, {}},
    {"sound project", "content/audio/fmodpc/qz.fev", false, {}},
    // The flipped bits fall in the samples, which the format holds with no check: they play as noise.
    {"menu sound sample", "content/audio/fmodpc/menu_move.wav", false, {Damage::Random}},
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
    // The splash screens skipped once the sound data has loaded, then the main menu (or the message
    // that it cannot be shown) for a second: the menu's layout has been read by then, and the data
    // check's thread has had time to say which file it found changed.
    const std::string script = seconds("1") + key("space") + seconds("2.5") + "AwaitSound(60)\n" + key("space") +
                               "AwaitState(2 30)\n" + seconds("1") + "Quit()\n";
    for (const Damage how : kDamages) {
        SCOPED_TRACE(nameOf(how));
        std::filesystem::remove_all(folder.file("root"));
        std::filesystem::remove_all(folder.file("user"));
        std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"), std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(folder.file("user/pimlox"));
        // A window without antialiasing, as every program test plays.
        std::ofstream(folder.file("user/pimlox/usersettings.bin"), std::ios::binary) << std::string("\1\1\0", 3);
        ASSERT_NO_FATAL_FAILURE(damage(path, how));
        const TestSupport::ChildOutcome outcome = runScript(script);
        expectCleanRun(outcome);
        const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
        EXPECT_NE(log.find("set-up complete"), std::string::npos) << log;
        if (!isAmong(how, kind.valid)) {
            EXPECT_NE((log + outcome.output + outcome.errors).find(name), std::string::npos) << log;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(StartUpContent, PimloxDamagedContent, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<ContentKind>& info) {
                             return alphanumeric(info.param.what);
                         });

namespace {

// What a level's content or a player's save may do to the game when damaged.
enum class Outcome {
    // The level cannot run: the error dialog is up.
    NoLevel,
    // The level plays, with what could not be read left out: the hub before the level after the one
    // the save has done.
    LevelPlays,
    // The damaged save is kept beside it and the player starts afresh in the first level.
    StartsAfresh,
    // The local save, undamaged, gives the progress: the hub before the level after the one done.
    LocalProgress,
};

// One kind of content the game reads to enter a level or to know the player's progress: where the
// file lies (under the test root, or the user data folder when `user`), what the damage does, the
// damages after which the file is one the game takes as it is, and the backup a damaged save is kept
// in (empty: none).
struct LevelContentKind
{
    const char* what;
    const char* path;
    bool user;
    Outcome outcome;
    std::vector<Damage> valid;
    const char* backup;
};

const LevelContentKind kLevelKinds[] = {
    // The chunk of the level after the first, which a game from the menus starts.
    {"chunk map", "content/levels/chunks/w1_2_a.tmx", false, Outcome::NoLevel, {}, ""},
    // A companion that is not the map's current one is made again from the map.
    {"chunk companion", "content/levels/chunks/w1_2_a.bin", false, Outcome::LevelPlays, {}, ""},
    // The database ends before the grown file's hole: what follows it is never read.
    {"character model", "content/models/pim_animations_2.ruvv", false, Outcome::LevelPlays, {Damage::Oversized}, ""},
    // Without a cloud copy: a player without a save is a new one.
    {"save", "pimlox/Player.sav", true, Outcome::StartsAfresh, {Damage::Missing}, "pimlox/Player.sav.bak"},
    // Beside an undamaged local save; without the cloud copy the local one is read. A copy too large
    // for the cloud is not read, so not kept either.
    {"cloud save", "pimlox/cloud/Player.sav", true, Outcome::LocalProgress, {Damage::Missing},
     "pimlox/Player.sav.cloud.bak"},
};

// A save as the game writes it, with the first level done and the second and the secret level open:
// an unused number, the record count, then the records in name order, each its name (length and
// bytes), the unlocked, completed and single-player flags, the best and the last diamond counts and the
// trink flag; numbers little-endian in four bytes, flags in one.
std::string saveWithTheFirstLevelDone()
{
    std::string bytes;
    const auto number = [&bytes](int32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += char(uint32_t(value) >> shift & 0xff);
        }
    };
    const struct
    {
        const char* name;
        bool completed;
        int32_t best;
    } levels[] = {{"s_1.txt", false, 0}, {"w1_1.txt", true, 10}, {"w1_2.txt", false, 0}};
    number(0);
    number(3);
    for (const auto& level : levels) {
        number(int32_t(std::string(level.name).size()));
        bytes += level.name;
        bytes += {char(1), char(level.completed), char(level.completed)};
        number(level.best);
        number(level.best);
        bytes += char(0);
    }
    return bytes;
}

void PrintTo(const LevelContentKind& kind, std::ostream* out)
{
    *out << kind.what;
}

using LevelDamage = std::tuple<LevelContentKind, Damage>;

class PimloxDamagedLevelContent : public ApplicationTest::StagedProgram,
                                  public testing::WithParamInterface<LevelDamage>
{
};

} // namespace

// The game on a copy of the staged root, as shipped, with a player whose save has the first level
// done, and one kind of a level's content or of the save damaged: the player goes from the splash
// screens through the menus into a game. The run ends as asked with no sanitizer report, within the
// memory bound; the log names the damaged file, and the game goes on as it can: a level without its
// map is not entered and the error dialog says so; a level with a damaged companion or model plays;
// a damaged save is kept beside it and the player starts afresh; a damaged cloud copy gives way to
// the local save.
TEST_P(PimloxDamagedLevelContent, EachDamageIsNamedAndTheGameGoesOnAsItCan)
{
    const auto& [kind, how] = GetParam();
    std::filesystem::create_directories(folder.file("user/pimlox/cloud"));
    std::ofstream(folder.file("user/pimlox/usersettings.bin"), std::ios::binary) << std::string("\1\1\0", 3);
    const std::string save = saveWithTheFirstLevelDone();
    std::ofstream(folder.file("user/pimlox/Player.sav"), std::ios::binary) << save;
    if (kind.outcome == Outcome::LocalProgress) {
        std::ofstream(folder.file("user/pimlox/cloud/Player.sav"), std::ios::binary) << save;
    }
    const std::string path = folder.file(std::string(kind.user ? "user/" : "root/") + kind.path);
    ASSERT_NO_FATAL_FAILURE(damage(path, how));
    const std::string damaged = how == Damage::Oversized ? std::string() : readText(path);
    // The splash screens skipped once the sound data has loaded, the main menu's "Play" and the play
    // menu's first entry; then the frames of a recorded run, each after the chunk reads in flight,
    // so the level has loaded or failed by the report however busy the machine is.
    const std::string report = folder.file("report.txt");
    const TestSupport::ChildOutcome outcome =
        runScript(seconds("1") + key("space") + seconds("2.5") + "AwaitSound(60)\n" + key("space") +
                  "AwaitState(2 30)\n" + seconds("1") + key("return") + seconds("1") + key("return") +
                  "AwaitState(3 30)\nFrameHash(1000000, " + folder.file("unhashed.txt") + ")\nRun(240)\nReport(" +
                  report + ")\nQuit()\n");
    expectCleanRun(outcome);
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
    if (!isAmong(how, kind.valid)) {
        const std::string name = std::filesystem::path(kind.path).filename().string();
        EXPECT_NE((log + outcome.output + outcome.errors).find(name), std::string::npos) << log;
    }
    const std::string seen = readText(report);
    EXPECT_NE(seen.find("\nstate 3\n"), std::string::npos) << seen;
    switch (kind.outcome) {
    case Outcome::NoLevel:
        EXPECT_NE(seen.find("\ndialog 1\n"), std::string::npos) << seen;
        break;
    case Outcome::LevelPlays:
        EXPECT_NE(seen.find("\ndialog 0\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\nlevel chunks/w0_limbo w1_2.txt\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("\nplace "), std::string::npos) << seen;
        break;
    case Outcome::StartsAfresh:
        EXPECT_NE(seen.find("\nlevel w1_1.txt\n"), std::string::npos) << seen;
        break;
    case Outcome::LocalProgress:
        EXPECT_NE(seen.find("\nlevel chunks/w0_limbo w1_2.txt\n"), std::string::npos) << seen;
        break;
    }
    // What the damaged save held is kept, byte for byte, where the next save cannot replace it.
    if (kind.backup[0] != '\0' && !isAmong(how, kind.valid)) {
        const std::string backup = folder.file(std::string("user/") + kind.backup);
        if (how == Damage::Oversized) {
            std::error_code error;
            const uintmax_t size = std::filesystem::file_size(backup, error);
            EXPECT_TRUE(kind.outcome == Outcome::LocalProgress ? bool(error) : size == uintmax_t{100} << 20)
                << backup;
        } else {
            EXPECT_EQ(readText(backup), damaged) << backup;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(LevelContent, PimloxDamagedLevelContent,
                         testing::Combine(testing::ValuesIn(kLevelKinds), testing::ValuesIn(kDamages)),
                         [](const testing::TestParamInfo<LevelDamage>& info) {
                             return alphanumeric(std::get<0>(info.param).what) +
                                    alphanumeric(nameOf(std::get<1>(info.param)));
                         });

namespace {

// A PNG of width x height transparent black texels, as libpng writes it a row at a time, so this
// process never holds the image: 16384 x 16384 of them take about a megabyte.
bool writeBlankPng(const std::string& path, uint32_t width, uint32_t height)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_compression_level(png, 9);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(size_t{width} * 4, 0);
        for (uint32_t y = 0; y < height; ++y) {
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 && written;
}

// The largest files of their kind a player's copy could hold that are still well formed: a palette
// texture of 16384 x 16384 texels, an English table with one text of 10 MB, a main menu of 1,000,000
// buttons.
struct WorstValidFile
{
    const char* what;
    const char* path;
};

const WorstValidFile kWorstValidFiles[] = {
    {"16384 x 16384 palette texture", "content/textures/color-base.png"},
    {"English table with a text of 10 MB", "localization/enLocalization.txt"},
    {"main menu of 1000000 buttons", "content/menus/mainmenu.xml"},
};

using PimloxWorstValidContent = ApplicationTest::StagedProgram;

} // namespace

// Each of the worst valid files in turn in a copy of the staged root: each is refused as larger than
// what the game uses, and named in the log, and the program reaches its main menu (or the message
// that it cannot be shown) and quits as asked, with no sanitizer report, within the memory bound.
TEST_F(PimloxWorstValidContent, EachIsRefusedAndNamedWithinTheMemoryBound)
{
    for (const WorstValidFile& file : kWorstValidFiles) {
        SCOPED_TRACE(file.what);
        std::filesystem::remove_all(folder.file("root"));
        std::filesystem::remove_all(folder.file("user"));
        std::filesystem::copy(PIMLOX_STAGED_ROOT, folder.file("root"), std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(folder.file("user/pimlox"));
        std::ofstream(folder.file("user/pimlox/usersettings.bin"), std::ios::binary) << std::string("\1\1\0", 3);
        const std::string path = folder.file(std::string("root/") + file.path);
        if (std::string(file.path).find(".png") != std::string::npos) {
            ASSERT_TRUE(writeBlankPng(path, 16384, 16384));
        } else if (std::string(file.path).find("Localization") != std::string::npos) {
            // The first entry's text becomes 10 MB of letters.
            std::string table = readText(path);
            const size_t line = table.find("\r\n");
            ASSERT_NE(line, std::string::npos);
            table.insert(line + 2, "Menu_Play = " + std::string(size_t{10} << 20, 'P') + "\r\n");
            std::ofstream(path, std::ios::binary | std::ios::trunc) << table;
        } else {
            std::string layout = readText(path);
            const size_t first = layout.find("<button ");
            ASSERT_NE(first, std::string::npos);
            std::string buttons;
            for (int i = 0; i < 1000000; ++i) {
                buttons += "<button text=\"Menu_Play\" tag=\"play\"/>\n";
            }
            layout.insert(first, buttons);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << layout;
        }
        const TestSupport::ChildOutcome outcome =
            runScript(seconds("1") + key("space") + seconds("2.5") + "AwaitSound(60)\n" + key("space") +
                      "AwaitState(2 30)\n" + seconds("1") + "Quit()\n");
        expectCleanRun(outcome);
        const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
        EXPECT_NE(log.find(file.path), std::string::npos) << log;
    }
}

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

// The first level entered from the menus, waited for with AwaitLoading, then five seconds of play
// left to the program's own frame loop: every frame drawn offscreen is finished, so neither the
// frames drawn while waiting nor the swapped ones keep the driver's streaming buffers. A level's
// frames kept megabytes each, past 700 MB by the end of the wait and 2 GB after ten seconds of play.
TEST_F(PimloxWaitingFrames, DrawnOffscreenInALevelDoNotPileUp)
{
    std::filesystem::create_directories(folder.file("user/pimlox"));
    std::ofstream(folder.file("user/pimlox/usersettings.bin"), std::ios::binary) << std::string("\1\1\0", 3);
    const std::string report = folder.file("report.txt");
    const TestSupport::ChildOutcome outcome =
        runScript("RealTime(1)\n" + press("space") + "RealTime(2.5)\nAwaitSound(60)\n" + press("space") +
                  "AwaitState(2 30)\nRealTime(1)\n" + press("return") + "RealTime(1)\n" + press("return") +
                  "AwaitState(3 30)\nAwaitLoading(120)\nUnscripted(5)\nReport(" + report + ")\nQuit()\n");
    expectCleanRun(outcome);
    const std::string seen = readText(report);
    EXPECT_NE(seen.find("\nlevel w1_1.txt\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\nplace "), std::string::npos) << seen;
}
