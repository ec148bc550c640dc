/*
 * Checks how script text becomes parameters and actions, how a script goes round its actions, and
 * how its progress crosses a network buffer. Text goes through fromText and buildScript, and
 * describe or a cast of the current action reads the result back. Log messages are looked for in
 * the part of the log file that grew since a size taken beforehand. The state tests write one
 * script's state and read the bytes into another script built from the same text. The tests on
 * real files change the root directory, which the whole program shares, so their fixture puts it
 * back.
 */
#include "Server/ScriptFile.h"

#include "ScriptTestObjects.h"

#include "Foundation/Log.h"
#include "Foundation/RootDirectory.h"
#include "Networking/NetworkBuffer.h"
#include "Presentation/ContentManager.h"
#include "Server/Script.h"

#include "core/PRuviv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole log file anew at each call. A test takes the size before the step it watches and
// cuts the later text there, so messages from earlier tests do not count; a message must have
// reached the file by the second call.
std::string logText()
{
    std::ifstream file(Log::getInstance().getPath(), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the script's actions are, in order from the current one: "jump <dx> <height>", "recenter",
// "wait <duration>", "move <offset> <speed>". Walks the script round once (each action is restarted).
std::vector<std::string> describe(Script& script)
{
    // After as many advances as there are actions, the script is back at the action it started
    // from. A script without actions runs no pass of the loop, so its null current action is not
    // dereferenced.
    std::vector<std::string> lines;
    for (size_t i = 0; i < script.getActionCount(); ++i) {
        const ScriptAction* action = script.getCurrentAction();
        std::ostringstream line;
        switch (action->getKind()) {
        case ScriptAction::kJump: {
            const auto& jump = static_cast<const JumpAction&>(*action);
            line << "jump " << jump.dx << " " << jump.height;
            break;
        }
        case ScriptAction::kRecenter:
            line << "recenter";
            break;
        case ScriptAction::kWait:
            line << "wait " << static_cast<const WaitAction&>(*action).duration;
            break;
        case ScriptAction::kMove: {
            const auto& move = static_cast<const MoveAction&>(*action);
            line << "move " << move.offset << " " << move.speed;
            break;
        }
        }
        lines.push_back(line.str());
        script.advance();
    }
    return lines;
}

using Parameters = std::map<std::string, float>;

struct FileCase
{
    const char* name;
    const char* text;
    Parameters overrides;
    Parameters parameters;
    std::vector<std::string> actions;
    // A text the build writes to the log; empty when it writes nothing.
    const char* logged;
};

// Where the object's speed 6 replaces the file's 4, it does so before the arguments are evaluated:
// -speed*2 gives -12, not -8. In the row with bad numbers "abc" reads 0 and "2.5x" keeps its
// leading 2.5, so the wait is 0 + 2.5. An assignment holds for the lines after it, so pace = 3
// gives "move 3 6", yet pace is not among the parameters.
const FileCase kFileCases[] = {
    {"the movement line ends the parameters in any letter case",
     "speed, 4\nMOVEMENT\nwait, 1\nrange, 9\n",
     {},
     {{"speed", 4.0f}},
     {"wait 1"},
     ""},
    {"arguments are expressions over the parameters",
     "speed, 4\nmovement\nmove, -speed*2, speed\n",
     {},
     {{"speed", 4.0f}},
     {"move -8 4"},
     ""},
    {"the object's parameters replace the file's",
     "speed, 4\nmovement\nmove, -speed*2, speed\n",
     {{"speed", 6.0f}, {"range", 2.0f}},
     {{"range", 2.0f}, {"speed", 6.0f}},
     {"move -12 6"},
     ""},
    {"quotes and capitals are read away",
     "\"Speed\",\"4\"\nMovement\n\"MOVE\",\"-Speed*2\",SPEED\n",
     {},
     {{"speed", 4.0f}},
     {"move -8 4"},
     ""},
    {"a one-field parameter line is ignored",
     "speed\nheight, 3\nmovement\njump, speed, height\n",
     {},
     {{"height", 3.0f}},
     {"jump 0 3"},
     ""},
    {"a value that is no number reads 0",
     "speed, abc\nlater, 2.5x\nmovement\nwait, speed + later\n",
     {},
     {{"later", 2.5f}, {"speed", 0.0f}},
     {"wait 2.5"},
     ""},
    {"a later parameter line replaces the earlier",
     "speed, 1\nspeed, 3, 9\nmovement\nwait, speed\n",
     {},
     {{"speed", 3.0f}},
     {"wait 3"},
     ""},
    {"arguments beyond the keyword's are evaluated and dropped",
     "movement\nwait, 1, 2\nrecenter, 5\n",
     {},
     {},
     {"wait 1", "recenter"},
     ""},
    {"a line with too few arguments is skipped and logged",
     "movement\njump, 3\nwait, 2\n",
     {},
     {},
     {"wait 2"},
     "movement line 1 (\"jump\") has 1 of its 2 arguments; skipped"},
    {"an unknown keyword makes nothing and is not logged",
     "movement\nhover, 3\nwait, 2\n",
     {},
     {},
     {"wait 2"},
     ""},
    {"a line that makes no action still assigns",
     "movement\nset, pace = 3\nmove, pace, pace * 2\n",
     {},
     {},
     {"move 3 6"},
     ""},
    {"blank lines are skipped in both sections",
     "\n\nspeed, 2\n\nmovement\n\nwait, speed\n,,\n",
     {},
     {{"speed", 2.0f}},
     {"wait 2"},
     ""},
    {"every keyword in file order",
     "h, 2\nmovement\njump, 1, h\nrecenter\nwait, 0.5\nmove, 3, 4\n",
     {},
     {{"h", 2.0f}},
     {"jump 1 2", "recenter", "wait 0.5", "move 3 4"},
     ""},
    {"a file without a movement line has parameters only",
     "speed, 4\nwait, 1\n",
     {},
     {{"speed", 4.0f}, {"wait", 1.0f}},
     {},
     "has no actions"},
    {"an empty file", "", {}, {}, {}, "has no actions"},
};

TEST(ScriptFile, ReadsParametersAndBuildsActionsFromItsLines)
{
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ScriptFile> file = ScriptFile::fromText("case", c.text);
        const size_t logStart = logText().size();
        std::unique_ptr<Script> script = file->buildScript(c.overrides);
        const std::string logged = logText().substr(logStart);
        EXPECT_EQ(script->getParameters(), c.parameters);
        EXPECT_EQ(describe(*script), c.actions);
        // An empty expectation needs its own branch: finding "" succeeds in any text, so the
        // comparison with the whole new part is what shows that nothing was written.
        if (std::strlen(c.logged) == 0) {
            EXPECT_EQ(logged, "");
        } else {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
        }
    }
}

// Several objects may build from one file, so one script's progress and overrides must not reach
// another. The second script is still at index 0 after the first has advanced, the first has no
// speed, and the file's own parameters stay empty.
TEST(ScriptFile, EachBuildIsAScriptOfItsOwn)
{
    const std::unique_ptr<ScriptFile> file = ScriptFile::fromText("own", "movement\nwait, 1\nwait, 2\n");
    std::unique_ptr<Script> first = file->buildScript({});
    std::unique_ptr<Script> second = file->buildScript({{"speed", 2.0f}});
    first->advance();
    static_cast<WaitAction*>(first->getCurrentAction())->elapsed = 0.5f;
    EXPECT_EQ(second->getCurrentIndex(), 0);
    EXPECT_FLOAT_EQ(static_cast<WaitAction*>(second->getCurrentAction())->elapsed, 0.0f);
    EXPECT_EQ(first->getParameters().count("speed"), 0u);
    EXPECT_TRUE(file->getParameters().empty());
}

// The state names the current action in one byte, so a script can hold 256 actions at most,
// indices 0 to 255. Of the 300 waits the first 256 stay and the other 44 are dropped with a
// message.
TEST(ScriptFile, KeepsNoMoreActionsThanTheStateCanName)
{
    std::string text = "movement\n";
    for (int i = 0; i < 300; ++i) {
        text += "wait, " + std::to_string(i) + "\n";
    }
    const size_t logStart = logText().size();
    // The file is a temporary that is gone at the end of this statement, so the script must not
    // refer back to it.
    std::unique_ptr<Script> script = ScriptFile::fromText("long", text)->buildScript({});
    EXPECT_EQ(script->getActionCount(), Script::kMaxActions);
    // 255 advances lead from index 0 to the last, 255; one more would go round to the first.
    for (size_t i = 0; i + 1 < Script::kMaxActions; ++i) {
        script->advance();
    }
    EXPECT_FLOAT_EQ(static_cast<WaitAction*>(script->getCurrentAction())->duration, 255.0f);
    EXPECT_NE(logText().substr(logStart).find("actions past the 256th dropped"), std::string::npos);
}

// The two line counts lie well to either side of the limit: 100 assignments make a text of 1710
// bytes, 1000 make 18810, against the 16384 of the message. The refused file has not even the
// parameter of its first line.
TEST(ScriptFile, AFileOfTooMuchTextIsRefusedWhole)
{
    for (size_t lines : {100u, 1000u}) {
        SCOPED_TRACE(lines);
        std::string text = "speed, 2\nmovement\n";
        for (size_t i = 0; i < lines; ++i) {
            text += "set, name" + std::to_string(i) + " = " + std::to_string(i) + "\n";
        }
        text += "wait, speed\n";
        const bool fits = text.size() < ScriptFile::kMaxTextBytes;
        const size_t logStart = logText().size();
        const std::unique_ptr<ScriptFile> file = ScriptFile::fromText("toolong", text);
        EXPECT_EQ(file->getParameters().empty(), !fits);
        EXPECT_EQ(file->getMovementLines().size(), fits ? lines + 1 : 0u);
        EXPECT_EQ(logText().substr(logStart).find("toolong holds more than 16384 bytes of text; refused") !=
                      std::string::npos,
                  !fits);
    }
}

// The progress fields are set by hand, since no object runs the script here, and are looked at
// again when the loop has come back to their action. The pointers stay usable because advancing
// restarts the action objects in place instead of making new ones.
TEST(Script, AdvancesInALoopAndRestartsTheActionItReaches)
{
    std::unique_ptr<Script> script =
        ScriptFile::fromText("loop", "movement\nwait, 1\nmove, 2, 3\njump, 1, 1\n")->buildScript({});
    auto* wait = static_cast<WaitAction*>(script->getCurrentAction());
    wait->elapsed = 0.7f;
    script->advance();
    auto* move = static_cast<MoveAction*>(script->getCurrentAction());
    move->started = 1;
    move->direction = -1;
    move->braking = true;
    script->advance();
    auto* jump = static_cast<JumpAction*>(script->getCurrentAction());
    jump->started = 1;
    EXPECT_EQ(script->getCurrentIndex(), 2);
    // From the last action back to the first, which starts over.
    script->advance();
    EXPECT_EQ(script->getCurrentIndex(), 0);
    EXPECT_EQ(script->getCurrentAction(), wait);
    EXPECT_FLOAT_EQ(wait->elapsed, 0.0f);
    script->advance();
    EXPECT_EQ(move->started, 0);
    EXPECT_EQ(move->direction, 0);
    EXPECT_FALSE(move->braking);
    script->advance();
    EXPECT_EQ(jump->started, 0);
}

TEST(Script, WithoutActionsHasNoCurrentOneAndStaysWhereItIs)
{
    Script script;
    EXPECT_EQ(script.getCurrentAction(), nullptr);
    script.advance();
    EXPECT_EQ(script.getCurrentIndex(), 0);
    NetworkBuffer buffer(16);
    script.writeState(buffer);
    EXPECT_EQ(buffer.size(), 3u);
    NetworkBuffer received(buffer.getData(), buffer.size(), false);
    // Index 0 names no action here, so even the state the script wrote itself is refused.
    EXPECT_FALSE(script.readState(received));
}

// Looking up a missing name adds it with the value 0, so a read changes what getParameters
// returns. Code that has to know whether a parameter was set must ask the map before it asks for
// the value.
TEST(Script, AnUnknownParameterReadsZeroAndIsAdded)
{
    Script script;
    script.setParameter("speed", 2.0f);
    EXPECT_FLOAT_EQ(script.getParameter("speed"), 2.0f);
    EXPECT_FLOAT_EQ(script.getParameter("maxspeed"), 0.0f);
    EXPECT_EQ(script.getParameters(), (Parameters{{"maxspeed", 0.0f}, {"speed", 2.0f}}));
}

// A script of one action of each kind, in the order move, jump, wait, recenter.
std::unique_ptr<Script> everyKind()
{
    // The line order fixes the indices the state tests expect as the first payload byte: 0 move, 1
    // jump, 2 wait, 3 recenter.
    return ScriptFile::fromText("kinds", "movement\nmove, 4, 2\njump, 1, 3\nwait, 2\nrecenter\n")
        ->buildScript({});
}

std::vector<uint8_t> payloadOf(const NetworkBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.getData() + NetworkBuffer::HEADER_SIZE,
                                buffer.getData() + buffer.size());
}

// A move's progress and the byte it packs into: 0x01 for started, 0x02 for braking, 0x04 for
// direction -1 and 0x08 for direction 1; direction 0 sets neither of the last two. Started,
// braking and heading right is thus 1 + 2 + 8 = 0x0B.
struct MoveStateCase
{
    int32_t started;
    bool braking;
    int32_t direction;
    uint8_t flags;
};

TEST(Script, StateCarriesTheIndexAndTheMoveFlags)
{
    const MoveStateCase cases[] = {
        {1, false, -1, 0x05}, {1, true, 0, 0x03},  {0, false, 1, 0x08},
        {1, true, 1, 0x0B},   {0, false, 0, 0x00},
    };
    for (const MoveStateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " braking " << c.braking);
        std::unique_ptr<Script> sent = everyKind();
        auto* move = static_cast<MoveAction*>(sent->getCurrentAction());
        move->started = c.started;
        move->braking = c.braking;
        move->direction = c.direction;
        NetworkBuffer buffer(32);
        sent->writeState(buffer);
        EXPECT_EQ(payloadOf(buffer), (std::vector<uint8_t>{0, c.flags}));

        // The state holds the index and the progress but not the offset or speed, so the receiving
        // side must have built the same actions from the same text.
        std::unique_ptr<Script> copy = everyKind();
        NetworkBuffer received(buffer.getData(), buffer.size(), false);
        ASSERT_TRUE(copy->readState(received));
        const auto* read = static_cast<const MoveAction*>(copy->getCurrentAction());
        EXPECT_EQ(read->started, c.started);
        EXPECT_EQ(read->braking, c.braking);
        EXPECT_EQ(read->direction, c.direction);
    }
}

// What follows the index depends on the action: one byte for the jump, four for the wait's elapsed
// time, nothing for the recenter. 1.25 is 0x3FA00000 as a 32-bit float and goes out low byte
// first, as 00 00 A0 3F.
TEST(Script, StateCarriesTheJumpByteAndTheWaitTime)
{
    std::unique_ptr<Script> sent = everyKind();
    sent->advance();
    static_cast<JumpAction*>(sent->getCurrentAction())->started = 1;
    NetworkBuffer jumpState(32);
    sent->writeState(jumpState);
    EXPECT_EQ(payloadOf(jumpState), (std::vector<uint8_t>{1, 1}));
    sent->advance();
    static_cast<WaitAction*>(sent->getCurrentAction())->elapsed = 1.25f;
    NetworkBuffer waitState(32);
    sent->writeState(waitState);
    EXPECT_EQ(payloadOf(waitState), (std::vector<uint8_t>{2, 0x00, 0x00, 0xA0, 0x3F}));
    sent->advance();
    NetworkBuffer recenterState(32);
    sent->writeState(recenterState);
    EXPECT_EQ(payloadOf(recenterState), (std::vector<uint8_t>{3}));

    std::unique_ptr<Script> copy = everyKind();
    NetworkBuffer jumpReceived(jumpState.getData(), jumpState.size(), false);
    ASSERT_TRUE(copy->readState(jumpReceived));
    EXPECT_EQ(copy->getCurrentIndex(), 1);
    EXPECT_EQ(static_cast<JumpAction*>(copy->getCurrentAction())->started, 1);
    NetworkBuffer waitReceived(waitState.getData(), waitState.size(), false);
    ASSERT_TRUE(copy->readState(waitReceived));
    EXPECT_EQ(copy->getCurrentIndex(), 2);
    EXPECT_FLOAT_EQ(static_cast<WaitAction*>(copy->getCurrentAction())->elapsed, 1.25f);
}

// The payload bytes as a received buffer's bytes: the two-byte length in front.
std::vector<uint8_t> received(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes{uint8_t(payload.size() & 0xFF), uint8_t(payload.size() >> 8)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Indices 4, 7 and 255 lie past the four actions, the empty payload lacks even the index, the
// wait's time has three of its four bytes, and the last payload names the move without its flags
// byte. The index may therefore be taken over only once the rest has been read.
TEST(Script, AStateThatNamesNoActionOrIsCutShortChangesNothing)
{
    const std::vector<std::vector<uint8_t>> payloads = {
        {4, 1}, {7, 1}, {255}, {}, {2, 0x00, 0x00, 0xA0}, {0},
    };
    for (const std::vector<uint8_t>& payload : payloads) {
        SCOPED_TRACE(testing::Message() << "payload of " << payload.size() << " bytes, first "
                                        << (payload.empty() ? -1 : payload[0]));
        std::unique_ptr<Script> script = everyKind();
        // Marked as started so that a restart or a half-applied state would show; a fresh action
        // holds 0 anyway.
        static_cast<MoveAction*>(script->getCurrentAction())->started = 1;
        const std::vector<uint8_t> bytes = received(payload);
        NetworkBuffer buffer(bytes.data(), bytes.size(), false);
        EXPECT_FALSE(script->readState(buffer));
        // The buffer is marked as failed for an index out of range too, although its bytes did not
        // run out.
        EXPECT_TRUE(buffer.hasFailed());
        EXPECT_EQ(script->getCurrentIndex(), 0);
        EXPECT_EQ(static_cast<MoveAction*>(script->getCurrentAction())->started, 1);
        script->advance();
        script->advance();
        EXPECT_FLOAT_EQ(static_cast<WaitAction*>(script->getCurrentAction())->elapsed, 0.0f);
    }
}

// Files read from a game root of the test's own.
class ScriptFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
        // The root belongs to the whole program, so it is kept here and put back in TearDown;
        // otherwise later tests would look for their files below this test's folder.
        previousRoot = getRootDirectory();
    }
    void TearDown() override
    {
        setRootDirectory(previousRoot);
        Ruviv::terminate();
    }
    // Makes the folders on the way and replaces a file that is already there, which the catalogue
    // test uses to change a script after its first read.
    void write(const std::string& path, const std::string& text) const
    {
        const std::filesystem::path file = folder.path() / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }

    TestSupport::TempDir folder;
    std::string previousRoot;
};

TEST_F(ScriptFiles, TheCatalogueReadsEachFileOnceFromTheScriptsFolder)
{
    setRootDirectory("file:" + folder.path().string());
    write("content/scripts/filetest_hop.csv", "height, 2\nmovement\njump, 1, height\n");
    registerScriptLoader();
    ContentManager& catalogue = ContentManager::getInstance();
    // The name filetest_hop leads to content/scripts/filetest_hop.csv below the root. The
    // catalogue keeps the document for the rest of the run, so the name must be one that no other
    // test uses.
    const ScriptFile* file = catalogue.getScript("filetest_hop");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getParameters(), (Parameters{{"height", 2.0f}}));
    write("content/scripts/filetest_hop.csv", "movement\nwait, 1\n");
    EXPECT_EQ(catalogue.getScript("filetest_hop"), file);
    EXPECT_EQ(file->getMovementLines().size(), 1u);
    EXPECT_EQ(catalogue.getScript("../filetest_hop"), nullptr);
}

// A file that cannot be found counts as an empty one: constructing it succeeds, and the message
// comes with the build, which is why the log size is taken between the two.
TEST_F(ScriptFiles, AMissingFileBuildsAScriptWithoutActionsAndSaysSo)
{
    setRootDirectory("file:" + folder.path().string());
    const ScriptFile file("filetest_absent");
    EXPECT_TRUE(file.getParameters().empty());
    EXPECT_TRUE(file.getMovementLines().empty());
    const size_t logStart = logText().size();
    std::unique_ptr<Script> script = file.buildScript({{"speed", 1.0f}});
    EXPECT_EQ(script->getCurrentAction(), nullptr);
    EXPECT_NE(logText().substr(logStart).find("filetest_absent has no actions"), std::string::npos);
}

struct ShippedCase
{
    const char* name;
    std::vector<int32_t> kinds;
    // Parameters the file must set, with their values.
    Parameters parameters;
};

TEST_F(ScriptFiles, TheShippedScriptsHaveTheStepsAndParametersTheirObjectsRead)
{
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    const ShippedCase cases[] = {
        {"default", {ScriptAction::kWait}, {{"chaserangeleft", 0.0f}, {"chaserangeright", 0.0f}}},
        {"bouncer",
         {ScriptAction::kWait, ScriptAction::kJump, ScriptAction::kWait, ScriptAction::kJump},
         {{"chaserangeleft", 8.0f}, {"chaserangeright", 8.0f}, {"jumpheight", 4.0f}, {"maxspeed", 6.0f}}},
        {"walker",
         {ScriptAction::kMove, ScriptAction::kWait, ScriptAction::kMove, ScriptAction::kWait},
         {{"chaserangeleft", 6.0f}, {"chaserangeright", 6.0f}, {"maxspeed", 4.0f}}},
        {"crow",
         {ScriptAction::kMove, ScriptAction::kWait, ScriptAction::kMove, ScriptAction::kWait},
         {{"maxspeed", 6.0f}, {"chasespeed", 10.0f}, {"recoverspeed", 4.0f}, {"attackspeed", 16.0f}}},
        {"levelman",
         {ScriptAction::kRecenter, ScriptAction::kWait, ScriptAction::kJump, ScriptAction::kWait},
         {{"maxspeed", 5.0f}, {"jumpheight", 2.0f}, {"max_up_angle", 0.3f}}},
    };
    for (const ShippedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Script> script = ScriptFile(c.name).buildScript({});
        std::vector<int32_t> kinds;
        for (size_t i = 0; i < script->getActionCount(); ++i) {
            kinds.push_back(script->getCurrentAction()->getKind());
            script->advance();
        }
        EXPECT_EQ(kinds, c.kinds);
        for (const auto& [key, value] : c.parameters) {
            // Asks the map first: getParameter would add a missing name and read 0, which would
            // pass for the chase ranges of 0 the default script must set. The check also ends the
            // test before at() can throw on a missing key.
            ASSERT_EQ(script->getParameters().count(key), 1u) << key;
            EXPECT_FLOAT_EQ(script->getParameters().at(key), value) << key;
        }
    }
}

TEST_F(ScriptFiles, TheShippedScriptsMoveThereAndBack)
{
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    std::unique_ptr<Script> walker = ScriptFile("walker").buildScript({});
    EXPECT_EQ(describe(*walker), (std::vector<std::string>{"move -5 4", "wait 1", "move 5 4", "wait 1"}));
    std::unique_ptr<Script> bouncer = ScriptFile("bouncer").buildScript({{"jumpheight", 6.0f}});
    EXPECT_EQ(describe(*bouncer),
              (std::vector<std::string>{"wait 0.8", "jump 2 3", "wait 0.8", "jump -2 3"}));
}

} // namespace
