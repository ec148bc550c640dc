#include "ClientTestSupport.h"

#include "Client/PaletteManager.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Told
{
    std::string first;
    std::string second;
    float transition;
};

class RecordingListener final : public IPaletteListener
{
public:
    void onPaletteChanged(const std::string& first, const std::string& second, float transition) override
    {
        told.push_back({first, second, transition});
    }
    std::vector<Told> told;
};

// A palette manager over the colour-shift points of the in-game state's level (the camera is at x
// 0: no client world runs here).
class Palettes : public testing::Test
{
protected:
    void SetUp() override { setLevelServices(&level); }
    void TearDown() override { setLevelServices(nullptr); }

    // A new level whose points are "dusk" at x -10 and "night" at rightX with that fade length, each
    // when asked for.
    void setShifts(bool left, float rightX, float fade, bool right = true)
    {
        played = std::make_unique<ClientTest::PlayedLevel>();
        level.level = &played->level;
        if (left) {
            played->addColorShift(-10.0f, "dusk", 0.0f);
        }
        if (right) {
            played->addColorShift(rightX, "night", fade);
        }
    }
    void expectLast(const char* first, const char* second, float transition)
    {
        ASSERT_FALSE(listener.told.empty());
        const Told& last = listener.told.back();
        EXPECT_EQ(last.first, first);
        EXPECT_EQ(last.second, second);
        EXPECT_NEAR(last.transition, transition, 1e-4f);
    }

    ClientTest::FakeLevel level;
    std::unique_ptr<ClientTest::PlayedLevel> played;
    RecordingListener listener;
};

// The pair at the camera: the left and right points' palettes blended over the right one's fade
// length; either alone shows its own palette; without points, or without a level, the current
// values stay.
TEST_F(Palettes, TheLevelsPointsAroundTheCameraGiveThePair)
{
    struct Case
    {
        const char* name;
        bool left;
        bool right;
        float rightX;
        float fade;
        const char* first;
        const char* second;
        float transition;
    };
    const Case cases[] = {
        {"at the start of the fade", true, true, 4.0f, 4.0f, "dusk", "night", 0.0f},
        // A point at the camera is the left one: the right one lies just past it.
        {"at the right point", true, true, 0.0001f, 4.0f, "dusk", "night", 1.0f},
        {"halfway", true, true, 2.0f, 4.0f, "dusk", "night", 0.5f},
        {"before the fade", true, true, 9.0f, 4.0f, "dusk", "night", 0.0f},
        {"fade length 0", true, true, 3.0f, 0.0f, "dusk", "night", 0.0f},
        {"left only", true, false, 0.0f, 0.0f, "dusk", "dusk", 0.0f},
        {"right only", false, true, 3.0f, 2.0f, "night", "night", 0.0f},
    };
    PaletteManager manager;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setShifts(c.left, c.rightX, c.fade, c.right);
        const PaletteManager::Palettes p = manager.computeLevelPalettes();
        EXPECT_EQ(p.first, c.first);
        EXPECT_EQ(p.second, c.second);
        EXPECT_NEAR(p.transition, c.transition, 1e-4f);
    }
    manager.setPalettes("a", "b", 0.25f);
    for (bool withLevel : {true, false}) {
        SCOPED_TRACE(withLevel ? "a level without points" : "no level");
        setShifts(false, 0.0f, 0.0f, false);
        if (!withLevel) {
            level.level = nullptr;
        }
        const PaletteManager::Palettes kept = manager.computeLevelPalettes();
        EXPECT_EQ(kept.first + kept.second, "ab");
        EXPECT_EQ(kept.transition, 0.25f);
    }
}

// A listener hears the current values once at once, then every unfrozen frame even without change;
// frozen frames tell nothing, direct setters still do.
TEST_F(Palettes, ListenersHearTheValuesAtOnceAndEveryFrame)
{
    PaletteManager manager;
    manager.addListener(&listener);
    ASSERT_EQ(listener.told.size(), 1u);
    expectLast(PALETTES_DEFAULT.c_str(), PALETTES_DEFAULT.c_str(), 0.0f);
    setShifts(true, 0.0f, 0.0f, false);
    manager.update(0.1f);
    manager.update(0.1f);
    EXPECT_EQ(listener.told.size(), 3u);
    expectLast("dusk", "dusk", 0.0f);
    manager.freeze();
    manager.update(0.1f);
    EXPECT_EQ(listener.told.size(), 3u);
    manager.setPalettes("menu", "menu", 0.0f);
    EXPECT_EQ(listener.told.size(), 4u);
    manager.unfreeze();
    manager.removeListener(&listener);
    manager.update(0.1f);
    EXPECT_EQ(listener.told.size(), 4u);
}

// The theme switch fades the level palette into the switch palette and back; durations and reversals.
TEST_F(Palettes, AThemeSwitchFadesInAndOut)
{
    setShifts(true, 0.0001f, 4.0f);
    PaletteManager manager;
    manager.addListener(&listener);
    manager.cancelPendingSwitch();

    // Duration 2 reaches full after 2 s; at level blend 1 the switch fades from the right palette.
    manager.startSwitch("gold", 2.0f);
    for (int i = 0; i < 4; ++i) {
        manager.update(0.5f);
    }
    EXPECT_FLOAT_EQ(manager.getSwitchProgress(), 1.0f);
    expectLast("night", "gold", 1.0f);
    // A cancel fades out in POWERUP_THEME_SWITCH_TIME.
    manager.cancelPendingSwitch();
    manager.update(POWERUP_THEME_SWITCH_TIME / 2.0f);
    expectLast("night", "gold", 0.5f);
    // Started again mid-fade, it turns round from where it is, with the new name at once.
    manager.startSwitch("jade");
    manager.update(POWERUP_THEME_SWITCH_TIME / 4.0f);
    expectLast("night", "jade", 0.75f);
    manager.cancelPendingSwitch();
    manager.update(POWERUP_THEME_SWITCH_TIME);
    EXPECT_EQ(manager.getSwitchProgress(), 0.0f);
    expectLast("dusk", "night", 1.0f);

    // At a level blend below one half it fades from the left palette; a duration of 0 is at once.
    setShifts(true, 3.0f, 4.0f);
    manager.startSwitch("gold", 0.0f);
    manager.update(0.0f);
    expectLast("dusk", "gold", 1.0f);
    manager.startSwitch("gold", -1.0f);
    manager.update(0.016f);
    expectLast("dusk", "gold", 1.0f);

    // An empty switch name leaves the last palettes while the switch is up.
    manager.startSwitch("", 1.0f);
    const size_t before = listener.told.size();
    manager.update(0.1f);
    EXPECT_EQ(listener.told.size(), before);
}

} // namespace
