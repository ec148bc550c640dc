/*
 * Checks the table that ties constant names to globals, and the loader that fills those globals
 * from the constants file. Loading sorts the file's lines into one map per type, then binding puts
 * a key's value, or its built-in one where the file gives none, into the global the table points
 * to. The fixture writes small files, loads them while capturing what is printed, and compares
 * globals, maps and warnings. Maps, globals and the current section are process-wide, so TearDown
 * resets them for the next test.
 */
#include "Foundation/ConstantKeyTable.h"

#include "EngineFilesFixture.h"
#include "Foundation/Constants.h"
#include "Foundation/ConstantsFile.h"
#include "support/PrintCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using FoundationTest::EngineFilesTest;

// %g keeps six significant digits, so the float nearest 0.135 prints as `0.135` and can be
// compared with a literal. Floats that differ beyond that print alike.
std::string textOf(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Some switches are plain bools and others atomic, so the variant holds one of two pointer types.
// get_if yields null when the plain one is absent; std::get would then throw if the atomic one
// were absent too.
bool boolOf(const ConstantKey& key)
{
    if (bool* const* plain = std::get_if<bool*>(&key.variable)) {
        return **plain;
    }
    return std::get<std::atomic<bool>*>(key.variable)->load();
}

void setBool(const ConstantKey& key, bool value)
{
    if (bool* const* plain = std::get_if<bool*>(&key.variable)) {
        **plain = value;
    } else {
        std::get<std::atomic<bool>*>(key.variable)->store(value);
    }
}

// The bound global of a key as text (floats in %g form).
std::string boundText(const ConstantKey& key)
{
    // Follows the key's declared type; std::get throws if the variable's pointer type disagrees,
    // so a badly typed entry fails the test here.
    switch (key.type) {
    case ConstantType::Float:
        return textOf(*std::get<float*>(key.variable));
    case ConstantType::Int:
        return std::to_string(*std::get<int32_t*>(key.variable));
    case ConstantType::Bool:
        return boolOf(key) ? "true" : "false";
    case ConstantType::String:
        return *std::get<std::string*>(key.variable);
    }
    return {};
}

std::string builtInText(const ConstantKey& key)
{
    switch (key.type) {
    case ConstantType::Float:
        return textOf(std::get<float>(key.builtIn));
    case ConstantType::Int:
        return std::to_string(std::get<int32_t>(key.builtIn));
    case ConstantType::Bool:
        return std::get<bool>(key.builtIn) ? "true" : "false";
    case ConstantType::String:
        return std::get<const char*>(key.builtIn);
    }
    return {};
}

// Moves every global away from its built-in value, so a binding that skips one shows.
void scrambleGlobals()
{
    // For example 240 becomes 241, false becomes true and `content` becomes `contentx`. Without
    // this, a global that binding forgot could still hold its built-in value and pass.
    for (const ConstantKey& key : getConstantKeys()) {
        switch (key.type) {
        case ConstantType::Float:
            *std::get<float*>(key.variable) = std::get<float>(key.builtIn) + 1.0f;
            break;
        case ConstantType::Int:
            *std::get<int32_t*>(key.variable) = std::get<int32_t>(key.builtIn) + 1;
            break;
        case ConstantType::Bool:
            setBool(key, !std::get<bool>(key.builtIn));
            break;
        case ConstantType::String:
            *std::get<std::string*>(key.variable) = std::string(std::get<const char*>(key.builtIn)) + "x";
            break;
        }
    }
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Resumes one character after a match, so overlapping matches count: `aa` occurs twice in
    // `aaa`.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

constexpr char kWarning[] = "the constants file sets no ";

TEST(ConstantKeyTable, KeysAreUniqueGroupedAndTypedLikeTheirGlobals)
{
    std::set<std::string> names;
    for (const ConstantKey& key : getConstantKeys()) {
        std::string name = key.name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(name).second) << "listed twice";
        // A name joins a section and a key with an underscore, as `> game` with `minimum_fps`
        // makes GAME_MINIMUM_FPS, so something must follow it.
        size_t underscore = name.find('_');
        ASSERT_NE(underscore, std::string::npos);
        ASSERT_LT(underscore + 1, name.size());
        for (char c : name) {
            // The cast matters because isupper and isdigit are undefined for negative char values
            // other than EOF.
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c)) ||
                        std::isdigit(static_cast<unsigned char>(c)) || c == '_');
        }
        EXPECT_EQ(findConstantKey(name), &key);
        switch (key.type) {
        case ConstantType::Float:
            EXPECT_TRUE(std::holds_alternative<float*>(key.variable) &&
                        std::holds_alternative<float>(key.builtIn));
            break;
        case ConstantType::Int:
            EXPECT_TRUE(std::holds_alternative<int32_t*>(key.variable) &&
                        std::holds_alternative<int32_t>(key.builtIn));
            break;
        case ConstantType::Bool:
            EXPECT_TRUE((std::holds_alternative<bool*>(key.variable) ||
                         std::holds_alternative<std::atomic<bool>*>(key.variable)) &&
                        std::holds_alternative<bool>(key.builtIn));
            break;
        case ConstantType::String: {
            ASSERT_TRUE(std::holds_alternative<std::string*>(key.variable) &&
                        std::holds_alternative<const char*>(key.builtIn));
            std::string value = std::get<const char*>(key.builtIn);
            for (char c : value) {
                EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)))
                    << "the loader lower-cases every text";
            }
            break;
        }
        }
    }
    // Adding or removing a key means changing this number.
    EXPECT_EQ(names.size(), 1645u);
    EXPECT_EQ(findConstantKey("CAMERA_NO_SUCH_KEY"), nullptr);
}

// The binding tests write their constants file into the test folder, which is the root directory.
class ConstantsBinding : public EngineFilesTest
{
protected:
    void TearDown() override
    {
        // Clearing first makes binding fall back to the built-in values, and Quiet spares a
        // warning per key. The section is reset as well because the loader carries it from one
        // load to the next.
        clearConstantTables();
        bindConstants(MissingConstant::Quiet);
        constantsSection = "GENERAL";
        EngineFilesTest::TearDown();
    }

    void writeConstants(const std::string& text) const
    {
        writeBytes(kConstantsFileName, std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(ConstantsBinding, EmptyFileLeavesEveryKeyAtItsBuiltInValueWithOneWarningEach)
{
    writeConstants("");
    scrambleGlobals();
    TestSupport::PrintCapture capture;
    loadConstants();
    std::string printed = capture.text();

    for (const ConstantKey& key : getConstantKeys()) {
        SCOPED_TRACE(key.name);
        // LEVEL_LEVEL is bound to the value of LEVEL_LEVEL_OVERRIDE, so its own built-in does not
        // apply; its warning is still part of the total below.
        if (std::string(key.name) == "LEVEL_LEVEL") {
            continue;
        }
        EXPECT_EQ(boundText(key), builtInText(key));
        // The closing semicolon keeps a name from matching a longer one:
        // DEBUGGING_QUICK_LEVEL_LOAD_1 is also the start of DEBUGGING_QUICK_LEVEL_LOAD_1_1, which
        // would push the count above 1.
        std::string warning = std::string(kWarning) + constantTypeName(key.type) + " " + key.name + ";";
        EXPECT_EQ(countOf(printed, warning), 1u);
    }
    EXPECT_EQ(countOf(printed, kWarning), getConstantKeys().size());
    EXPECT_TRUE(DEBUGGING_DISABLE_ALL_DEBUG_STUFF);
    // Missing keys are entered in the map of their type as well, so after loading an empty file
    // the four maps together hold one entry per key.
    EXPECT_EQ(floatConstants.size() + intConstants.size() + boolConstants.size() + stringConstants.size(),
              getConstantKeys().size());
}

// Values the rest of the game relies on before the constants are read and when the file lacks them.
TEST_F(ConstantsBinding, BuiltInValuesOfTheKeysOthersRelyOn)
{
    // Expected values are in the text form of builtInText: a float of 240 is `240`, the same as an
    // int would be, so types are not told apart here.
    const std::pair<const char*, const char*> cases[] = {
        {"DEBUGGING_DISABLE_ALL_DEBUG_STUFF", "true"},
        {"DEBUGGING_ENABLE_DELAYED_DECORATION_SPAWNING", "true"},
        {"DEBUGGING_LOG_FILE_ACCESS", "false"},
        {"DEBUGGING_FIRST_MENU", "mainmenu"},
        {"DEBUGGING_MAX_NUMBER_OF_CHUNKS_TO_KEEP_IN_MEMORY", "3"},
        {"DEBUGGING_QUICK_LEVEL_LOAD_1_1", "level1-1.txt"},
        {"DEBUGGING_QUICK_LEVEL_LOAD_5_3", "level5-3.txt"},
        {"DEBUGGING_QUICK_LEVEL_LOAD_1", "world1.txt"},
        {"DEBUGGING_QUICK_LEVEL_LOAD_5", "world5.txt"},
        {"GAME_DEFAULT_LANGUAGE", "en"},
        {"GAME_MINIMUM_FPS", "15"},
        {"GAME_MAXIMUM_FPS", "120"},
        {"GAME_CHUNK_LOADING_TIMEOUT", "30"},
        {"GAME_NR_OF_SUPPORTED_JOYSTICK_SLOTS", "4"},
        {"GAME_MODEL_SCALE", "0.135"},
        {"NETWORK_ROOM_NAME", "testroom"},
        {"NETWORK_TUK_UPDATE_RATE", "15"},
        {"TUKPHYSICS_MAX_SPEED_X", "42"},
        {"TUKPHYSICS_GRAVITY", "200"},
        {"TUKPHYSICS_JUMP_HEIGHT", "16.5"},
        {"TUKPHYSICS_TERMINAL_VELOCITY", "170"},
        {"CAMERA_ZOOM", "240"},
        {"CAMERA_SMOOTH_FACTOR", "0.94"},
        {"CONTROLS_X_DEADZONE_SIZE", "0.2"},
        {"SPLASHSCREEN_SCREEN_DURATION", "5"},
        {"PATHS_RESOURCES", "content"},
        {"PATHS_MODELS", "models"},
        {"PATHS_TEXTURES", "textures"},
        {"PATHS_SHADERS", "shaders"},
        {"PATHS_FONTS", "fonts"},
        {"PATHS_MENUS", "menus"},
        {"PATHS_SCRIPTS", "scripts"},
        {"PATHS_ANIMATION_DATA", "animations"},
        {"PATHS_LEVELMEN_SETTINGS", "levelmen"},
        {"PATHS_TOTEM_SETTINGS", "totem"},
        {"PATHS_LEVELS", "levels"},
        {"PATHS_DECORATIONSETS", "decorationsets"},
        {"PATHS_LOCALIZATION", "localization"},
        {"PATHS_AUDIO_WIN", "audio/fmodpc"},
        {"LEVEL_MASTER_LIST", "level_list"},
        {"LEVEL_LEVEL_OVERRIDE", "chunks/w1_1_01000_start.tmx"},
        {"LEVEL_LIMBO", "chunks/w0_limbo"},
        {"LEVEL_PLAYGROUND", "chunks/w0_playground.tmx"},
        {"LEVEL_SECRETMAN_SAVE_FILE", "secretmansave.sav"},
        {"LEVEL_TILESET_BACKGROUND_1", "deco palms"},
        {"TOTEM_FILENAME", "totemsettings"},
        {"LEVELMAN_SECRETMEN_DATA_FILE", "secretmen"},
        {"MUSIC_MENU_MUSIC", "w1l1"},
        {"SFX_TUK_WALK", "tuk_walk"},
        {"PALETTES_DEFAULT", "color-base"},
        {"DRAW_ORDER_COUNT", "30"},
        {"MENU_DEFAULTS_FONT", "menusemibold"},
        {"MENU_DEFAULTS_HIGHLIGHT_R", "1"},
        {"SCORES_1_TXT", "you don't like shiny things?"},
    };
    writeConstants("");
    TestSupport::PrintCapture capture;
    loadConstants();
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        const ConstantKey* key = findConstantKey(name);
        ASSERT_NE(key, nullptr);
        // The first check pins the table, the second that binding carried the value into the
        // global.
        EXPECT_EQ(builtInText(*key), expected);
        EXPECT_EQ(boundText(*key), expected);
    }
}

TEST_F(ConstantsBinding, AnIntLineDoesNotSetAFloatKey)
{
    // Both lines name float keys. The int line lands in the int map, so the float key counts as
    // missing: it keeps 15 and gets a warning, while the int map still holds 30.
    writeConstants("> game\nint minimum_fps = 30\nfloat maximum_fps = 60\n");
    TestSupport::PrintCapture capture;
    loadConstants();
    EXPECT_EQ(GAME_MINIMUM_FPS, 15.0f);
    EXPECT_EQ(GAME_MAXIMUM_FPS, 60.0f);
    EXPECT_EQ(intConstants.at("GAME_MINIMUM_FPS"), 30);
    EXPECT_EQ(countOf(capture.text(), std::string(kWarning) + "float GAME_MINIMUM_FPS;"), 1u);
    EXPECT_EQ(countOf(capture.text(), "GAME_MAXIMUM_FPS"), 0u);
}

TEST_F(ConstantsBinding, AReloadRebindsWhatChangedAndContinuesInTheLastSection)
{
    writeConstants("> tukphysics\nfloat gravity = 100\n> camera\nfloat zoom = 300\n");
    TestSupport::PrintCapture capture;
    loadConstants();
    EXPECT_EQ(TUKPHYSICS_GRAVITY, 100.0f);
    EXPECT_EQ(CAMERA_ZOOM, 300.0f);

    // No section line before the first entry: it lands in CAMERA, where the last load ended.
    writeConstants("float zoom = 250\n> tukphysics\nfloat gravity = 100\n");
    loadConstants();
    EXPECT_EQ(CAMERA_ZOOM, 250.0f);
    EXPECT_EQ(TUKPHYSICS_GRAVITY, 100.0f);
    // The section is kept in upper case and stays at the last one read, ready for the next load.
    EXPECT_EQ(constantsSection, "TUKPHYSICS");

    // A key the reloaded file lacks goes back to its built-in value.
    writeConstants("> tukphysics\nfloat gravity = 100\n");
    loadConstants();
    // Neither 300 nor 250 survives, which shows that values from earlier loads are not carried
    // over when the file drops a key.
    EXPECT_EQ(CAMERA_ZOOM, 240.0f);
}

TEST_F(ConstantsBinding, TheLevelPlayedIsAlwaysTheOverride)
{
    TestSupport::PrintCapture capture;
    // The mixed-case path shows the lower-casing, and `level` loses to `level_override`.
    writeConstants("> level\nstring level = chunks/w2_1_a.tmx\nstring level_override = Chunks/W3_2_B.tmx\n");
    loadConstants();
    EXPECT_EQ(LEVEL_LEVEL, "chunks/w3_2_b.tmx");
    EXPECT_EQ(LEVEL_LEVEL_OVERRIDE, "chunks/w3_2_b.tmx");

    writeConstants("> level\nstring level = chunks/w2_1_a.tmx\n");
    loadConstants();
    // With no override in the file, its built-in value wins over the `level` line.
    EXPECT_EQ(LEVEL_LEVEL, "chunks/w1_1_01000_start.tmx");
}

TEST_F(ConstantsBinding, TheMasterSwitchGovernsTheDebugSwitches)
{
    struct Case
    {
        // Null leaves the line out of the file, so the master takes its built-in true.
        const char* master;
        const char* logTextureLoads;
        bool masterBound;
        bool on;
    };
    // A switch is on when its own value is true and the master is false, so master `false` with
    // switch `true` is on, and a missing master turns it off. The last row shows that letter case
    // does not matter in the file.
    const Case cases[] = {
        {nullptr, "true", true, false},   {"true", "true", true, false},  {"false", "true", false, true},
        {"false", "false", false, false}, {"False", "TRUE", false, true},
    };
    TestSupport::PrintCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "master " << (c.master ? c.master : "missing") << ", switch " << c.logTextureLoads);
        std::string text = "> debugging\n";
        if (c.master != nullptr) {
            text += std::string("bool disable_all_debug_stuff = ") + c.master + "\n";
        }
        text += std::string("bool log_texture_loads = ") + c.logTextureLoads + "\n";
        text += "bool disable_machines = true\n";
        writeConstants(text);
        loadConstants();
        EXPECT_EQ(DEBUGGING_DISABLE_ALL_DEBUG_STUFF, c.masterBound);
        EXPECT_EQ(isDebugSwitchOn(DEBUGGING_LOG_TEXTURE_LOADS), c.on);
        // A switch that acts alone is bound whatever the master switch says.
        EXPECT_TRUE(DEBUGGING_DISABLE_MACHINES);
    }
}

TEST_F(ConstantsBinding, AMissingFileIsReportedOnceAndKeepsTheBuiltInValues)
{
    scrambleGlobals();
    TestSupport::PrintCapture capture;
    loadConstants();
    std::string printed = capture.text();
    // One newline means one printed line: a missing file is reported as such and gives no warning
    // per key, whereas an empty file gives one for each. The globals are bound all the same.
    EXPECT_EQ(countOf(printed, "\n"), 1u) << printed;
    EXPECT_NE(printed.find(kConstantsFileName), std::string::npos);
    EXPECT_EQ(CAMERA_ZOOM, 240.0f);
    EXPECT_EQ(PATHS_RESOURCES, "content");
    EXPECT_TRUE(DEBUGGING_DISABLE_ALL_DEBUG_STUFF);
    EXPECT_EQ(LEVEL_LEVEL, "chunks/w1_1_01000_start.tmx");
}

TEST_F(ConstantsBinding, TypedLookupsAddMissingKeysWithTheirBuiltInValue)
{
    // One name may be in two maps with different types; the lookup function called picks the map.
    writeConstants("> camera\nfloat zoom = 300\nint zoom = 3\n");
    TestSupport::PrintCapture capture;
    loadConstants();
    EXPECT_EQ(getConstantFloat("CAMERA_ZOOM"), 300.0f);
    EXPECT_EQ(getConstantInt("CAMERA_ZOOM"), 3);
    // Stands for a key that was not loaded. The lookup then falls back to the table's 240, not the
    // 300 still in the global, and enters it in the map.
    floatConstants.erase("CAMERA_ZOOM");
    EXPECT_EQ(getConstantFloat("CAMERA_ZOOM"), 240.0f);
    EXPECT_EQ(floatConstants.count("CAMERA_ZOOM"), 1u);
    // A known key asked for with another type, and an unknown key, give the empty value.
    EXPECT_EQ(getConstantString("CAMERA_ZOOM"), "");
    EXPECT_EQ(getConstantBool("CAMERA_NOTHING"), false);
    EXPECT_EQ(getConstantInt("CAMERA_NOTHING"), 0);
    EXPECT_EQ(boolConstants.count("CAMERA_NOTHING"), 1u);
    EXPECT_EQ(getConstantString("PATHS_MODELS"), "models");
}

} // namespace

// A value that would freeze, quit or misdirect the game is reported with its file and line, and the
// key keeps its built-in value.
TEST_F(ConstantsBinding, RefusedValuesAreReportedWithTheirLineAndKeepTheBuiltIn)
{
    struct RefusedCase
    {
        const char* text;
        const char* key;
        const char* diagnostic;
    };
    // 1e39 is beyond the largest float and counts as not finite, and 99999999999 is refused with
    // its own digits instead of being wrapped to 32 bits. A path is refused when it is absolute or
    // climbs above its start: `audio/../../x` goes down one and up two.
    const RefusedCase cases[] = {
        {"> game\nfloat maximum_fps = 0\n", "GAME_MAXIMUM_FPS", "line 2: float maximum_fps = 0 is outside 1 .. 1000"},
        {"> game\nfloat maximum_fps = fast\n", "GAME_MAXIMUM_FPS", "line 2: float maximum_fps = fast is not a number"},
        {"> game\n\nfloat maximum_fps = nan\n", "GAME_MAXIMUM_FPS", "line 3: float maximum_fps = nan is not a finite"},
        {"> game\nfloat maximum_fps = 1e39\n", "GAME_MAXIMUM_FPS", "line 2: float maximum_fps = 1e39 is not a finite"},
        {"> game\nint maximum_fps = 60\n", "GAME_MAXIMUM_FPS", "is not of the key's type float"},
        {"> draw\nint order_count = 0\n", "DRAW_ORDER_COUNT", "line 2: int order_count = 0 is outside 1 .. 480"},
        {"> draw\nint order_count = 2147483647\n", "DRAW_ORDER_COUNT", "is outside 1 .. 480"},
        {"> draw\nint order_count = 99999999999\n", "DRAW_ORDER_COUNT", "= 99999999999 is outside 1 .. 480"},
        {"> draw\nint order_count = 3.5\n", "DRAW_ORDER_COUNT", "is not a whole number"},
        {"> splashscreen\nfloat screen_duration = inf\n", "SPLASHSCREEN_SCREEN_DURATION", "is not a finite"},
        {"> splashscreen\nfloat screen_duration = 1e9\n", "SPLASHSCREEN_SCREEN_DURATION", "is outside 0 .. 600"},
        {"> tukphysics\nfloat gravity = -1e30\n", "TUKPHYSICS_GRAVITY", "is outside -1e+06 .. 1e+06"},
        {"> paths\nstring shaders = ../../../../etc/passwd\n", "PATHS_SHADERS", "leads out of the game root"},
        {"> paths\nstring audio_win = audio/../../x\n", "PATHS_AUDIO_WIN", "leads out of the game root"},
        {"> paths\nstring audio_win = /etc\n", "PATHS_AUDIO_WIN", "leads out of the game root"},
        {"> paths\nstring audio_win = \"c:\\\\x\"\n", "PATHS_AUDIO_WIN", "leads out of the game root"},
        {"> debugging\nbool log_file_access = yes\n", "DEBUGGING_LOG_FILE_ACCESS", "is neither true nor false"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.text);
        writeConstants(c.text);
        // Moves the target off its built-in value first, so equality afterwards shows that loading
        // restored it.
        scrambleGlobals();
        TestSupport::PrintCapture capture;
        loadConstants();
        const ConstantKey* key = findConstantKey(c.key);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(boundText(*key), builtInText(*key));
        const std::string printed = capture.text();
        EXPECT_EQ(countOf(printed, "constants: constants/constants.txt line "), 1u) << printed;
        EXPECT_EQ(countOf(printed, c.diagnostic), 1u) << printed;
        EXPECT_NE(printed.find(std::string(c.key) + " keeps its built-in value"), std::string::npos) << printed;
    }
}

// Values inside their range are taken as they are: the bounds themselves, a file's own tuning.
TEST_F(ConstantsBinding, ValuesInsideTheirRangeAreTaken)
{
    // 1000 and 1 are the ends of their ranges, so the limits are inclusive. In `more..dots` the
    // two dots are part of a name, not a step up, so the path is accepted.
    writeConstants("> game\nfloat maximum_fps = 1000\n> draw\nint order_count = 1\n"
                   "> splashscreen\nfloat screen_duration = 80\n> paths\nstring audio_win = audio/more..dots\n");
    TestSupport::PrintCapture capture;
    loadConstants();
    EXPECT_EQ(GAME_MAXIMUM_FPS, 1000.0f);
    EXPECT_EQ(DRAW_ORDER_COUNT, 1);
    EXPECT_EQ(SPLASHSCREEN_SCREEN_DURATION, 80.0f);
    EXPECT_EQ(PATHS_AUDIO_WIN, "audio/more..dots");
    // Refusals name a line; warnings for missing keys do not, so their presence does not disturb
    // this check.
    EXPECT_EQ(capture.text().find(" line "), std::string::npos) << capture.text();
}
