/*
 * Checks the application skeleton from start-up to exit, without a real display, input device or
 * clock. In the tests, building a MemoryWindow from an application's display and start-up info
 * runs initialisation, runLoop drives frames, and close runs the exit hooks; the
 * RecordingApplication notes the hooks called, and the tests compare that list. Input, time source
 * and render back-end are process-wide settings, so the fixture or the test installs them before
 * the window is built and the fixture removes them afterwards. The later tests add a logging
 * render back-end and small animated characters, to follow the scratch memory that animation
 * networks share.
 */
#include "ApplicationTestSupport.h"

#include "framework/FWApplication.h"
#include "framework/FWInputDevice.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWTimer.h"
#include "framework/PRenderBackEnd.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationSet.h"
#include "animation/PSimpleAnimation.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PRuviv.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"
#include "render/PDataBlock.h"
#include "support/PrintCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using FrameworkTest::MemoryWindow;
using FrameworkTest::RecordingApplication;

class PApplicationTest : public testing::Test
{
protected:
    // The input back-end and fake clock must be in place before a test body builds its window,
    // because the window's constructor already runs start-up.
    void SetUp() override
    {
        Ruviv::setInputBackEnd(&input);
        FrameworkTest::useFakeClock();
    }
    void TearDown() override
    {
        // The library was given the address of the fixture's own member, and in some tests that of
        // a back-end local to the test body. Clearing these pointers keeps them from reaching the
        // next test, which gets a new fixture object.
        Ruviv::setInputBackEnd(nullptr);
        Ruviv::setTimeSource(nullptr, 0);
        Ruviv::setRenderBackEnd(nullptr);
    }
    // One loop turn with the clock advanced first.
    static void turn(MemoryWindow& window, int64_t ticks)
    {
        // One tick is a millisecond: a step of 500 ticks is expected below as a frame time of 0.5.
        // The clock is set before the loop runs so that the frame sees the new time.
        FrameworkTest::setFakeTicks(ticks);
        window.runLoop(1);
    }
    Platform::HeadlessInputBackEnd input;
};

TEST_F(PApplicationTest, HooksRunInOrderAndTheFirstFrameResizesTwice)
{
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    EXPECT_TRUE(window.isInitialised());
    EXPECT_TRUE(Ruviv::isInitialised());
    EXPECT_NE(Ruviv::getProcessBuffer(), nullptr);
    EXPECT_EQ(application.joined(), "InitApplication InitScene");
    // Drops the two start-up hooks, so the next comparison holds the frame hooks alone.
    application.calls.clear();
    turn(window, 100);
    turn(window, 200);
    // The first turn yields Resize HandleInput Animate Resize Render and the second only
    // HandleInput Animate Render. Both turns end in a swap, hence the two swaps expected below.
    EXPECT_EQ(application.joined(), "Resize HandleInput Animate Resize Render HandleInput Animate Render");
    EXPECT_TRUE(window.cleared);
    EXPECT_EQ(window.swaps, 2);
    application.calls.clear();
    window.close();
    EXPECT_TRUE(application.shutdownCalled);
    EXPECT_EQ(application.joined(), "ExitScene ExitApplication");
    EXPECT_FALSE(Ruviv::isInitialised());
    EXPECT_EQ(Ruviv::getProcessBuffer(), nullptr);
}

// When InitApplication returns false, InitScene is skipped but both exit hooks still run, and they
// do so inside the window's constructor, before any loop turn. The loop then returns 1 out of the
// ten turns asked for, having destroyed the native window without a swap or a shutdown call.
TEST_F(PApplicationTest, AFailedInitRunsExitButNotShutdown)
{
    TestSupport::PrintCapture capture;
    RecordingApplication application;
    application.initApplicationResult = false;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    EXPECT_FALSE(window.isInitialised());
    EXPECT_EQ(application.joined(), "InitApplication ExitScene ExitApplication");
    EXPECT_NE(capture.text().find("PApplication::Init: App failed during InitApplication with error:"),
              std::string::npos);
    EXPECT_EQ(window.runLoop(10), 1);
    EXPECT_TRUE(window.nativeDestroyed);
    EXPECT_FALSE(application.shutdownCalled);
    EXPECT_EQ(window.swaps, 0);
}

TEST_F(PApplicationTest, TheQKeyEndsTheApplicationAtTheNextLoopTurn)
{
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    // Keys are numbered from A as 0, so Q is 16. The key goes down after start-up; one frame is
    // still swapped before the application ends, and the loop stops at 3 instead of running its
    // ten turns.
    input.setKey(16, true);
    EXPECT_EQ(window.runLoop(10), 3);
    EXPECT_TRUE(application.isQuitRequested());
    EXPECT_TRUE(application.shutdownCalled);
    EXPECT_EQ(window.swaps, 1);
}

// A false result from Animate cuts the frame short: the second Resize and the Render of a normal
// first frame are absent from the list. Unlike a failed start-up, the exit hooks run here from
// within the loop.
TEST_F(PApplicationTest, AFailingHookPrintsItsMessageAndQuits)
{
    TestSupport::PrintCapture capture;
    RecordingApplication application;
    application.animateResult = false;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    application.calls.clear();
    EXPECT_EQ(window.runLoop(10), 3);
    EXPECT_NE(capture.text().find("PApplication::Frame: App failed during Animate with error:"),
              std::string::npos);
    EXPECT_EQ(application.joined(), "Resize HandleInput Animate ExitScene ExitApplication");
}

TEST_F(PApplicationTest, FramesPerSecondIsMeasuredOnceMoreThanTwoSecondsPassed)
{
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    // Four frames of 500 ticks end at exactly 2.0 seconds, which is not yet more than two, so the
    // rate stays 0 and invalid throughout this loop.
    for (int frame = 1; frame <= 4; ++frame) {
        turn(window, 500 * frame);
        EXPECT_NEAR(application.lastAnimateFrameTime, 0.5, 1e-9);
        EXPECT_EQ(application.getFramesPerSecond(), 0.0f);
        EXPECT_FALSE(application.isFramesPerSecondValid());
    }
    // The fifth frame brings the total to 2.5 seconds and passes the limit: 5 frames / 2.5 seconds
    // = 2.0 frames per second.
    turn(window, 2500);
    EXPECT_TRUE(application.isFramesPerSecondValid());
    EXPECT_FLOAT_EQ(application.getFramesPerSecond(), 2.0f);
    EXPECT_NEAR(application.getElapsedTime(), 2.5, 1e-9);
    window.close();
}

TEST_F(PApplicationTest, TheClockStartsAtTheEndOfInitialisation)
{
    // The clock stands at 7000 before the window exists. The turn at 7250 must therefore report
    // 0.25 seconds for both frame and elapsed time, not 7.25, which shows that time before the end
    // of start-up is left out.
    FrameworkTest::setFakeTicks(7000);
    Ruviv::timerInit();
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    turn(window, 7250);
    EXPECT_NEAR(application.getFrameTime(), 0.25, 1e-9);
    EXPECT_NEAR(application.getElapsedTime(), 0.25, 1e-9);
    window.close();
}

TEST_F(PApplicationTest, AScriptWordIsTakenOffTheArgumentsEvenWhenItsFileIsMissing)
{
    RecordingApplication application;
    // The word starting with @ is removed from the arguments although the file it names cannot be
    // opened, and start-up carries on to a normal first frame. The words are writable arrays
    // because argv takes char pointers, not string literals.
    char script[] = "@/nonexistent/script.txt";
    char one[] = "one";
    char two[] = "two";
    char* argv[] = {script, one, two};
    MemoryWindow window(3, argv, application.getDisplayInfo(), application.getStartupInfo());
    EXPECT_EQ(application.arguments, (std::vector<std::string>{"one", "two"}));
    application.calls.clear();
    turn(window, 10);
    EXPECT_EQ(application.joined(), "Resize HandleInput Animate Resize Render");
    window.close();
}

TEST_F(PApplicationTest, KeysLatchOncePerPressAndCanBeConsumed)
{
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    // Key 0 answers to both 'a' and 'A'. Consuming it clears the latch, so a second consume in the
    // same frame fails.
    input.setKey(0, true);
    turn(window, 10);
    EXPECT_TRUE(application.isKeyDown('a'));
    EXPECT_TRUE(application.isKeyDown('A'));
    EXPECT_FALSE(application.isKeyDown('A', 3));
    EXPECT_FALSE(application.isKeyDown(300));
    EXPECT_TRUE(application.consumeKey('A'));
    EXPECT_FALSE(application.consumeKey('A'));
    // The key is still held here, but the latch was consumed and holding does not set it again.
    turn(window, 20);
    EXPECT_FALSE(application.isKeyDown('A'));
    input.setKey(0, false);
    // The release needs a turn of its own. Without it, the press that follows would look like the
    // same unbroken hold and would not latch.
    turn(window, 30);
    input.setKey(0, true);
    turn(window, 40);
    EXPECT_TRUE(application.isKeyDown('A'));
    window.close();
}

TEST_F(PApplicationTest, APadPluggedInAndPulledOutDuringARunComesAndGoes)
{
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    EXPECT_EQ(application.GetPadAxis(0, 0), 0.0f);
    uint32_t id = input.addPad();
    // The raw value -32767 on axis 1 is expected back as -1.0, and the device's button 5 is read
    // through the application as button 15.
    input.setPadAxis(id, 1, -32767);
    input.setPadButton(id, 5, true);
    // Two turns pass after each plug or unplug before the result is checked, so the test does not
    // demand that a single turn is enough.
    turn(window, 10);
    turn(window, 20);
    ASSERT_NE(application.pads[0], nullptr);
    EXPECT_FLOAT_EQ(application.GetPadAxis(1, 0), -1.0f);
    EXPECT_TRUE(application.IsPadButtonDown(15, 0));
    EXPECT_TRUE(application.inputActivity);
    EXPECT_EQ(application.GetPadSensor(0, 0), 511);
    // The button's value stays 0 although the same button counts as down, so the two queries
    // cannot stand in for each other.
    EXPECT_EQ(application.GetPadButtonValue(15, 0), 0);
    input.removePad(id);
    turn(window, 30);
    turn(window, 40);
    EXPECT_EQ(application.pads[0], nullptr);
    // With the pad gone, its last axis and button states must not linger: the axis goes from -1.0
    // back to 0 and the button reads as up.
    EXPECT_EQ(application.GetPadAxis(1, 0), 0.0f);
    EXPECT_FALSE(application.IsPadButtonDown(15, 0));
    input.addPad();
    turn(window, 50);
    turn(window, 60);
    EXPECT_NE(application.pads[0], nullptr);
    window.close();
}

TEST_F(PApplicationTest, PadQueriesOutsideTheirRangesAnswerZero)
{
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    // A pad is plugged in so that the zeros below come from the out-of-range numbers and not from
    // an empty slot. Both ends are tried: axis -1 and 4, button 9 and 26, pad -1 and 9.
    input.addPad();
    turn(window, 10);
    turn(window, 20);
    EXPECT_EQ(application.GetPadAxis(2, 9), 0.0f);
    EXPECT_EQ(application.GetPadAxis(-1, 0), 0.0f);
    EXPECT_EQ(application.GetPadAxis(4, 0), 0.0f);
    EXPECT_EQ(application.GetPadSensor(4, 0), 0);
    EXPECT_EQ(application.GetPadButtonValue(9, 0), 0);
    EXPECT_EQ(application.GetPadButtonValue(26, 0), 0);
    EXPECT_FALSE(application.IsPadButtonDown(26, 0));
    EXPECT_FALSE(application.IsPadButtonDown(10, -1));
    window.close();
}

TEST_F(PApplicationTest, AMouseStandingAtZeroKeepsThePreviousDelta)
{
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    input.setMousePosition(10, 5, true);
    turn(window, 10);
    EXPECT_EQ(application.mouseX, 10);
    // The delta is the previous position minus the current one, so moving from 0 to 10 gives -10.
    EXPECT_EQ(application.mouseDeltaX, -10);
    input.setMousePosition(0, 5, true);
    turn(window, 20);
    EXPECT_EQ(application.mouseX, 0);
    // The move from 10 back to 0 would give +10 by that rule, but a position of 0 leaves the delta
    // untouched, so it is still -10.
    EXPECT_EQ(application.mouseDeltaX, -10);
    input.setMouseButton(0, true);
    turn(window, 30);
    turn(window, 40);
    EXPECT_TRUE(application.mouseLeftLatched);
    window.close();
}

// A render back-end that records what the skeleton asks of it.
struct BackEndLog
{
    // Calls in the order they arrive, some with their arguments written into the text. The two
    // results beside it are what the back-end answers, and a test may change them midway.
    std::vector<std::string> calls;
    Ruviv::PResult initialiseResult = Ruviv::PE_RESULT_NO_ERROR;
    Ruviv::PResult infoResult = Ruviv::PE_RESULT_NO_ERROR;
};
// The back-end's callbacks capture nothing and reach the log through this shared object, so a test
// that uses it has to reset it first.
BackEndLog backEndLog;
// Only its address matters: it serves as a non-null handle to compare against, and the callbacks
// do not look behind it.
int fakeInterface = 0;

// The result is returned by value while setRenderBackEnd takes an address, so the caller keeps the
// back-end in a local declared before the window, which makes it outlive the window.
Ruviv::PRenderBackEnd makeRecordingBackEnd()
{
    Ruviv::PRenderBackEnd backEnd;
    backEnd.create = [] {
        backEndLog.calls.push_back("create");
        return reinterpret_cast<Ruviv::PRenderInterface*>(&fakeInterface);
    };
    backEnd.initialise = [](Ruviv::PRenderInterface*, const Ruviv::PPlatformInfo& platform) {
        backEndLog.calls.push_back(platform.nativeWindow != nullptr ? "initialise(window)" : "initialise");
        return backEndLog.initialiseResult;
    };
    backEnd.destroy = [](Ruviv::PRenderInterface*) { backEndLog.calls.push_back("destroy"); };
    backEnd.beginScene = [](Ruviv::PRenderInterface*, uint32_t flags) {
        backEndLog.calls.push_back("beginScene(" + std::to_string(flags) + ")");
    };
    backEnd.endScene = [](Ruviv::PRenderInterface*) { backEndLog.calls.push_back("endScene"); };
    backEnd.setViewport = [](Ruviv::PRenderInterface*, int x, int y, uint32_t width, uint32_t height) {
        backEndLog.calls.push_back("setViewport(" + std::to_string(x) + "," + std::to_string(y) + "," +
                                   std::to_string(width) + "," + std::to_string(height) + ")");
    };
    // The three sizes are left as the caller passed them; only the result is under the test's
    // control. Neither this callback nor readFrameBuffer writes to the log, so a screenshot does
    // not disturb the expected call list.
    backEnd.getFrameBufferInfo = [](Ruviv::PRenderInterface*, uint32_t&, uint32_t&, uint32_t&) {
        return backEndLog.infoResult;
    };
    backEnd.readFrameBuffer = [](Ruviv::PRenderInterface*, void*) { return Ruviv::PE_RESULT_NO_ERROR; };
    return backEnd;
}

TEST_F(PApplicationTest, AnInstalledRenderBackEndIsStartedDrivenAndDeleted)
{
    backEndLog = BackEndLog();
    Ruviv::PRenderBackEnd backEnd = makeRecordingBackEnd();
    Ruviv::setRenderBackEnd(&backEnd);
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    EXPECT_EQ(application.getRenderInterface(), reinterpret_cast<Ruviv::PRenderInterface*>(&fakeInterface));
    turn(window, 10);
    // With a render interface present the window does not do its own clearing; the frame goes
    // through beginScene and endScene instead.
    EXPECT_FALSE(window.cleared);
    // Set only after the frame has run, so that it affects the screenshot alone. The back-end's
    // out-of-range answer comes back as an unknown error, and no file may be left behind.
    backEndLog.infoResult = Ruviv::PE_RESULT_OUT_OF_RANGE;
    TestSupport::TempDir folder;
    EXPECT_EQ(application.saveScreenshot(folder.file("shot.bmp").c_str()), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_FALSE(std::filesystem::exists(folder.file("shot.bmp")));
    window.close();
    // The two equal setViewport entries match the two Resize calls of a first frame.
    EXPECT_EQ(backEndLog.calls, (std::vector<std::string>{
                                    "create", "initialise(window)", "setViewport(0,0,1280,720)",
                                    "setViewport(0,0,1280,720)", "beginScene(3)", "endScene", "destroy"}));
}

// An interface that was created but failed to initialise is still destroyed, and the application's
// pointer to it is null afterwards. InitApplication has already run by then, so the exit hooks
// follow it, while InitScene is not reached.
TEST_F(PApplicationTest, ARenderInterfaceThatCannotBeInitialisedFailsStartUp)
{
    backEndLog = BackEndLog();
    backEndLog.initialiseResult = Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE;
    Ruviv::PRenderBackEnd backEnd = makeRecordingBackEnd();
    Ruviv::setRenderBackEnd(&backEnd);
    TestSupport::PrintCapture capture;
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    EXPECT_FALSE(window.isInitialised());
    EXPECT_EQ(application.getRenderInterface(), nullptr);
    EXPECT_NE(capture.text().find("the render interface cannot be initialised"), std::string::npos);
    EXPECT_EQ(backEndLog.calls, (std::vector<std::string>{"create", "initialise(window)", "destroy"}));
    EXPECT_EQ(application.joined(), "InitApplication ExitScene ExitApplication");
    EXPECT_EQ(window.runLoop(10), 1);
}

TEST_F(PApplicationTest, ABackEndWithoutARenderInterfaceIsANormalStart)
{
    Ruviv::PRenderBackEnd backEnd;
    // A null interface is not a failure: start-up succeeds and the window clears itself, as it
    // does with no back-end installed. No other callback is set here.
    backEnd.create = [] { return static_cast<Ruviv::PRenderInterface*>(nullptr); };
    Ruviv::setRenderBackEnd(&backEnd);
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    EXPECT_TRUE(window.isInitialised());
    turn(window, 10);
    EXPECT_TRUE(window.cleared);
    window.close();
}

// Builds in the database a character of jointCount joints (at most three) under names that start
// with the prefix, playing a clip over all its joints through a network of its own.
bool buildCharacter(Ruviv::PDatabase* database, const std::string& prefix, uint32_t jointCount)
{
    // These bare letters serve twice, as the channel's name in the clip and as the node's
    // nickname, so both sides carry the same name. The database names take the prefix, which keeps
    // two characters in one database apart.
    const char* joints[] = {"a", "b", "c"};
    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PAnimation* clip = nullptr;
    Ruviv::PRootNode* root = nullptr;
    bool ok = database->createObject((prefix + "set").c_str(), set) == Ruviv::PE_RESULT_NO_ERROR &&
              database->createObject((prefix + "clip").c_str(), clip) == Ruviv::PE_RESULT_NO_ERROR &&
              database->createObject((prefix + "root").c_str(), root) == Ruviv::PE_RESULT_NO_ERROR;
    for (uint32_t j = 0; ok && j < jointCount; ++j) {
        const std::string name = prefix + joints[j];
        Ruviv::PAnimationChannel* channel = nullptr;
        Ruviv::PAnimationChannelDataBlock* times = nullptr;
        Ruviv::PAnimationChannelDataBlock* values = nullptr;
        Ruviv::PNode* node = nullptr;
        // The key counts must be set before getKeys is written to below: one time key takes one
        // float, one rotation key takes four. The chain stops at the first failure, so no pointer
        // left null is used later.
        ok = database->createObject((name + "channel").c_str(), channel) == Ruviv::PE_RESULT_NO_ERROR &&
             database->createObject((name + "times").c_str(), times) == Ruviv::PE_RESULT_NO_ERROR &&
             database->createObject((name + "values").c_str(), values) == Ruviv::PE_RESULT_NO_ERROR &&
             database->createObject(name.c_str(), node) == Ruviv::PE_RESULT_NO_ERROR &&
             times->setKeyCount(Ruviv::PAnimationChannelType::find("Time"), 1) == Ruviv::PE_RESULT_NO_ERROR &&
             values->setKeyCount(Ruviv::PAnimationChannelType::find("Rotation"), 1) == Ruviv::PE_RESULT_NO_ERROR;
        if (ok) {
            const float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            times->getKeys()[0] = 0.0f;
            std::copy(rotation, rotation + 4, values->getKeys());
        }
        ok = ok && channel->setTimeBlock(times) == Ruviv::PE_RESULT_NO_ERROR &&
             channel->setValueBlock(values) == Ruviv::PE_RESULT_NO_ERROR &&
             clip->addChannel(channel, joints[j]) == Ruviv::PE_RESULT_NO_ERROR &&
             node->setNickname(joints[j]) == Ruviv::PE_RESULT_NO_ERROR &&
             root->addChild(node) == Ruviv::PE_RESULT_NO_ERROR;
    }
    // The clip joins the set only once it has all its channels, and the targets are rebuilt before
    // the network that plays the clip is created.
    return ok && set->addAnimation(clip) == Ruviv::PE_RESULT_NO_ERROR &&
           set->rebuildTargets() == Ruviv::PE_RESULT_NO_ERROR &&
           Ruviv::Extra::createSimpleAnimation(database, set, clip, root) == Ruviv::PE_RESULT_NO_ERROR;
}

// InitScene builds two characters, of three joints and of one, each playing a clip over all its
// joints, so their networks need different scratch.
class AnimatedApplication final : public RecordingApplication
{
public:
    // The choice is made in the constructor because the window's constructor already runs Init,
    // which reads it.
    explicit AnimatedApplication(bool sizeScratch) { sizeAnimationScratch = sizeScratch; }

    // Fails start-up if the database or either character cannot be made. The scratch needs are
    // noted here, so that the test can compare them with what Init sets up.
    bool InitScene() override
    {
        RecordingApplication::InitScene();
        uint32_t id = 0;
        if (Ruviv::PDatabase::createDatabase("animated", nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
            return false;
        }
        Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
        const bool ok = buildCharacter(database, "c0", 3) && buildCharacter(database, "c1", 1);
        for (Ruviv::PDatabaseListableIterator<Ruviv::PAnimationNetworkInstance> it(database); it.isValid();
             it.next()) {
            needs.push_back(it.getCurrent()->getScratchNeed());
        }
        setSceneDatabase(id);
        return ok;
    }

    std::vector<uint32_t> needs;
};

TEST_F(PApplicationTest, InitSizesTheAnimationScratchForTheLargestNetworkAndExitTakesItBack)
{
    for (bool sizeScratch : {true, false}) {
        SCOPED_TRACE(sizeScratch);
        AnimatedApplication application(sizeScratch);
        MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
        ASSERT_TRUE(window.isInitialised());
        ASSERT_EQ(application.needs.size(), 2u);
        // The needs are in the iterator's order, not necessarily the order of building, so the
        // test takes the larger of the two instead of picking one by index.
        const uint32_t largest = std::max(application.needs[0], application.needs[1]);
        EXPECT_GT(largest, 0u);
        if (sizeScratch) {
            // If both needs were equal, the checks below could not tell a scratch sized for the
            // largest network from one sized for whichever came last.
            EXPECT_NE(application.needs[0], application.needs[1]);
            EXPECT_EQ(Ruviv::PAnimationNetworkInstance::findLargestScratchNeed(), largest);
            EXPECT_EQ(Ruviv::PAnimationNetworkInstance::getScratchUnits(), largest);
            EXPECT_NE(Ruviv::PAnimationNetworkInstance::getScratchBase(), nullptr);
        } else {
            EXPECT_EQ(Ruviv::PAnimationNetworkInstance::getScratchUnits(), 0u);
            EXPECT_EQ(Ruviv::PAnimationNetworkInstance::getScratchBase(), nullptr);
        }
        turn(window, 10);
        window.close();
        // Holds in both passes: a scratch that was sized is given back on close, and one that was
        // not sized stays empty.
        EXPECT_EQ(Ruviv::PAnimationNetworkInstance::getScratchUnits(), 0u);
        EXPECT_EQ(Ruviv::PAnimationNetworkInstance::getScratchBase(), nullptr);
    }
}

// The frame's render-buffer step while characters come and go after Init: each character added
// (its maker marks the buffers dirty, as the game's do) has the scratch grown for it on the next
// step, which clears the flag; a character removed leaves the scratch as large as it was, so every
// network still there evaluates; a step without the flag changes nothing. A network that finds the
// scratch too small says so once.
TEST_F(PApplicationTest, TheRenderBufferStepGrowsTheAnimationScratchForCharactersAddedInPlay)
{
    RecordingApplication application;
    MemoryWindow window(0, nullptr, application.getDisplayInfo(), application.getStartupInfo());
    ASSERT_TRUE(window.isInitialised());
    ASSERT_EQ(Ruviv::PAnimationNetworkInstance::getScratchUnits(), 0u);
    // Database ids in the order added. The table's removal step takes the last one off.
    std::vector<uint32_t> characters;
    // One network per database: what each needs, filled in as it is made.
    std::vector<uint32_t> needs;
    // Takes the first network found in the database, or 0 if there is none; one is enough because
    // each database here holds a single character.
    const auto need = [](uint32_t id) {
        Ruviv::PDatabaseListableIterator<Ruviv::PAnimationNetworkInstance> it(Ruviv::PDatabaseRegistry::getDatabase(id));
        return it.isValid() ? it.getCurrent()->getScratchNeed() : 0u;
    };
    // Returns how many evaluations this pass added to a counter that runs on across passes. A
    // network that is refused for lack of scratch adds nothing, so a full success equals the
    // number of characters.
    const auto evaluateAll = [&characters] {
        const uint64_t before = Ruviv::PAnimationNetworkInstance::getEvaluationCount();
        for (uint32_t id : characters) {
            Ruviv::updateAnimationNetworks(Ruviv::PDatabaseRegistry::getDatabase(id));
        }
        return Ruviv::PAnimationNetworkInstance::getEvaluationCount() - before;
    };

    // Before any step, the new character's network is too small for the scratch Init left (none).
    {
        uint32_t id = 0;
        ASSERT_EQ(Ruviv::PDatabase::createDatabase("small", nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_TRUE(buildCharacter(Ruviv::PDatabaseRegistry::getDatabase(id), "small", 1));
        // This mark is not used up here: the first row of the table below adds no character and
        // expects to find the flag still set.
        Ruviv::FWApplication::markRenderBuffersDirty();
        characters.push_back(id);
        TestSupport::PrintCapture capture;
        EXPECT_EQ(evaluateAll(), 0u);
        // The second pass repeats the refusal, so that the check on the printed text can show the
        // message is not repeated with it.
        EXPECT_EQ(evaluateAll(), 0u);
        const std::string printed = capture.text();
        EXPECT_NE(printed.find("needs a scratch of " + std::to_string(need(id)) + " slots, the shared scratch holds 0"),
                  std::string::npos)
            << printed;
        // The inner search finds the first message and the outer one starts a character after it,
        // so a hit would mean a second message.
        EXPECT_EQ(printed.find("needs a scratch", printed.find("needs a scratch") + 1), std::string::npos)
            << "said once: " << printed;
    }

    // Rows build on each other and must stay in this order. The scratch goes to needs[0], then to
    // needs[1] for the three joints, and keeps that size through the idle row, the removal and the
    // last small character. A joints value of 0xFFFFFFFF neither adds nor removes.
    const struct
    {
        const char* step;
        // A character of that many joints added, or (0) the last one added removed.
        uint32_t joints;
        // What the flag must read before the step runs; it is an expectation, not something the
        // loop sets.
        bool dirty;
        // The scratch after the step: the need of that character (by order added), as large as before (-1).
        int sizedFor;
    } steps[] = {
        {"the first character, then the step", 0xFFFFFFFFu, true, 0},
        {"a larger one", 3, true, 1},
        {"a step with nothing new", 0xFFFFFFFFu, false, -1},
        {"the larger one removed", 0, false, -1},
        {"a small one again", 1, true, -1},
    };
    uint32_t units = 0;
    // Counts up and is not lowered by a removal, so a new database does not reuse the name of an
    // earlier one.
    uint32_t made = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        if (step.joints == 0) {
            ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(characters.back()), Ruviv::PE_RESULT_NO_ERROR);
            characters.pop_back();
        } else if (step.joints != 0xFFFFFFFFu) {
            uint32_t id = 0;
            const std::string name = "character" + std::to_string(made++);
            ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
            ASSERT_TRUE(buildCharacter(Ruviv::PDatabaseRegistry::getDatabase(id), name, step.joints));
            Ruviv::FWApplication::markRenderBuffersDirty();
            characters.push_back(id);
        }
        // Grows only when there are more characters than before. After the removal, the small
        // character added last brings the count back to 2, which needs already has, so needs[1]
        // still belongs to the larger, removed one.
        if (needs.size() < characters.size()) {
            needs.push_back(need(characters.back()));
        }
        EXPECT_EQ(application.areRenderBuffersDirty(), step.dirty);
        EXPECT_TRUE(application.updateRenderBuffers());
        EXPECT_FALSE(application.areRenderBuffersDirty());
        // Rows with -1 compare against the size measured at the end of the previous row.
        const uint32_t expected = step.sizedFor >= 0 ? needs[size_t(step.sizedFor)] : units;
        EXPECT_EQ(Ruviv::PAnimationNetworkInstance::getScratchUnits(), expected);
        units = Ruviv::PAnimationNetworkInstance::getScratchUnits();
        // Shows that the scratch is large enough for the characters now present, not just that its
        // size is the expected number.
        EXPECT_EQ(evaluateAll(), characters.size());
    }
    // Confirms that the three-joint character needs more than the one-joint one; otherwise the
    // second row would not have shown any growth.
    EXPECT_GT(needs[1], needs[0]);

    // The test made these databases itself and did not hand them to the application, so it removes
    // them while the library is still running, before close ends it.
    for (uint32_t id : characters) {
        EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(id), Ruviv::PE_RESULT_NO_ERROR);
    }
    window.close();
    EXPECT_EQ(Ruviv::PAnimationNetworkInstance::getScratchBase(), nullptr);
}

} // namespace
