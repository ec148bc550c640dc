#include "ScreenshotBmp.h"
#include "StagedProgram.h"

#include "engine/render/gl/GoldenImage.h"
#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using ApplicationTest::readText;

// The numbers the report's object listing gives a totem and a secret man.
constexpr int kTotem = 9;
constexpr int kSecretMan = 13;

// Key presses at frames counted from a start, as a script of Run commands between them.
class Timeline
{
public:
    void hold(const std::string& key, int from, int to)
    {
        events[from].push_back("KeyDown(" + key + ")");
        events[to].push_back("KeyUp(" + key + ")");
    }

    void at(int frame, const std::string& command) { events[frame].push_back(command); }

    // A press every period frames from first until before last, each held for length frames.
    void pulse(const std::string& key, int first, int last, int period, int length)
    {
        for (int at = first; at < last; at += period) {
            hold(key, at, at + length);
        }
    }

    std::string script(int length) const
    {
        std::string text;
        int now = 0;
        for (const auto& [at, commands] : events) {
            if (at > now) {
                text += "Run(" + std::to_string(at - now) + ")\n";
                now = at;
            }
            for (const std::string& command : commands) {
                text += command + "\n";
            }
        }
        if (length > now) {
            text += "Run(" + std::to_string(length - now) + ")\n";
        }
        return text;
    }

private:
    std::map<int, std::vector<std::string>> events;
};

// A key held for three frames, then let go for six.
std::string tap(const std::string& key)
{
    return "KeyDown(" + key + ")\nRun(3)\nKeyUp(" + key + ")\nRun(6)\n";
}

// Frames of a twentieth of a second, before a level is in play.
std::string seconds(float duration)
{
    std::string text;
    for (int frame = 0; frame < static_cast<int>(duration * 20.0f + 0.5f); ++frame) {
        text += "Animate(0.05)\n";
    }
    return text;
}

std::string menuPress(const std::string& key)
{
    return "KeyDown(" + key + ")\n" + seconds(0.1f) + "KeyUp(" + key + ")\n" + seconds(0.05f);
}

// The start of the first level that every road takes: Pim walks into the pit, climbs out onto his own
// gate and drops through it into Lox's world; Lox jumps along under the floor past the low platform
// and the tiktak ledge and turns back onto his own gate, where he rises into Pim's world.
void toLoxsGate(Timeline& road)
{
    road.hold("right", 0, 180);
    road.hold("up", 30, 34);
    road.hold("d", 0, 98);
    road.pulse("w", 0, 80, 20, 12);
    road.hold("a", 110, 140);
    road.hold("w", 180, 192);
    road.hold("a", 181, 205);
}

// The first level, Pim on the arrow keys and Lox on the letter keys: Pim walks into the pit, climbs
// out onto his own gate and drops through it into Lox's world, where he walks on under the floor;
// Lox jumps along under the floor past the low platform and the tiktak ledge, turns back onto his own
// gate and rises through it into Pim's world, jumps left onto the rise, where the leak's bubble lifts
// him, and comes back down through his gate. Both walk on to the totem at the end of the level and
// stop within its reach, which scores and saves the level. On the way the camera passes under the
// cave's roof: the pictures are drawn before it, in the cave and past it.
std::string firstLevel(const std::string& beforeTheCave, const std::string& inTheCave,
                       const std::string& pastTheCave)
{
    Timeline road;
    road.at(250, "RenderFrame(" + beforeTheCave + ")");
    road.at(390, "RenderFrame(" + inTheCave + ")");
    road.at(480, "RenderFrame(" + pastTheCave + ")");
    toLoxsGate(road);
    road.hold("d", 240, 250);
    road.hold("d", 260, 425);
    road.pulse("w", 260, 415, 25, 10);
    road.hold("right", 300, 364);
    road.pulse("up", 300, 354, 25, 10);
    return road.script(480);
}

// The first level as far as the second chunk's pit, where Lox dies: he walks the first level's road
// as before until he has risen through his gate into Pim's world, but stays there, hops the valves
// and drops into the pit onto the big bouncer. Pim waits under the valves a little longer and walks
// on under the floor, until he too is taken a second after Lox. By then the second level has
// streamed in beyond the first level's totem. A report is written while both are in the second chunk
// and again once they have come back.
std::string intoThePit(const std::string& report)
{
    Timeline road;
    road.at(300, "Report(" + report + ")");
    road.at(640, "Report(" + report + ")");
    toLoxsGate(road);
    road.hold("right", 330, 394);
    road.pulse("up", 330, 384, 25, 10);
    road.hold("w", 216, 230);
    road.hold("d", 218, 256);
    road.hold("d", 260, 322);
    road.hold("w", 292, 296);
    return road.script(640);
}

// The first level with both players in Pim's world at its end, aboard the secret man over the totem:
// Pim drops through his gate and walks on under the floor and under the second chunk's box, and rises
// through his own gate there into his world; Lox rises through his gate and stays in Pim's world, hops
// the valves, the pit and the valves' machine and jumps onto the secret man above the platform by the
// totem. Pim walks back onto the rise and jumps up under Lox, carries him off on his head and lands
// with him on the secret man, whose bubble then takes both into the secret level. The report is
// written while both are aboard.
std::string ontoTheSecretMan(const std::string& report)
{
    Timeline road;
    road.at(640, "Report(" + report + ")");
    toLoxsGate(road);
    road.hold("w", 216, 230);
    road.hold("d", 218, 256);
    road.hold("d", 260, 350);
    road.pulse("w", 290, 350, 30, 14);
    road.hold("w", 370, 384);
    road.hold("d", 372, 380);
    road.hold("right", 330, 394);
    road.pulse("up", 330, 384, 25, 10);
    road.hold("right", 440, 456);
    road.hold("left", 480, 540);
    road.hold("up", 560, 574);
    road.hold("left", 563, 568);
    return road.script(800);
}

// The secret level: Pim jumps his own gate and the pit, lands on the tiktak platform and steps down
// before Lox's gate; Lox jumps his low platform, rises through his gate at the level's end onto the
// floor under the way back and jumps onto it, and Pim jumps onto his head, so the way back takes both
// home. A picture is drawn and a report written while they play and again once both are aboard.
std::string throughTheSecretLevel(const std::string& picture, const std::string& report)
{
    Timeline road;
    road.at(100, "RenderFrame(" + picture + ")");
    road.at(100, "Report(" + report + ")");
    road.at(280, "Report(" + report + ")");
    road.hold("right", 0, 47);
    road.hold("up", 2, 16);
    road.hold("d", 0, 110);
    road.hold("w", 15, 29);
    road.hold("w", 130, 144);
    road.hold("up", 180, 194);
    road.hold("right", 180, 196);
    return road.script(340);
}

// The pause menu's level select, confirmed, leads back to the hub before the furthest level.
std::string pauseToTheHub()
{
    return tap("escape") + "Run(20)\n" + tap("down") + tap("down") + tap("down") + tap("down") + tap("return") +
           "Run(20)\n" + tap("left") + tap("return") + "AwaitLoading(600)\nRun(60)\n";
}

// In the hub Lox walks along the underside of the floor onto the low platform and off its end
// under the hub's gate, through which he rises into Pim's world; Pim steps onto the second level man
// and Lox hops onto Pim's head, so the bubble takes both into the second level.
std::string hubIntoTheSecondLevel()
{
    return "KeyDown(d)\nRun(6)\nKeyDown(w)\nRun(4)\nKeyUp(w)\nRun(32)\nKeyUp(d)\nRun(30)\n"
           "KeyDown(right)\nRun(5)\nKeyUp(right)\n"
           "KeyDown(a)\nRun(22)\nKeyUp(a)\nRun(10)\nKeyDown(w)\nKeyDown(a)\nRun(12)\nKeyUp(a)\nRun(2)\nKeyUp(w)\n"
           "Run(72)\nAwaitLoading(600)\n";
}

// One report of the program: its state, the level, the texts shown, the characters drawn and the
// diamonds counted.
struct Report
{
    int state = -1;
    std::string level;
    std::vector<std::string> texts;
    // Character index to place.
    std::map<int, std::pair<double, double>> shown;
    // Level to collected and encountered diamonds.
    std::map<std::string, std::pair<int, int>> diamonds;
    // Object id to its type number and chunk, and to its place, as the object listing gives them.
    std::map<int, std::pair<int, std::string>> objects;
    std::map<int, std::pair<double, double>> places;

    // The place of the first object of the type that a chunk made; none when there is no such object.
    bool placeOf(int type, const std::string& chunk, std::pair<double, double>& place) const
    {
        for (const auto& [id, object] : objects) {
            if (object.first == type && object.second == chunk && places.count(id) != 0) {
                place = places.at(id);
                return true;
            }
        }
        return false;
    }

    bool showsText(const std::string& text) const
    {
        for (const std::string& shownText : texts) {
            if (shownText == text) {
                return true;
            }
        }
        return false;
    }
};

std::vector<Report> readReports(const std::string& text)
{
    std::vector<Report> reports;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "report") {
            reports.emplace_back();
        } else if (reports.empty()) {
            continue;
        } else if (key == "state") {
            fields >> reports.back().state;
        } else if (key == "level") {
            reports.back().level = line.size() > 6 ? line.substr(6) : "";
        } else if (key == "text") {
            reports.back().texts.push_back(line.size() > 5 ? line.substr(5) : "");
        } else if (key == "shown") {
            int id = 0;
            int character = 0;
            double x = 0.0;
            double y = 0.0;
            fields >> id >> character >> x >> y;
            reports.back().shown[character] = {x, y};
        } else if (key == "object") {
            int id = 0;
            int type = 0;
            std::string chunk;
            fields >> id >> type >> chunk;
            reports.back().objects[id] = {type, chunk};
        } else if (key == "place") {
            int id = 0;
            int type = 0;
            double x = 0.0;
            double y = 0.0;
            fields >> id >> type >> x >> y;
            reports.back().places[id] = {x, y};
        } else if (key == "diamonds") {
            std::string level;
            std::string word;
            int collected = 0;
            int encountered = 0;
            fields >> level >> word >> collected >> word >> encountered;
            reports.back().diamonds[level] = {collected, encountered};
        }
    }
    return reports;
}

// One level's record of a save file as the game writes it: an unused number, the record count, then
// per record its name (length and bytes), the unlocked, completed and single-player flags, the best
// and the last diamond counts and the trink flag; numbers little-endian in four bytes, flags in one.
struct SavedLevel
{
    bool unlocked = false;
    bool completed = false;
    int32_t best = 0;
};

bool readSave(const std::string& bytes, std::map<std::string, SavedLevel>& levels)
{
    size_t at = 0;
    const auto number = [&](int32_t& value) {
        if (at + 4 > bytes.size()) {
            return false;
        }
        uint32_t bits = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            bits |= uint32_t(uint8_t(bytes[at++])) << shift;
        }
        value = int32_t(bits);
        return true;
    };
    int32_t unused = 0;
    int32_t count = 0;
    if (!number(unused) || !number(count) || count < 0 || count > 100) {
        return false;
    }
    for (int32_t record = 0; record < count; ++record) {
        int32_t length = 0;
        if (!number(length) || length < 0 || at + size_t(length) + 3 > bytes.size()) {
            return false;
        }
        const std::string name = bytes.substr(at, size_t(length));
        at += size_t(length);
        SavedLevel& level = levels[name];
        level.unlocked = bytes[at++] != 0;
        level.completed = bytes[at++] != 0;
        ++at;
        int32_t last = 0;
        if (!number(level.best) || !number(last) || at + 1 > bytes.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

// The mean of a picture's pixels' grey levels (0 to 255); -1 when it cannot be read.
double meanBrightness(const std::string& file)
{
    GLTest::RgbImage picture;
    if (!ApplicationTest::readBmp(file, picture) || picture.pixels.empty()) {
        return -1.0;
    }
    double sum = 0.0;
    for (size_t at = 0; at + 2 < picture.pixels.size(); at += 3) {
        sum += 0.299 * picture.pixels[at] + 0.587 * picture.pixels[at + 1] + 0.114 * picture.pixels[at + 2];
    }
    return sum / double(picture.pixels.size() / 3);
}

// The shipped game on a copy of the staged root from a fresh profile, its constants as shipped (so
// progress is saved), offscreen with the dummy audio driver and the random numbers seeded alike in
// every run; the profile's name is fixed.
class PimloxRoad : public ApplicationTest::StagedProgram
{
protected:
    PimloxRoad() : persona("PIMLOX_PERSONA", "Player") {}

    // The splash screens, then the main menu once the sound data has loaded.
    static std::string toTheMainMenu()
    {
        return seconds(1.0f) + menuPress("space") + seconds(2.5f) + "AwaitSound(60)\n" + menuPress("space") +
               seconds(6.0f);
    }

    // From the start of play every chunk read is waited for and the frames are counted as a recorded
    // run's, every fiftieth hashed into road.hashes, so the road plays alike on a busy machine and an
    // idle one. Each wait for a level allows the longest time-out: its frames run as fast as the
    // machine draws none, and a loaded machine may take many of them to finish what loads beside the
    // chunks.
    std::string recorded() const
    {
        return "AwaitLoading(600)\nFrameHash(50, " + folder.file("road.hashes") + ")\n";
    }

    // The simulation lines of a hash file ("frame simulation digest"), one a line. The picture lines
    // are left out: on a busy machine a few channels of a drawn frame may come out slightly off.
    static std::vector<std::string> simulationLines(const std::string& hashes)
    {
        std::vector<std::string> lines;
        std::istringstream in(hashes);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find(" simulation ") != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // The road from the first level's start to the menus after the end sequence, with reports after
    // the totem, in the hub, in the second level and back at the menus.
    std::string road() const
    {
        const std::string report = folder.file("report.txt");
        const std::string reportHere = "Report(" + report + ")\n";
        return firstLevel(folder.file("before.bmp"), folder.file("cave.bmp"), folder.file("past.bmp")) +
               "Run(30)\n" + reportHere + pauseToTheHub() + reportHere + hubIntoTheSecondLevel() +
               reportHere + "Run(2200)\n" + reportHere + "Quit()\n";
    }

    // Plays the road and checks what a player saw along it; with twice, plays it again from a fresh
    // profile and checks that the simulation went frame for frame as in the first run.
    void playAndCheck(const std::string& start, bool twice = false)
    {
        playOnce(start);
        if (!twice || HasFatalFailure()) {
            return;
        }
        const std::vector<std::string> first = simulationLines(readText(folder.file("road.hashes")));
        // Past the end sequence, back at the menus.
        EXPECT_GT(first.size(), 60u);
        std::filesystem::remove_all(folder.file("user"));
        std::filesystem::remove(folder.file("report.txt"));
        std::filesystem::remove(folder.file("road.hashes"));
        playOnce(start);
        EXPECT_EQ(simulationLines(readText(folder.file("road.hashes"))), first);
    }

    void playOnce(const std::string& start)
    {
        const TestSupport::ChildOutcome outcome = runScript(start + recorded() + road());
        ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
        EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
        const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));
        // Where a script command gave up, the program's output says why.
        const std::string said =
            outcome.output.substr(outcome.output.size() > 3000 ? outcome.output.size() - 3000 : 0);

        // The levels load in the road's order: the first from the menus, the hub before the furthest
        // level from the pause menu, the second level from its level man's bubble; the end sequence
        // runs its states in order, the view panning through the finale's region after the party.
        size_t at = 0;
        for (const char* step : {"GameState: loading \"w1_1.txt\" with start kind 1\n",
                                 "GameState: loading \"w1_2.txt\" with start kind 1\n",
                                 "level: chunk \"chunks/w0_limbo\" integrated at column 0\n",
                                 "GameState: loading \"w1_2.txt\" with start kind 2\n"}) {
            SCOPED_TRACE(step);
            at = log.find(step, at);
            ASSERT_NE(at, std::string::npos) << log << said;
        }
        for (const int state : {1, 2, 3, 4, 5, 4, 6, 7, 8, 7, 9, 10}) {
            SCOPED_TRACE(state);
            at = log.find("The end sequence is in state " + std::to_string(state) + "\n", at);
            ASSERT_NE(at, std::string::npos) << log << said;
            ++at;
        }
        EXPECT_EQ(log.find("missing"), std::string::npos) << log;

        const std::vector<Report> reports = readReports(readText(folder.file("report.txt")));
        ASSERT_EQ(reports.size(), 4u);
        const Report& atTheTotem = reports[0];
        const Report& hub = reports[1];
        const Report& secondLevel = reports[2];
        const Report& menus = reports[3];

        // The totem's level man shows the diamonds the players had taken of those that came into play
        // in the level when both stood within its reach, and the save holds the level as done with
        // that count; the next level is open.
        std::map<std::string, SavedLevel> saved;
        ASSERT_TRUE(readSave(readText(folder.file("user/pimlox/cloud/Player.sav")), saved));
        ASSERT_EQ(saved.count("w1_1.txt"), 1u);
        EXPECT_TRUE(saved.at("w1_1.txt").completed);
        const int32_t scored = saved.at("w1_1.txt").best;
        ASSERT_EQ(atTheTotem.diamonds.count("w1_1.txt"), 1u);
        const auto [collected, encountered] = atTheTotem.diamonds.at("w1_1.txt");
        EXPECT_GE(scored, 20);
        EXPECT_LE(scored, collected);
        EXPECT_GE(encountered, 30);
        EXPECT_LE(collected, encountered);
        EXPECT_TRUE(atTheTotem.showsText(std::to_string(scored))) << scored;
        EXPECT_TRUE(atTheTotem.showsText(std::to_string(encountered))) << encountered;
        ASSERT_EQ(saved.count("w1_2.txt"), 1u);
        EXPECT_TRUE(saved.at("w1_2.txt").unlocked);

        EXPECT_EQ(hub.state, 3);
        EXPECT_EQ(hub.level, "chunks/w0_limbo w1_2.txt");
        EXPECT_EQ(secondLevel.state, 3);
        // Past the hub, Pim stands over the final boss's valve.
        ASSERT_EQ(secondLevel.shown.count(0), 1u);
        EXPECT_GT(secondLevel.shown.at(0).first, hub.shown.count(0) ? hub.shown.at(0).first + 40.0 : 40.0);
        EXPECT_EQ(menus.state, 2);
        EXPECT_TRUE(menus.shown.empty());

        // The cave's dark falls while the camera is under its roof and lifts once it is past.
        const double before = meanBrightness(folder.file("before.bmp"));
        const double inTheCave = meanBrightness(folder.file("cave.bmp"));
        const double past = meanBrightness(folder.file("past.bmp"));
        EXPECT_LT(inTheCave, before - 8.0);
        EXPECT_NEAR(past, before, 3.0);
    }

    TestSupport::ScopedEnvironment persona;
};

// A death in the first level's second chunk, once the second level has streamed in ahead: the
// players come back where the level started, behind the first level's totem, which they had not
// reached, and not at the second level's totem; neither level is done.
TEST_F(PimloxRoad, ADeathBeforeTheTotemComesBackAtThePlayersStartNotAtATotemAhead)
{
    const std::string report = folder.file("report.txt");
    const TestSupport::ChildOutcome outcome =
        runScript(toTheMainMenu() + menuPress("return") + seconds(1.0f) + menuPress("return") + recorded() +
                  intoThePit(report) + "Quit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::vector<Report> reports = readReports(readText(report));
    ASSERT_EQ(reports.size(), 2u);
    const Report& inThePit = reports[0];
    const Report& back = reports[1];

    // Before the death both stand in the second chunk, the second level has come in beyond the first
    // level's totem, and the first level's and the second level's totems are in play.
    EXPECT_EQ(inThePit.level, "w1_1.txt w1_2.txt");
    ASSERT_EQ(inThePit.shown.count(0), 1u);
    ASSERT_EQ(inThePit.shown.count(1), 1u);
    std::pair<double, double> firstTotem;
    std::pair<double, double> secondTotem;
    ASSERT_TRUE(inThePit.placeOf(kTotem, "chunks/w1_1_b", firstTotem));
    ASSERT_TRUE(inThePit.placeOf(kTotem, "chunks/w1_2_a", secondTotem));
    const double reached = std::min(inThePit.shown.at(0).first, inThePit.shown.at(1).first);
    EXPECT_GT(reached, 96.0) << "the second chunk starts at column 96";
    EXPECT_LT(reached, firstTotem.first);

    // After it both are back, behind the point the slower one had reached: not at either totem.
    ASSERT_EQ(back.shown.count(0), 1u) << readText(report);
    ASSERT_EQ(back.shown.count(1), 1u) << readText(report);
    for (const int character : {0, 1}) {
        SCOPED_TRACE(character);
        EXPECT_LE(back.shown.at(character).first, reached);
        EXPECT_LT(back.shown.at(character).first, firstTotem.first - 12.0);
    }
    EXPECT_EQ(back.state, 3);
    EXPECT_EQ(back.level, "w1_1.txt w1_2.txt");
    ASSERT_EQ(back.diamonds.count("w1_2.txt"), 1u);
    EXPECT_EQ(back.diamonds.at("w1_2.txt"), std::make_pair(0, 0));

    // No totem scored: neither level is done, and the second one is not yet open.
    std::map<std::string, SavedLevel> saved;
    ASSERT_TRUE(readSave(readText(folder.file("user/pimlox/cloud/Player.sav")), saved));
    for (const char* level : {"w1_1.txt", "w1_2.txt"}) {
        SCOPED_TRACE(level);
        EXPECT_FALSE(saved.count(level) != 0 && saved.at(level).completed);
    }
    EXPECT_FALSE(saved.count("w1_2.txt") != 0 && saved.at("w1_2.txt").unlocked);
}

// The secret level from the first level, one player from a fresh profile: both players climb onto the
// secret man by the first level's totem, which scores and saves the level on the way; his bubble
// takes them into the secret level, which they play to its way back, and that brings them home to the
// first level with its counts; from there the pause menu leads to the hub, where the secret level's
// man now stands too.
TEST_F(PimloxRoad, BothPlayersOnTheSecretManPlayTheSecretLevelAndComeBackByItsWayBack)
{
    const std::string report = folder.file("report.txt");
    const std::string reportHere = "Report(" + report + ")\n";
    const TestSupport::ChildOutcome outcome = runScript(
        toTheMainMenu() + menuPress("return") + seconds(1.0f) + menuPress("return") + recorded() +
        ontoTheSecretMan(report) + "AwaitLoading(600)\n" +
        throughTheSecretLevel(folder.file("secret.bmp"), report) + "AwaitLoading(600)\nRun(60)\n" + reportHere +
        pauseToTheHub() + reportHere + "Quit()\n");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors.find("ERROR: AddressSanitizer"), std::string::npos) << outcome.errors;
    const std::string log = readText(folder.file("user/pimlox/pimloxlog.txt"));

    // Into the secret level from a level (start kind 5), back by its way back (3), then the hub.
    size_t at = 0;
    for (const char* step : {"GameState: loading \"w1_1.txt\" with start kind 1\n",
                             "GameState: loading \"s_1.txt\" with start kind 5\n",
                             "level: chunk \"chunks/s1_a\" integrated at column 0\n",
                             "GameState: loading \"dummy\" with start kind 3\n",
                             "level: chunk \"chunks/w1_1_b\" integrated at column 96\n",
                             "GameState: loading \"w1_2.txt\" with start kind 1\n",
                             "level: chunk \"chunks/w0_limbo\" integrated at column 0\n"}) {
        SCOPED_TRACE(step);
        at = log.find(step, at);
        ASSERT_NE(at, std::string::npos) << log;
    }
    EXPECT_EQ(log.find("missing"), std::string::npos) << log;

    const std::vector<Report> reports = readReports(readText(report));
    ASSERT_EQ(reports.size(), 5u) << readText(report);
    const Report& aboard = reports[0];
    const Report& inTheSecretLevel = reports[1];
    const Report& onTheWayBack = reports[2];
    const Report& home = reports[3];
    const Report& hub = reports[4];

    // Both stand on the secret man, above him and within his width.
    const auto standsOn = [](const Report& shown, const std::string& chunk) {
        std::pair<double, double> man;
        ASSERT_TRUE(shown.placeOf(kSecretMan, chunk, man)) << chunk;
        for (const int character : {0, 1}) {
            SCOPED_TRACE(character);
            ASSERT_EQ(shown.shown.count(character), 1u);
            EXPECT_NEAR(shown.shown.at(character).first, man.first, 5.0);
            EXPECT_LT(shown.shown.at(character).second, man.second);
        }
    };
    EXPECT_EQ(aboard.level, "w1_1.txt w1_2.txt");
    standsOn(aboard, "chunks/w1_1_b");
    ASSERT_EQ(aboard.diamonds.count("w1_1.txt"), 1u);

    // In the secret level both play in its colours, not behind the fader's black.
    EXPECT_EQ(inTheSecretLevel.state, 3);
    EXPECT_EQ(inTheSecretLevel.level, "s_1.txt");
    EXPECT_EQ(inTheSecretLevel.shown.count(0) + inTheSecretLevel.shown.count(1), 2u);
    EXPECT_GT(meanBrightness(folder.file("secret.bmp")), 100.0);
    EXPECT_EQ(onTheWayBack.level, "s_1.txt");
    standsOn(onTheWayBack, "chunks/s1_a");

    // Home again: the first level with the diamonds counted as they were when the players left it.
    EXPECT_EQ(home.state, 3);
    EXPECT_EQ(home.level, "w1_1.txt w1_2.txt");
    EXPECT_EQ(home.shown.count(0) + home.shown.count(1), 2u);
    ASSERT_EQ(home.diamonds.count("w1_1.txt"), 1u);
    EXPECT_EQ(home.diamonds.at("w1_1.txt"), aboard.diamonds.at("w1_1.txt"));

    // The totem saved the first level; the secret level is open, and its man stands in the hub.
    std::map<std::string, SavedLevel> saved;
    ASSERT_TRUE(readSave(readText(folder.file("user/pimlox/cloud/Player.sav")), saved));
    ASSERT_EQ(saved.count("w1_1.txt"), 1u);
    EXPECT_TRUE(saved.at("w1_1.txt").completed);
    ASSERT_EQ(saved.count("s_1.txt"), 1u);
    EXPECT_TRUE(saved.at("s_1.txt").unlocked);
    EXPECT_EQ(hub.level, "chunks/w0_limbo w1_2.txt");
    std::pair<double, double> hubMan;
    EXPECT_TRUE(hub.placeOf(kSecretMan, "chunks/w0_limbo", hubMan));
}

// One player from the splash screens, Pim on the arrow keys and Lox on the letter keys: the first
// level's gates, diamonds and totem, the hub by the pause menu, the second
// level through its level man's bubble, the final boss's machine, the end sequence and its credits,
// and the menus again; twice, and the second run's frames hash as the first's.
TEST_F(PimloxRoad, OnePlayerPlaysTheDemoRoadFromAFreshProfileToTheMenus)
{
    playAndCheck(toTheMainMenu() + menuPress("return") + seconds(1.0f) + menuPress("return"), true);
}

// The same road with two players on one keyboard, set up in the two-player bubbles.
TEST_F(PimloxRoad, TwoPlayersOnOneKeyboardPlayTheDemoRoadFromAFreshProfileToTheMenus)
{
    playAndCheck(toTheMainMenu() + ApplicationTest::press("down") + ApplicationTest::press("return") +
                     ApplicationTest::frames(188) + ApplicationTest::press("down") + ApplicationTest::press("down") +
                     ApplicationTest::press("return"));
}

} // namespace
