/*
 * Checks which sound effects an SFXSystem starts, by making calls on it and then counting the
 * samples that the manager's channels play. The table test covers the camera's range, the
 * once-per-frame rule and the menu, interface and packet calls; the other tests cover the name
 * table and the cases that must stay silent. Set-up places the camera, then a test makes its
 * manager and builds an SFXSystem on it. The channels belong to the manager, so sounds outlive the
 * SFXSystem that started them.
 */
#include "Application/SFXSystem.h"

#include "Application/SoundCamera.h"
#include "Application/SoundManager.h"
#include "Application/SoundTestProject.h"
#include "Foundation/Constants.h"
#include "Foundation/Vector2.h"

#include <functional>
#include <map>
#include <string>

namespace {

// The camera at x = 1000, range 400.
class SFXSystemTest : public SoundTestProject
{
protected:
    // The base set-up has to come first: it installs a camera at x = 400, which the query here
    // then replaces.
    void SetUp() override
    {
        SoundTestProject::SetUp();
        setSoundCameraQuery([](SoundCameraView& view) {
            view.positionX = 1000.0f;
            view.visibleLeft = 600.0f;
            view.visibleRight = 1400.0f;
            return true;
        });
    }
};

TEST_F(SFXSystemTest, PlaysNearTheCameraAtMostOncePerFrameForKindOne)
{
    SoundManager& manager = makeManager();
    using Calls = std::function<void(SFXSystem&)>;
    const struct
    {
        const char* what;
        Calls calls;
        // Sample file name to the number of channels playing it; an empty map means that the calls
        // must start nothing.
        std::map<std::string, int> played;
    } cases[] = {
        {"kind 1 twice in a frame", [](SFXSystem& s) {
             s.playSoundByName(1000, 0, "soul_pop", 1);
             s.playSoundByName(1000, 0, "soul_pop", 1);
         }, {{"soul_pop.wav", 1}}},
        {"kind 1, a clear, kind 1", [](SFXSystem& s) {
             s.playSoundByName(1000, 0, "soul_pop", 1);
             s.clearPlayedThisFrame();
             s.playSoundByName(1000, 0, "soul_pop", 1);
         }, {{"soul_pop.wav", 2}}},
        {"kind 1 out of range still blocks", [](SFXSystem& s) {
             // 5000 lies beyond the right edge of 1400 and is silent, yet the call marks the name
             // as played, so the second call is dropped although it is in range.
             s.playSoundByName(5000, 0, "soul_pop", 1);
             s.playSoundByName(1000, 0, "soul_pop", 1);
         }, {}},
        {"kind 0 plays whatever the frame holds", [](SFXSystem& s) {
             // The first call marks the name and the two calls of kind 0 ignore the mark, which
             // gives 1 + 2 = 3 channels.
             s.playSoundByName(1000, 0, "soul_pop", 1);
             s.playSoundByName(1000, 0, "soul_pop", 0);
             s.playSoundByNameWithValue(1000, 0, "soul_pop", 0.5f, 0);
         }, {{"soul_pop.wav", 3}}},
        {"600 and 1400 lie outside, 601 inside", [](SFXSystem& s) {
             s.playSoundByName(600, 0, "soul_pop", 0);
             s.playSoundByName(1400, 0, "soul_pop", 0);
             // A different name than for the edges, so that the result shows which of the three
             // calls sounded.
             s.playSoundByName(601, 0, "tuk_walk", 0);
         }, {{"tuk_walk.wav", 1}}},
        {"menu sounds 0, 1, 2 and 5", [](SFXSystem& s) {
             // Four calls but three samples: one of the numbers must add no sound.
             for (int which : {0, 1, 2, 5})
                 s.playMenuSound(which);
         }, {{"menu_move.wav", 1}, {"menu_select.wav", 1}, {"ply_join.wav", 1}}},
        {"interface sounds ignore the camera", [](SFXSystem& s) { s.playUISound("soul_pop"); },
         {{"soul_pop.wav", 1}}},
        {"a message with index 40", [](SFXSystem& s) { s.playForPacket(40, Vector2(1000, 0), std::nullopt); },
         {{"wuz_crowned.wav", 1}}},
        {"a message with a value", [](SFXSystem& s) { s.playForPacket(40, Vector2(1000, 0), 0.5f); },
         {{"wuz_crowned.wav", 1}}},
        {"a message out of range", [](SFXSystem& s) { s.playForPacket(40, Vector2(1400, 0), std::nullopt); }, {}},
        {"indexes -1 and 48 everywhere", [](SFXSystem& s) {
             // Just below the first index, just above the last one (47) and far beyond it: the
             // three index calls must ignore them all.
             for (int index : {-1, 48, 1000000}) {
                 s.playForPacket(index, Vector2(1000, 0), 1.0f);
                 s.playSoundByIndex(1000, 0, index, 0);
                 s.playSoundByIndexWithValue(1000, 0, index, 1.0f, 0);
             }
         }, {}},
        {"by index 0 twice with kind 1", [](SFXSystem& s) {
             // The plain call and the one with a value share the mark, so the second is dropped.
             s.playSoundByIndex(1000, 0, 0, 1);
             s.playSoundByIndexWithValue(1000, 0, 0, 0.3f, 1);
         }, {{"tuk_walk.wav", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new system for each case, so that no name is marked when its calls begin.
        SFXSystem sfx(&manager);
        c.calls(sfx);
        EXPECT_EQ(playingSamples(), c.played);
        manager.debugSfxCategory();
        // The channels must fall silent before the next case, because playingSamples counts the
        // whole manager and would add what is left over to that case's result.
        ASSERT_TRUE(runFramesUntil([&] { return playingSamples().empty(); }));
    }
}

// The system copies the constants when it is built: the constant has its own value again before
// the first lookup, and index 40 still gives the changed name.
TEST_F(SFXSystemTest, TheTableHoldsTheConstantsAtConstruction)
{
    SoundManager& manager = makeManager();
    const std::string saved = SFX_WUZ_CROWNED;
    SFX_WUZ_CROWNED = "soul_pop";
    SFXSystem sfx(&manager);
    SFX_WUZ_CROWNED = saved;
    EXPECT_EQ(sfx.getSoundName(40), "soul_pop");
    EXPECT_EQ(sfx.getSoundName(0), "tuk_walk");
    EXPECT_EQ(sfx.getSoundName(24), sfx.getSoundName(25));
    EXPECT_EQ(sfx.getSoundName(47), "limbo_scr");
    sfx.playForPacket(40, Vector2(1000, 0), std::nullopt);
    EXPECT_EQ(playingSamples(), (std::map<std::string, int>{{"soul_pop.wav", 1}}));
}

TEST_F(SFXSystemTest, NothingPlaysWithEffectsOffOrWithoutACamera)
{
    const bool saved = DEBUGGING_SFX_DISABLED;
    const bool savedMaster = DEBUGGING_DISABLE_ALL_DEBUG_STUFF;
    DEBUGGING_SFX_DISABLED = true;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = false;
    SoundManager& manager = makeManager();
    // Both switches hold their test values only while the manager is constructed, so the silence
    // below rests on what it took from them then.
    DEBUGGING_SFX_DISABLED = saved;
    DEBUGGING_DISABLE_ALL_DEBUG_STUFF = savedMaster;
    SFXSystem sfx(&manager);
    sfx.playSoundByName(1000, 0, "soul_pop", 1);
    sfx.playUISound("soul_pop");
    sfx.playForPacket(40, Vector2(1000, 0), std::nullopt);
    // The mark records the request, not the sound: the name counts as played although no channel
    // plays it.
    EXPECT_TRUE(sfx.wasPlayedThisFrame("soul_pop"));
    EXPECT_TRUE(playingSamples().empty());
    deleteSoundManager();

    SoundManager& second = makeManager();
    // Removes the camera from set-up. A positioned sound then stays silent even at x = 1000, while
    // the menu sound needs no camera and still plays.
    setSoundCameraQuery(nullptr);
    SFXSystem noCamera(&second);
    noCamera.playSoundByName(1000, 0, "soul_pop", 0);
    noCamera.playMenuSound(0);
    EXPECT_EQ(playingSamples(), (std::map<std::string, int>{{"menu_move.wav", 1}}));
}

} // namespace
