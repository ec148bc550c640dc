/*
 * Loads small XML animation descriptions and checks the sections, thresholds, callbacks and clip
 * indices that AnimationData makes of them. The fixture redirects the global root directory to a
 * temporary folder for the length of a test. The helpers cycle and named build the XML text, load
 * wraps it and writes it to disk before constructing the data, and animation looks up the result
 * by name. References and section pointers taken from the data are used only while that data
 * object is alive.
 */
#include "Presentation/AnimationData.h"

#include "Foundation/RootDirectory.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// A game root of its own whose descriptions the tests write.
class AnimationDescriptions : public testing::Test
{
protected:
    // The old root is saved before it is replaced, since the setting outlives the test. The
    // directories are created here because write opens a stream, which doesn't create them.
    void SetUp() override
    {
        previousRoot = getRootDirectory();
        setRootDirectory("file:" + folder.path().string());
        std::filesystem::create_directories(folder.path() / "content" / "animations");
    }

    // Runs even when an ASSERT ends the test early, so later tests don't inherit this root.
    void TearDown() override { setRootDirectory(previousRoot); }

    // Writing the same name again replaces the earlier text. The temporary stream closes at the
    // end of the statement, so the file is complete before it is loaded.
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder.path() / "content" / "animations" / (name + ".xml"), std::ios::binary) << text;
    }

    // The description "test" holding the given animations at 30 frames per second.
    std::unique_ptr<AnimationData> load(const std::string& animations)
    {
        write("test", "<Animations><FPS>30</FPS>" + animations + "</Animations>");
        return std::make_unique<AnimationData>("test");
    }

    // An unknown name gives a shared empty animation instead of a failure, so tests check the
    // number of sections or use at() before relying on one.
    static const Animation& animation(const AnimationData& data, const std::string& name)
    {
        static const Animation none;
        const auto it = data.getAnimations().find(name);
        return it != data.getAnimations().end() ? *it->second : none;
    }

    TestSupport::TempDir folder;
    std::string previousRoot;
};

// Wraps the elements of one cycle, which loads as one section of its animation.
std::string cycle(const std::string& inner)
{
    return "<Cycle>" + inner + "</Cycle>";
}

// The name goes in unescaped, and empty cycles give an animation without sections.
std::string named(const std::string& name, const std::string& cycles)
{
    return "<Animation><Name>" + name + "</Name>" + cycles + "</Animation>";
}

} // namespace

// The first cycle leaves out Speed and Loops to show their defaults, 0 and true; the second sets
// both. Two cycles yield one threshold, the boundary between them.
TEST_F(AnimationDescriptions, CyclesReadTheirWindowSpeedLoopingAndThresholds)
{
    const auto data = load(named("Walk", cycle("<Start>10</Start><End>10</End><Threshold>9</Threshold>") +
                                             cycle("<Start>0</Start><End>20.5</End><Speed>4</Speed>"
                                                   "<Threshold>3</Threshold><Loops>False</Loops>")) +
                           named("Still", cycle("<Start>1</Start><End>2</End>")));
    EXPECT_FLOAT_EQ(data->getFramesPerSecond(), 30.0f);
    const Animation& walk = animation(*data, "Walk");
    ASSERT_EQ(walk.sections.size(), 2u);
    // A window of no length ends a thousandth of a frame after its start.
    EXPECT_FLOAT_EQ(walk.sections[0]->start, 10.0f);
    // Only an end equal to the start is moved: 10 becomes 10.001, while 20.5 below stays as
    // written.
    EXPECT_FLOAT_EQ(walk.sections[0]->end, 10.001f);
    EXPECT_EQ(walk.sections[0]->speed, 0.0f);
    EXPECT_TRUE(walk.sections[0]->loops);
    EXPECT_FLOAT_EQ(walk.sections[1]->end, 20.5f);
    EXPECT_FLOAT_EQ(walk.sections[1]->speed, 4.0f);
    EXPECT_FALSE(walk.sections[1]->loops);
    // The first cycle's threshold is never read.
    EXPECT_EQ(walk.thresholds, std::vector<float>{3.0f});
    EXPECT_TRUE(animation(*data, "Still").thresholds.empty());
}

// A missing element means looping, but an empty one doesn't: the default applies only when Loops
// is absent altogether.
TEST_F(AnimationDescriptions, LoopsIsTrueOnlyForTrueInAnyCase)
{
    const struct
    {
        const char* element;
        bool loops;
    } cases[] = {
        {"<Loops>true</Loops>", true}, {"<Loops>TRUE</Loops>", true}, {"<Loops>True</Loops>", true},
        {"<Loops>yes</Loops>", false}, {"<Loops>1</Loops>", false},   {"<Loops></Loops>", false},
        {"", true},
    };
    for (const auto& c : cases) {
        const auto data = load(named("A", cycle(std::string("<Start>0</Start><End>5</End>") + c.element)));
        ASSERT_EQ(animation(*data, "A").sections.size(), 1u) << c.element;
        EXPECT_EQ(animation(*data, "A").sections[0]->loops, c.loops) << c.element;
    }
}

// The XML mixes the kinds on purpose: shake, sound, vibration, sound. Within a kind the document
// order stays, so "step" at frame 12 comes before "breath" at frame 1; callbacks aren't sorted by
// frame.
TEST_F(AnimationDescriptions, CallbacksAreStoredSoundsThenVibrationsThenShakes)
{
    const auto data = load(named(
        "A", cycle("<Start>0</Start><End>20</End>"
                   "<CameraShake><Frame>3</Frame><Name>thud</Name><Strength>2</Strength><Duration>0.5</Duration>"
                   "<DeteriorationRate>0.9</DeteriorationRate></CameraShake>"
                   "<Sound><Frame>12.7</Frame><Name>step</Name></Sound>"
                   "<Vibration><Frame>4</Frame><FadeInDuration>0.1</FadeInDuration>"
                   "<FadeOutDuration>0.3</FadeOutDuration><FullVibrateDuration>0.2</FullVibrateDuration>"
                   "<SMIntensity>0.4</SMIntensity><LMIntensity>0.6</LMIntensity></Vibration>"
                   "<Sound><Frame>1</Frame><Name>breath</Name></Sound>")));
    const std::vector<AnimationCallback*>& callbacks = animation(*data, "A").sections.at(0)->callbacks;
    ASSERT_EQ(callbacks.size(), 4u);
    const std::vector<int32_t> kinds = {callbacks[0]->kind, callbacks[1]->kind, callbacks[2]->kind,
                                        callbacks[3]->kind};
    // Kind 0 is a sound, 1 a vibration and 2 a camera shake. The static casts below depend on this
    // order.
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 0, 1, 2}));
    const auto& step = static_cast<const AnimationSound&>(*callbacks[0]);
    // A fractional frame is cut, not rounded: 12.7 becomes 12.
    EXPECT_EQ(step.frame, 12);
    EXPECT_EQ(step.name, "step");
    EXPECT_EQ(static_cast<const AnimationSound&>(*callbacks[1]).name, "breath");
    const auto& vibration = static_cast<const AnimationVibration&>(*callbacks[2]);
    EXPECT_EQ(vibration.frame, 4);
    // The three durations all differ and FadeOut stands before FullVibrate in the XML, so mixing
    // them up would fail here.
    EXPECT_FLOAT_EQ(vibration.fadeInDuration, 0.1f);
    EXPECT_FLOAT_EQ(vibration.fullVibrateDuration, 0.2f);
    EXPECT_FLOAT_EQ(vibration.fadeOutDuration, 0.3f);
    EXPECT_FLOAT_EQ(vibration.smallMotorIntensity, 0.4f);
    EXPECT_FLOAT_EQ(vibration.largeMotorIntensity, 0.6f);
    const auto& shake = static_cast<const AnimationCameraShake&>(*callbacks[3]);
    EXPECT_EQ(shake.name, "thud");
    EXPECT_FLOAT_EQ(shake.strength, 2.0f);
    EXPECT_FLOAT_EQ(shake.duration, 0.5f);
    EXPECT_FLOAT_EQ(shake.deteriorationRate, 0.9f);
}

// Clip indices count the sections of all animations in name order, so they change when a name is
// added or an animation gains a section.
TEST_F(AnimationDescriptions, TheClipListRunsInNameOrderAndALaterNameReplacesAnEarlier)
{
    const std::string two = cycle("<Start>0</Start><End>5</End>") +
                            cycle("<Start>5</Start><End>9</End><Threshold>1</Threshold>");
    const auto data = load(named("Walking", two) + named("Idle", two) + named("JumpUp", two) +
                           named("idle", cycle("<Start>7</Start><End>8</End>")) +
                           named("JumpUp", cycle("<Start>30</Start><End>40</End>")));
    std::vector<std::string> names;
    for (const auto& entry : data->getAnimations()) {
        names.push_back(entry.first);
    }
    // The order is by character code, which puts capitals before "idle" and keeps "Idle" and
    // "idle" apart.
    EXPECT_EQ(names, (std::vector<std::string>{"Idle", "JumpUp", "Walking", "idle"}));
    const Animation& jump = animation(*data, "JumpUp");
    // The later "JumpUp" replaces the earlier one whole: its single section stands alone instead
    // of joining the former two.
    ASSERT_EQ(jump.sections.size(), 1u);
    EXPECT_FLOAT_EQ(jump.sections[0]->start, 30.0f);

    const struct
    {
        const char* name;
        size_t section;
        // Idle takes 0 and 1, the one remaining JumpUp section 2, Walking 3 and 4, and idle 5.
        // Idle and Walking have identical windows, so only the name passed along tells their
        // indices apart.
        uint32_t index;
    } cases[] = {{"Idle", 0, 0}, {"Idle", 1, 1}, {"JumpUp", 0, 2}, {"Walking", 0, 3}, {"Walking", 1, 4},
                 {"idle", 0, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(data->getClipIndex(animation(*data, c.name).sections.at(c.section), c.name), c.index)
            << c.name << " " << c.section;
    }
    // A section of another animation matches nothing there.
    EXPECT_EQ(data->getClipIndex(animation(*data, "idle").sections[0], "Walking"), 0u);
}

// The two cycles differ only in the threshold, which is kept in the animation and not in the
// section. The lookup goes by content, so the second section gives 0 instead of 1.
TEST_F(AnimationDescriptions, SectionsThatAgreeShareTheIndexOfTheFirst)
{
    const auto data = load(named("A", cycle("<Start>0</Start><End>5</End>") +
                                          cycle("<Start>0</Start><End>5</End><Threshold>2</Threshold>")));
    EXPECT_EQ(data->getClipIndex(animation(*data, "A").sections[1], "A"), 0u);
}

// Cycles are still counted after the failure, so A keeps three sections, but their values are no
// longer read.
TEST_F(AnimationDescriptions, AMissingElementLeavesNeutralValuesFromThenOn)
{
    const auto data = load(named("A", cycle("<Start>2</Start><End>6</End>") +
                                          cycle("<Start>3</Start><Threshold>1</Threshold><Speed>4</Speed>"
                                                "<Sound><Frame>1</Frame><Name>x</Name></Sound>") +
                                          cycle("<Start>4</Start><End>9</End><Threshold>2</Threshold>")) +
                           named("B", cycle("<Start>1</Start><End>2</End>")) +
                           named("C", cycle("<Start>1</Start><End>2</End>")));
    const Animation& a = animation(*data, "A");
    ASSERT_EQ(a.sections.size(), 3u);
    EXPECT_FLOAT_EQ(a.sections[0]->end, 6.0f);
    // The missing "End" fails the document: everything read after it is 0, absent or empty.
    EXPECT_FLOAT_EQ(a.sections[1]->start, 3.0f);
    // The start of 3 was read before the failure and the end is 0. They differ, so the rule for
    // windows of no length doesn't apply.
    EXPECT_FLOAT_EQ(a.sections[1]->end, 0.0f);
    EXPECT_EQ(a.sections[1]->speed, 0.0f);
    EXPECT_TRUE(a.sections[1]->callbacks.empty());
    EXPECT_FLOAT_EQ(a.sections[2]->start, 0.0f);
    // Here start and end are both 0, so the end is moved to 0.001 as for any window of no length.
    EXPECT_FLOAT_EQ(a.sections[2]->end, 0.001f);
    // Each cycle after the first still adds a threshold, but as 0 instead of the 1 and 2 in the
    // XML.
    EXPECT_EQ(a.thresholds, (std::vector<float>{0.0f, 0.0f}));
    // The animations after it keep only the empty name, without sections.
    ASSERT_EQ(data->getAnimations().size(), 2u);
    EXPECT_TRUE(animation(*data, "").sections.empty());
}

// The rate must compare greater than zero. That rules out nan, for which every such comparison is
// false, as well as text that isn't a number.
TEST_F(AnimationDescriptions, WithoutAFrameRateAboveZeroNothingLoads)
{
    const std::string body = named("A", cycle("<Start>0</Start><End>5</End>"));
    for (const char* fps : {"0", "-30", "nan", "x"}) {
        write("test", std::string("<Animations><FPS>") + fps + "</FPS>" + body + "</Animations>");
        const AnimationData data("test");
        EXPECT_TRUE(data.getAnimations().empty()) << fps;
        EXPECT_EQ(data.getSection("A", 0.0f), nullptr) << fps;
    }
    // A description that doesn't exist gives an empty object with a rate of 0, not an exception.
    const AnimationData missing("absent");
    EXPECT_EQ(missing.getFramesPerSecond(), 0.0f);
    EXPECT_TRUE(missing.getAnimations().empty());
    const AnimationData unsafe("../test");
    EXPECT_TRUE(unsafe.getAnimations().empty());
}

// The thresholds are 2 and 5, one fewer than the sections. A value below the first picks section
// 0, and a value equal to a threshold already belongs to the section after it.
TEST_F(AnimationDescriptions, AValueChoosesTheSectionByTheThresholds)
{
    const auto data = load(named("Walk", cycle("<Start>0</Start><End>1</End>") +
                                             cycle("<Start>1</Start><End>2</End><Threshold>2</Threshold>") +
                                             cycle("<Start>2</Start><End>3</End><Threshold>5</Threshold>")) +
                           named("Once", cycle("<Start>7</Start><End>8</End>")) + named("Empty", ""));
    const std::vector<AnimationSection*>& sections = animation(*data, "Walk").sections;
    const struct
    {
        float value;
        // NaN is below no threshold, since comparisons with it are false, and so ends up in the
        // last section.
        size_t section;
    } cases[] = {{1.9f, 0}, {2.0f, 1}, {4.9f, 1}, {5.0f, 2}, {std::numeric_limits<float>::quiet_NaN(), 2},
                 {-1e30f, 0}};
    for (const auto& c : cases) {
        // Compares pointers: the result is the section held by the data itself, not a copy.
        EXPECT_EQ(data->getSection("Walk", c.value), sections[c.section]) << c.value;
    }
    // With a single section there are no thresholds, so the value plays no part.
    EXPECT_EQ(data->getSection("Once", 100.0f), animation(*data, "Once").sections[0]);
    EXPECT_EQ(data->getSection("Missing", 0.0f), nullptr);
    // An animation that exists but has no sections answers like an unknown name, so callers need
    // one null check for both.
    EXPECT_EQ(data->getSection("Empty", 0.0f), nullptr);
    EXPECT_EQ(data->getSection("", 0.0f), nullptr);
}
