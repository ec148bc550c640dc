/*
 * Checks, without drawing, a blender that cross-fades three clip players, the controller that
 * picks clips, rates and transitions from an XML description, and the cutting of clips from staged
 * models. The fixture builds a small network on clips of known length, so results can be compared
 * with numbers worked out by hand. Time arrives by two routes: fades follow the global animation
 * time, moved by evaluate(), while play positions follow the dt given to advance() or update(). A
 * fade reaches the weights when the network is evaluated, so tests evaluate before reading them.
 * Root directory and global time are process-wide state.
 */
#include "Presentation/AnimationController.h"
#include "Presentation/AnimationData.h"
#include "Presentation/PAnimationTransitionController.h"

#include "Foundation/DatabaseHolds.h"
#include "Foundation/NodeClones.h"
#include "Foundation/RootDirectory.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationController.h"
#include "animation/PAnimationSet.h"
#include "animation/PTimeController.h"
#include "animation/PTimeIntervalController.h"
#include "animation/PTimeScaleOffsetController.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PLinkResolutionWait.h"
#include "scene/PNode.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// At 20 frames per second: Idle 1 s looping, JumpUp 1 s once, Walking 2 s at speed 2 and 1 s at speed 4
// from 3 on. The clip list is Idle, JumpUp, Walking 1, Walking 2.
const char kDescription[] =
    "<Animations><FPS>20</FPS>"
    "<Animation><Name>Walking</Name>"
    "<Cycle><Start>40</Start><End>80</End><Speed>2</Speed></Cycle>"
    "<Cycle><Start>80</Start><End>100</End><Speed>4</Speed><Threshold>3</Threshold></Cycle></Animation>"
    "<Animation><Name>Idle</Name><Cycle><Start>0</Start><End>20</End>"
    "<Sound><Frame>0</Frame><Name>breathe</Name></Sound><Sound><Frame>10</Frame><Name>step</Name></Sound>"
    "<Vibration><Frame>19</Frame><FadeInDuration>1</FadeInDuration><FadeOutDuration>3</FadeOutDuration>"
    "<FullVibrateDuration>2</FullVibrateDuration><SMIntensity>4</SMIntensity><LMIntensity>5</LMIntensity>"
    "</Vibration><CameraShake><Frame>20</Frame><Name>thud</Name><Strength>6</Strength><Duration>7</Duration>"
    "<DeteriorationRate>0.5</DeteriorationRate></CameraShake></Cycle></Animation>"
    "<Animation><Name>JumpUp</Name><Cycle><Start>20</Start><End>40</End><Loops>false</Loops>"
    "<Sound><Frame>21</Frame><Name>hop</Name></Sound></Cycle></Animation>"
    "</Animations>";

// Clip lengths in seconds, in clip-list order.
const float kClipLengths[] = {1.0f, 1.0f, 2.0f, 1.0f};

// Turns every callback into one line of text, so a test can compare kind, arguments and order of
// the calls in a single vector comparison.
class RecordingListener final : public IAnimationCallback
{
public:
    void onAnimationSound(std::string name) override { calls.push_back("sound " + name); }
    void onAnimationVibration(float fadeIn, float full, float fadeOut, float smallMotor, float largeMotor) override
    {
        // The numbers are cut to whole digits and joined without separators, so this suits
        // one-digit values. The description's fade-in 1, full 2, fade-out 3 and motors 4 and 5
        // give "vibration 12345", which also shows a swapped argument.
        calls.push_back("vibration " + std::to_string(int(fadeIn)) + std::to_string(int(full)) +
                        std::to_string(int(fadeOut)) + std::to_string(int(smallMotor)) +
                        std::to_string(int(largeMotor)));
    }
    void onAnimationCameraShake(std::string name, float strength, float duration, float rate) override
    {
        // Strength 6 and duration 7 become "67". The rate keeps its first three characters: 0.5
        // prints as "0.500000" and is stored as "0.5".
        calls.push_back("shake " + name + " " + std::to_string(int(strength)) + std::to_string(int(duration)) +
                        " " + std::to_string(rate).substr(0, 3));
    }
    // Swapping leaves the record empty, so each check sees just the calls made since the previous
    // take().
    std::vector<std::string> take()
    {
        std::vector<std::string> result;
        result.swap(calls);
        return result;
    }

private:
    std::vector<std::string> calls;
};

// A character's database holding the cloned set "animation hero" with one clip per section, a model
// root, the description "hero" and a controller built on the clips, as the catalogue makes later
// controllers of a description.
class CharacterNetwork : public testing::Test
{
protected:
    // The order matters: the root directory is set and the description written before
    // AnimationData looks up "hero" by name, and the clips exist before the controller receives
    // them. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        previousRoot = getRootDirectory();
        setRootDirectory("file:" + folder.path().string());
        std::filesystem::create_directories(folder.path() / "content" / "animations");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the description is read.
        std::ofstream(folder.path() / "content" / "animations" / "hero.xml", std::ios::binary) << kDescription;
        description = std::make_unique<AnimationData>("hero");

        // The counter gives each test in the process its own database name: character0, character1
        // and so on.
        static int counter = 0;
        const std::string name = "character" + std::to_string(counter++);
        databaseName = name;
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), ("file:" + folder.path().string()).c_str(),
                                                   databaseId),
                  Ruviv::PE_RESULT_NO_ERROR);
        database = Ruviv::PDatabaseRegistry::getDatabase(databaseId);
        database->setLoaded();
        Ruviv::PAnimationSet* set = nullptr;
        ASSERT_EQ(database->createObject("animation hero", set), Ruviv::PE_RESULT_NO_ERROR);
        // Clips are made in the description's clip-list order, because the controller uses a
        // section's clip index to pick from this vector. Index 2 must be the two-second first
        // Walking cycle.
        for (size_t i = 0; i < std::size(kClipLengths); ++i) {
            Ruviv::PAnimation* clip = nullptr;
            ASSERT_EQ(database->createObject(("clip" + std::to_string(i)).c_str(), clip), Ruviv::PE_RESULT_NO_ERROR);
            // The clips get no keys here, so their length has to be stated explicitly.
            ASSERT_EQ(clip->setExplicitTimeRange(0.0f, kClipLengths[i]), Ruviv::PE_RESULT_NO_ERROR);
            ASSERT_EQ(set->addAnimation(clip), Ruviv::PE_RESULT_NO_ERROR);
            clips.push_back(clip);
        }
        ASSERT_EQ(database->createObject("RootNode", root), Ruviv::PE_RESULT_NO_ERROR);
        controller = std::make_unique<AnimationController>(root, "hero", description.get(), clips);
        controller->setAnimationCallback(&listener);
        transition = controller->getTransition();
        ASSERT_NE(transition, nullptr);
        // A running network is evaluated every frame.
        evaluate();
    }

    // The controller goes first, while the database objects, description and listener it works
    // with still exist. The root directory is process-wide and is put back for the tests that
    // follow.
    void TearDown() override
    {
        controller.reset();
        // The id is 0 if SetUp failed before creating the database, or if saveAndReload has
        // released it already.
        if (databaseId != 0) {
            releaseDatabase(databaseId);
        }
        setRootDirectory(previousRoot);
    }

    // One evaluation of the network by the engine, after the global animation time moved by dt.
    void evaluate(float dt = 0.0f)
    {
        // With dt 0 the network is evaluated again at the same time, which is enough to let a
        // transition with no duration take effect.
        if (dt > 0.0f) {
            ASSERT_EQ(Ruviv::PTimeController::advanceGlobalTime(dt), Ruviv::PE_RESULT_NO_ERROR);
        }
        // The packet is not wanted, just the weight update that building it brings, so no buffer
        // is passed and the result is dropped.
        uint32_t size = 0;
        (void)transition->buildPacket(nullptr, size, nullptr);
    }

    std::vector<float> weights() const
    {
        // Weights are numbered without the time controller: weight 0 belongs to network input 1.
        return {transition->getWeight(0), transition->getWeight(1), transition->getWeight(2)};
    }

    // The window sets which stretch of time its player shows: a start time and a local range, the
    // clip's length. The input is counted as for the weights, hence the + 1 to step over the time
    // controller.
    Ruviv::PTimeIntervalController* window(uint32_t input) const
    {
        auto* player = static_cast<Ruviv::PAnimationController*>(transition->getInput(input + 1));
        return static_cast<Ruviv::PTimeIntervalController*>(player->getTimeController());
    }

    // The clock is the window's parent and feeds it time. The play position is the clock's offset
    // measured from the window's start time, wrapped to the local range.
    Ruviv::PTimeScaleOffsetController* clock(uint32_t input) const
    {
        return static_cast<Ruviv::PTimeScaleOffsetController*>(window(input)->getParent());
    }

    // The end of the stretch covered by the latest advance, in seconds from the start of the clip.
    float playPosition() const
    {
        float previous = 0.0f;
        float current = 0.0f;
        transition->getPlayWindow(previous, current);
        return current;
    }

    static float now() { return Ruviv::PTimeController::getGlobalTime(); }

    // Saves the character's database as text, drops it and loads the file (edited by the function)
    // again: the load's result and the new database's id.
    Ruviv::PResult saveAndReload(uint32_t& loadedId, const std::function<void(std::string&)>& edit)
    {
        // Saving comes first because the file is rebuilt from the live database. Afterwards the
        // controller, the transition, the clips and the root must no longer be used; a test that
        // needs a name has to fetch it beforehand.
        EXPECT_EQ(Ruviv::Extra::saveDatabaseToFile(databaseId, false), Ruviv::PE_RESULT_NO_ERROR);
        controller.reset();
        releaseDatabase(databaseId);
        // Tells TearDown that there is nothing left to release.
        databaseId = 0;
        const std::filesystem::path file = folder.path() / databaseName;
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        edit(text);
        // Written through a temporary, so the edited text is on disk before the load below opens
        // it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        loadedId = 0;
        // The result is taken before the wait for links, so the caller gets the load's own
        // verdict, with links already settled. The caller must release loadedId if it is not 0.
        const Ruviv::PResult result =
            Ruviv::PDatabaseRegistry::findDatabase(loadedId, ("file:" + file.string()).c_str(), nullptr, true);
        (void)Ruviv::Extra::waitForLinkResolution(nullptr, false, nullptr);
        return result;
    }

    TestSupport::TempDir folder;
    std::string previousRoot;
    // The controller is given a raw pointer to this, so it has to outlive the controller.
    std::unique_ptr<AnimationData> description;
    std::string databaseName;
    uint32_t databaseId = 0;
    Ruviv::PDatabase* database = nullptr;
    std::vector<Ruviv::PAnimation*> clips;
    Ruviv::PNode* root = nullptr;
    std::unique_ptr<AnimationController> controller;
    // Obtained from the controller and stored in the character's database; stale once
    // saveAndReload has run.
    PAnimationTransitionController* transition = nullptr;
    // Declared after the controller and so destroyed before it, which is why TearDown resets the
    // controller explicitly.
    RecordingListener listener;
};

// A tolerance of 0 asks for exact weights, as expected once a fade has ended. The size check stops
// the loop from reading past a shorter vector.
void expectWeights(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "input " << i;
    }
}

} // namespace

TEST(TransitionHelpers, WrapModuloAndMaxFloat)
{
    EXPECT_FLOAT_EQ(wrapModulo(2.5f, 1.0f), 0.5f);
    // A plain fmod would give -0.25 here; the wrapped result lies in the range from 0 up to the
    // modulus.
    EXPECT_FLOAT_EQ(wrapModulo(-0.25f, 1.0f), 0.75f);
    EXPECT_EQ(wrapModulo(0.0f, 2.0f), 0.0f);
    EXPECT_EQ(maxFloat(0.0f, -1.0f), 0.0f);
    EXPECT_EQ(maxFloat(0.0f, 0.5f), 0.5f);
    // A NaN as second argument comes through. std::max with the same arguments would return 0,
    // since its comparison with NaN is false.
    EXPECT_TRUE(std::isnan(maxFloat(0.0f, std::nanf(""))));
}

TEST_F(CharacterNetwork, TheNetworkStartsOnClipZeroWithTheTimeControllerAsInputZero)
{
    // One time controller that drives the fade, plus three clip players.
    EXPECT_EQ(transition->getInputCount(), 4u);
    EXPECT_TRUE(transition->getInput(0)->isA(&Ruviv::PTimeController::classDescriptor));
    EXPECT_EQ(transition->getInputType(0), Ruviv::kAnimationConnectionTime);
    EXPECT_EQ(transition->getInputType(1), Ruviv::kAnimationConnectionSlotArray);
    expectWeights(weights(), {1, 0, 0}, 0);
    for (uint32_t i = 0; i < 3; ++i) {
        // All three players start on clip 0, so the two without weight also have a clip to
        // evaluate.
        EXPECT_EQ(static_cast<Ruviv::PAnimationController*>(transition->getInput(i + 1))->getAnimation(), clips[0]);
        // Scale 0 takes the global time out of an input's clock: it moves when its offset is
        // changed, not when the global time advances.
        EXPECT_EQ(clock(i)->getScale(), 0.0f);
        EXPECT_FLOAT_EQ(window(i)->getLocalRange(), 1.0f);
    }
    char buffer[16];
    // The name has 15 characters and needs a sixteenth for the terminator, so 15 is refused and 16
    // is just enough.
    EXPECT_EQ(transition->getInputName(0, buffer, 15), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    ASSERT_EQ(transition->getInputName(0, buffer, 16), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_STREQ(buffer, "Time Controller");
    EXPECT_EQ(transition->getInputName(0, nullptr, 16), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    char longer[32];
    ASSERT_EQ(transition->getInputName(1, longer, sizeof(longer)), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_STREQ(longer, "Anim Data Source 0");
    EXPECT_EQ(controller->getClips(), clips);

    // The walk reaches the fade clock, then each player with its window and clock.
    Ruviv::PAnimationHierarchyCountNodes count;
    EXPECT_TRUE(transition->visit(count, nullptr));
    // One fade clock plus a window and a clock for each of the three players: 1 + 3 * 2 = 7.
    EXPECT_EQ(count.getTimeControllerCount(), 7u);
    EXPECT_EQ(count.getDataSourceCount(), 4u);
}

TEST_F(CharacterNetwork, ATransitionTakesTheLightestInput)
{
    EXPECT_EQ(transition->startTransition(clips[1], 0.0f, true), Ruviv::PE_RESULT_NO_ERROR);
    // Inputs 1 and 2 both weigh 0, and the tie goes to the lower number. The target is known at
    // once, while the weights change with the evaluation below.
    EXPECT_EQ(transition->getTargetInput(), 1u);
    evaluate();
    expectWeights(weights(), {0, 1, 0}, 0);
    (void)transition->startTransition(clips[2], 0.0f, true);
    // The weights are now 0, 1, 0, so inputs 0 and 2 tie and input 0 is taken.
    EXPECT_EQ(transition->getTargetInput(), 0u);
    // Half-way through a fade the input without weight is taken.
    (void)transition->setWeight(0, 0.3f);
    (void)transition->setWeight(1, 0.7f);
    (void)transition->setWeight(2, 0.0f);
    (void)transition->startTransition(clips[3], 0.2f, true);
    // With 0.3, 0.7 and 0, reusing input 2 disturbs nothing that is still visible in the running
    // fade.
    EXPECT_EQ(transition->getTargetInput(), 2u);
    EXPECT_EQ(static_cast<Ruviv::PAnimationController*>(transition->getInput(3))->getAnimation(), clips[3]);
    EXPECT_FLOAT_EQ(window(2)->getLocalRange(), 1.0f);
}

TEST_F(CharacterNetwork, AFadeMovesTheWeightsInAStraightLine)
{
    (void)transition->startTransition(clips[2], 0.2f, true);
    // No time has passed since the start, so the old clip still has the full weight.
    evaluate();
    expectWeights(weights(), {1, 0, 0}, 1e-5f);
    // Each step of 0.05 s is a quarter of the 0.2 s fade.
    const std::vector<std::vector<float>> steps = {{0.75f, 0.25f, 0}, {0.5f, 0.5f, 0}, {0.25f, 0.75f, 0}};
    for (const auto& expected : steps) {
        evaluate(0.05f);
        expectWeights(weights(), expected, 1e-3f);
        EXPECT_TRUE(transition->isFading());
    }
    // The extra 0.0001 s carries the time past the end in spite of rounding in the summed steps.
    // From there the weights must be exactly 0 and 1.
    evaluate(0.05f + 1e-4f);
    expectWeights(weights(), {0, 1, 0}, 0);
    EXPECT_FALSE(transition->isFading());
}

TEST_F(CharacterNetwork, RestartFalseCarriesThePhaseIntoTheNewClip)
{
    // Input 0 plays the 1-second clip; half-way through it the 2-second clip takes over.
    transition->advance(0.5f);
    (void)transition->startTransition(clips[2], 0.2f, false);
    // The phase is a share of the clip, not a time: 0.5 s of 1 s is one half, and half of the 2 s
    // clip is 1 s. A window that started 1 s ago shows that spot.
    EXPECT_NEAR(window(1)->getStartTime(), now() - 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(window(1)->getLocalRange(), 2.0f);
    (void)transition->startTransition(clips[3], 0.2f, true);
    // With restart true the window starts now, so the clip begins at 0.
    EXPECT_FLOAT_EQ(window(transition->getTargetInput())->getStartTime(), now());
}

TEST_F(CharacterNetwork, InputClocksMoveByTheirRateLoopingAndHold)
{
    // Each row sets the clock, advances once and gives the expected offset and position. A
    // negative hold means none. Without looping, 0.95 + 0.1 would pass the 1 s end, so the clock
    // stays at 0.95 and is not moved to 1. With looping the offset runs on to 1.05 and just the
    // position wraps, to 0.05. A hold at 0.25 is reached from 0.7 after a dt of 3.
    const struct
    {
        const char* name;
        float rate;
        float hold;
        bool loops;
        float startOffset;
        float dt;
        float offsetAfter;
        float positionAfter;
    } cases[] = {
        {"rate 2", 2.0f, -1.0f, true, 0.0f, 0.1f, 0.2f, 0.2f},
        {"rate 0", 0.0f, -1.0f, true, 0.3f, 0.1f, 0.3f, 0.3f},
        {"not looping near the end", 1.0f, -1.0f, false, 0.95f, 0.1f, 0.95f, 0.95f},
        {"looping near the end", 1.0f, -1.0f, true, 0.95f, 0.1f, 1.05f, 0.05f},
        {"held", 1.0f, 0.25f, true, 0.7f, 3.0f, 0.25f, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rate, looping, hold and offset are all set anew, so no row depends on the one before it.
        clock(0)->setOffset(c.startOffset);
        transition->setTargetRate(c.rate);
        transition->setTargetLooping(c.loops);
        if (c.hold < 0.0f) {
            transition->clearTargetHoldTime();
        } else {
            transition->setTargetHoldTime(c.hold);
        }
        transition->advance(c.dt);
        EXPECT_NEAR(clock(0)->getOffset(), c.offsetAfter, 1e-5f);
        EXPECT_NEAR(playPosition(), c.positionAfter, 1e-5f);
    }
    // Once the hold is in place the play window is empty.
    transition->advance(0.5f);
    float previous = 0.0f;
    float current = 0.0f;
    transition->getPlayWindow(previous, current);
    EXPECT_FLOAT_EQ(previous, current);

    // A window without length shows the start of its clip, and its clock still moves.
    window(0)->setLocalRange(0.0f);
    // The last row left a hold at 0.25, which would pin the clock. Without it, at rate 1, the
    // offset goes from 0.4 to 0.5 while the position stays 0.
    transition->clearTargetHoldTime();
    clock(0)->setOffset(0.4f);
    transition->advance(0.1f);
    EXPECT_EQ(playPosition(), 0.0f);
    EXPECT_NEAR(clock(0)->getOffset(), 0.5f, 1e-5f);
}

TEST_F(CharacterNetwork, TheBlenderIsStoredWithItsTimeControllerLink)
{
    (void)transition->setWeight(0, 0.25f);
    (void)transition->setWeight(1, 0.75f);
    // Copied now, because the reload releases this blender; the loaded one is then found under the
    // same name.
    const std::string name = transition->getName();
    uint32_t loadedId = 0;
    ASSERT_EQ(saveAndReload(loadedId, [](std::string&) {}), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* loaded = Ruviv::PDatabaseRegistry::getDatabase(loadedId);
    ASSERT_NE(loaded, nullptr);
    auto* copy = Ruviv::linkCast<PAnimationTransitionController>(loaded->findObject(name.c_str()));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getTimeController(), nullptr);
    // The link must lead to the time controller loaded with the blender, not to an object of
    // another database.
    EXPECT_EQ(copy->getTimeController()->getDatabase(), loaded);
    EXPECT_EQ(copy->getInputCount(), 4u);
    EXPECT_FLOAT_EQ(copy->getWeight(1), 0.75f);
    EXPECT_NE(copy->getInput(1), nullptr);
    // Run-time state is not stored: the loaded blender has no input settings and no fade.
    EXPECT_FALSE(copy->isFading());
    // -1 is the value for no hold.
    EXPECT_EQ(copy->getInputHoldTime(0), -1.0f);
    releaseDatabase(loadedId);
}

TEST_F(CharacterNetwork, ABlenderWithoutItsTimeControllerAttributeIsRefused)
{
    uint32_t loadedId = 0;
    const Ruviv::PResult result = saveAndReload(loadedId, [](std::string& text) {
        // The attribute is searched from this element onward, so that a timeController of an
        // earlier element is not damaged instead. An ASSERT in here leaves just the lambda;
        // saveAndReload carries on.
        const size_t element = text.find("<ANIMATIONTRANSITIONCONTROLLER ");
        ASSERT_NE(element, std::string::npos);
        const size_t attribute = text.find("timeController=", element);
        ASSERT_NE(attribute, std::string::npos);
        // Turns the attribute into "xxxxController=": the text keeps its length and stays well
        // formed, but the expected attribute is gone.
        text.replace(attribute, 4, "xxxx");
    });
    // Any error will do; the test does not fix which one the load reports.
    EXPECT_NE(result, Ruviv::PE_RESULT_NO_ERROR);
    // A refused load may still have handed out a database id, which then has to be released.
    if (loadedId != 0) {
        releaseDatabase(loadedId);
    }
}

TEST_F(CharacterNetwork, StartingAnAnimationChoosesTheClipTheRateAndTheTransition)
{
    // Idle is clip 0, which input 0 already plays: no transition.
    controller->play(0, 7.0f);
    EXPECT_FALSE(transition->isFading());
    // Idle's cycle names no Speed, so the requested 7 has no influence and the clip runs at rate
    // 1.
    EXPECT_EQ(controller->getRate(), 1.0f);
    EXPECT_EQ(controller->getCurrentClipIndex(), 0u);

    // Walking at 3 crosses the threshold: the second cycle, at 3 / 4, with a restart (another name).
    controller->play(1, 3.0f);
    // The threshold is inclusive: a speed of exactly 3 already selects the second cycle.
    EXPECT_EQ(controller->getCurrentClipIndex(), 3u);
    EXPECT_FLOAT_EQ(controller->getRate(), 0.75f);
    EXPECT_TRUE(transition->isFading());
    EXPECT_FLOAT_EQ(window(1)->getStartTime(), now());

    // Back below the threshold with blend: the first cycle, carrying the phase (restart false).
    clock(1)->setOffset(window(1)->getStartTime() + 0.5f);
    // The clock was just placed 0.5 s into the 1 s clip. Both cycles belong to Walking, so that
    // half carries over as 1 s of the 2 s cycle, and the rate becomes 1 / 2.
    controller->startAnimation("Walking", 1.0f, true);
    EXPECT_EQ(controller->getCurrentClipIndex(), 2u);
    EXPECT_FLOAT_EQ(controller->getRate(), 0.5f);
    EXPECT_NEAR(window(transition->getTargetInput())->getStartTime(), now() - 1.0f, 1e-4f);

    // The same cycle again changes only the rate.
    controller->startAnimation("Walking", 0.0f, true);
    EXPECT_EQ(controller->getRate(), 0.0f);
    EXPECT_EQ(controller->getCurrentClipIndex(), 2u);

    // Without blend: a snap and a restart.
    controller->startAnimation("Walking", 5.0f, false);
    EXPECT_EQ(controller->getCurrentClipIndex(), 3u);
    EXPECT_FLOAT_EQ(window(transition->getTargetInput())->getStartTime(), now());
    // The snap is a fade without duration, and it ends when the network is next evaluated.
    evaluate();
    EXPECT_FALSE(transition->isFading());

    // A name the description lacks (play 7 asks for "") keeps the current animation.
    const AnimationSection* section = controller->getCurrentSection();
    controller->play(7, 1.0f);
    controller->startAnimation("Running", 1.0f, true);
    EXPECT_EQ(controller->getCurrentSection(), section);
    EXPECT_EQ(controller->getCurrentClipIndex(), 3u);
}

TEST_F(CharacterNetwork, PlayByNameHoldsTheClipAtTheFrame)
{
    // The frame counts from the start of the cycle, not of the timeline: 5 frames at 20 per second
    // hold the clip at 0.25 s.
    controller->playByName("JumpUp", 5.0f);
    controller->update(0.1f);
    controller->update(0.1f);
    EXPECT_FLOAT_EQ(playPosition(), 0.25f);
    // Once the hold is in place the window is empty: its sound at frame 21 fires no more.
    listener.take();
    // JumpUp's sound at frame 21 is one frame into the cycle, before the held frame 5. It would be
    // heard again if holding replayed the stretch from the start.
    controller->update(0.3f);
    controller->update(0.3f);
    EXPECT_TRUE(listener.take().empty());
}

TEST_F(CharacterNetwork, CallbacksFireOncePerPassOverTheirFrame)
{
    // Speed 0 does not stop Idle, which has no Speed of its own and runs at rate 1.
    controller->play(0, 0.0f);
    // 0.98 s is frame 19.6. The expected calls fit windows cut to whole frames, start included and
    // end left out: 0 up to 19 holds frames 0 and 10, and frame 19 falls to the next window.
    controller->update(0.98f);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"sound breathe", "sound step"}));
    // From frame 19.6 over the wrap to frame 0.3: frames 19 and 20.
    controller->update(0.035f);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"vibration 12345", "shake thud 67 0.5"}));
    // Frame 0 fires with the window that starts at 0.3.
    controller->update(0.05f);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"sound breathe"}));
    // Without a listener nothing is called.
    controller->setAnimationCallback(nullptr);
    // This stretch, frame 1.3 to 11.3, passes the "step" sound at frame 10, so an empty record
    // shows that the call was really left out.
    controller->update(0.5f);
    controller->setAnimationCallback(&listener);
    EXPECT_TRUE(listener.take().empty());
}

TEST_F(CharacterNetwork, WithoutAModelRootTheControllerIgnoresEveryCall)
{
    // The clips are passed in, yet an inactive controller does not keep them.
    AnimationController inactive(nullptr, "hero", description.get(), clips);
    EXPECT_FALSE(inactive.isActive());
    EXPECT_TRUE(inactive.getClips().empty());
    inactive.setAnimationCallback(&listener);
    inactive.play(1, 3.0f);
    inactive.playByName("Idle", 3.0f);
    inactive.update(1.0f);
    EXPECT_EQ(inactive.getCurrentSection(), nullptr);
    EXPECT_EQ(inactive.getTransition(), nullptr);
    // The same holds for a first controller, which would otherwise cut its own clips.
    AnimationController first(nullptr, "hero", description.get());
    EXPECT_TRUE(first.getClips().empty());
}

TEST(AnimationControllerNames, BasicAnimationNumbers)
{
    const char* expected[] = {"Idle", "Walking", "JumpUp", "JumpDown", "Look", ""};
    // The list ends with 5, the first number past the known animations; it and -1 both give an
    // empty name.
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(AnimationController::getAnimationName(i), expected[i]);
    }
    EXPECT_EQ(AnimationController::getAnimationName(-1), "");
}

// The first controller of a description clones the set of the database named after it and cuts one
// clip per section from its timeline; a later one shares the clips.
TEST(AnimationControllerContent, TheFirstControllerCutsTheStagedCharactersClips)
{
    const std::string previousRoot = getRootDirectory();
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    uint32_t layer = 0;
    // Like the catalogue's model database, in the game root.
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("contentCharacters", (std::string("file:") + PIMLOX_STAGED_ROOT).c_str(), layer),
              Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(layer);
    database->setLoaded();
    // The exclusive lock covers the cloning into this database and is given back before the checks
    // below, so a failing ASSERT cannot leave it held.
    Ruviv::PDatabase* held = lockDatabase(layer, kDatabaseExclusive);
    Ruviv::PNode* first = loadRootNodeClone("content/models/critter.ruvv", held);
    // Each controller works on a model root of its own, so the shared clips need a second clone.
    Ruviv::PNode* second = loadRootNodeClone("content/models/critter.ruvv", held);
    unlockDatabase(layer);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    AnimationData description("critter_moves");
    {
        // The inner block ends both controllers before the database that holds their objects is
        // released.
        AnimationController cutter(first, "critter_moves", &description);
        const std::vector<Ruviv::PAnimation*> clips = cutter.getClips();
        ASSERT_EQ(clips.size(), 6u);
        // Idle 1 s, JumpDown and JumpUp 1/3 s, Look 1 s, the walk 1 s and the run 2/3 s.
        const float lengths[] = {1.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f, 1.0f, 2.0f / 3.0f};
        for (size_t i = 0; i < clips.size(); ++i) {
            float start = 0.0f;
            float end = 0.0f;
            ASSERT_EQ(clips[i]->getTimeRange(start, end), Ruviv::PE_RESULT_NO_ERROR) << i;
            // Wherever a section lies on the timeline, its cut clip starts at 0.
            EXPECT_NEAR(start, 0.0f, 1e-4f) << i;
            EXPECT_NEAR(end, lengths[i], 1e-4f) << i;
            // The cut clips belong to the model's database, not to the one the animation was read
            // from.
            EXPECT_EQ(clips[i]->getDatabase(), database) << i;
        }
        EXPECT_NE(Ruviv::linkCast<Ruviv::PAnimationSet>(database->findObject("animation critter_moves")), nullptr);
        // Given the clips, the second controller builds a blender of its own but plays from the
        // same set, so the two characters can move independently.
        AnimationController later(second, "critter_moves", &description, clips);
        EXPECT_TRUE(later.isActive());
        EXPECT_EQ(later.getClips(), clips);
        EXPECT_NE(later.getTransition(), cutter.getTransition());
        EXPECT_EQ(later.getTransition()->getAnimationSet(), cutter.getTransition()->getAnimationSet());
    }
    // A description whose animation database is missing leaves the controller without clips.
    AnimationData missing("absent");
    AnimationController inactive(first, "absent", &missing);
    EXPECT_FALSE(inactive.isActive());
    releaseDatabase(layer);
    setRootDirectory(previousRoot);
}

// The menu characters play Idle, Walking, LookUp, Dance3 and Look (basic animation 4); the model tool
// cuts each from the staged timelines of Pim and Lox, Look as a looping one-second glance.
TEST(AnimationControllerContent, TheStagedPlayerCharactersCutTheFrontEndsClips)
{
    const std::string previousRoot = getRootDirectory();
    setRootDirectory(std::string("file:") + PIMLOX_STAGED_ROOT);
    uint32_t layer = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("playerCharacters", (std::string("file:") + PIMLOX_STAGED_ROOT).c_str(), layer),
              Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabaseRegistry::getDatabase(layer)->setLoaded();
    // What the description and the cut clip must agree on for each animation of the menu.
    struct ClipCase {
        const char* name;
        float seconds;
        bool loops;
    };
    const ClipCase clips[] = {{"Idle", 1.0f, true},
                              {"Walking", 1.0f, true},
                              {"LookUp", 1.0f, false},
                              {"Dance3", 1.0f, true},
                              {"Look", 1.0f, true}};
    for (const char* character : {"pim", "lox"}) {
        SCOPED_TRACE(character);
        // Locked for the cloning alone, as above; the controller is built after the unlock.
        Ruviv::PDatabase* held = lockDatabase(layer, kDatabaseExclusive);
        Ruviv::PNode* model =
            loadRootNodeClone("content/models/" + std::string(character) + "_animations_2.ruvv", held);
        unlockDatabase(layer);
        ASSERT_NE(model, nullptr);
        AnimationData description(character);
        AnimationController controller(model, character, &description);
        const std::vector<Ruviv::PAnimation*> cut = controller.getClips();
        for (const ClipCase& c : clips) {
            SCOPED_TRACE(c.name);
            // Speed 1 picks the cycle where a name has several. The same speed is used for
            // startAnimation below, so both must arrive at the same section.
            const AnimationSection* section = description.getSection(c.name, 1.0f);
            ASSERT_NE(section, nullptr);
            EXPECT_EQ(section->loops, c.loops);
            const uint32_t index = description.getClipIndex(section, c.name);
            // Checked as an ASSERT because the index is used on the vector right after.
            ASSERT_LT(index, cut.size());
            float start = 0.0f;
            float end = 0.0f;
            ASSERT_EQ(cut[index]->getTimeRange(start, end), Ruviv::PE_RESULT_NO_ERROR);
            EXPECT_NEAR(end - start, c.seconds, 1e-4f);
            controller.startAnimation(c.name, 1.0f, false);
            // Compares pointers: the controller must use the description's own section, not an
            // equal copy.
            EXPECT_EQ(controller.getCurrentSection(), section);
        }
    }
    releaseDatabase(layer);
    setRootDirectory(previousRoot);
}
