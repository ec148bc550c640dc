/*
 * Checks where the camera ends up, by giving it characters, limits and region settings through
 * small doubles and reading its position, zoom, limits and shake offset after updates. The fixture
 * registers the doubles before a test, and the tests change their public fields between updates.
 * Many expectations rest on one long update that lets the smoothing finish, so the value read is
 * the target itself; short updates check the smoothing, the pan and the shakes. The last part
 * compares the view given to a whole scene with the view given to one node at a time.
 */
#include "Presentation/Camera.h"
#include "Presentation/CameraQueries.h"
#include "Presentation/CameraShake.h"

#include "Presentation/Scene.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

class TestCharacter final : public CameraCharacter
{
public:
    TestCharacter(Vector2 position, Vector2 velocity = Vector2(), bool latched = true)
        : position(position), velocity(velocity), latched(latched)
    {
    }
    Vector2 getPosition() const override { return position; }
    Vector2 getVelocity() const override { return velocity; }
    bool isFollowLatched() const override { return latched; }

    Vector2 position;
    Vector2 velocity;
    bool latched;
};

class TestClient final : public CameraClientServices
{
public:
    // The pointer leads into the optional itself, so it holds until the test resets or replaces
    // that slot. The range check comes first because the array has two entries; slot 2 or -1 gives
    // null just like an empty slot.
    const CameraCharacter* getPlayer(int32_t slot) const override
    {
        return slot >= 0 && slot < 2 && players[slot].has_value() ? &*players[slot] : nullptr;
    }
    std::optional<TestCharacter> players[2];
};

class TestLevel final : public CameraLevelServices
{
public:
    CameraSettings getCameraSettings(float x) const override
    {
        return settingsAt ? settingsAt(x) : defaultCameraSettings();
    }
    Vector2 getRespawnPosition(const Vector2&, int32_t) const override { return respawn; }
    int32_t getBoundsRight() const override { return boundsRight; }

    std::function<CameraSettings(float)> settingsAt;
    Vector2 respawn;
    int32_t boundsRight = 100000;
};

class TestGame final : public CameraGameQueries
{
public:
    float evaluateCurve(float) const override { return curve; }
    bool isDebugView() const override { return false; }
    float curve = -100000.0f;
};

// A camera over recording doubles of the three seams; the seams are emptied again afterwards.
class CameraWorld : public testing::Test
{
protected:
    void SetUp() override
    {
        setCameraClientServices(&client);
        setCameraLevelServices(&level);
        setCameraGameQueries(&game);
    }
    void TearDown() override
    {
        // The doubles are members and die with the fixture after this call, so the registered
        // pointers have to go first.
        setCameraClientServices(nullptr);
        setCameraLevelServices(nullptr);
        setCameraGameQueries(nullptr);
        // The pan test overwrites this global; putting it back here works even when an assertion
        // ends that test early.
        CAMERA_RESPAWN_PAN_DURATION = 1.0f;
    }

    TestClient client;
    TestLevel level;
    TestGame game;
    Camera camera;
};

// An update so long that the smoothing reaches the target (1 − 0.06^100 is 1 in floats).
constexpr float kSettle = 100.0f;

CameraSettings region(float zoom, float offset = 0.0f, bool vertical = false, bool followTop = true)
{
    CameraSettings settings = defaultCameraSettings();
    settings.zoom = zoom;
    settings.offset = offset;
    settings.vertical = vertical;
    settings.followTop = followTop;
    return settings;
}

} // namespace

TEST_F(CameraWorld, FollowsTheCharactersThroughTheRegionValues)
{
    const struct
    {
        const char* scenario;
        std::vector<Vector2> characters;
        CameraSettings settings;
        // Apart, the pair is followed at its middle, and the offset fades with the gap: 115 units
        // leave half of 10, so 57.5 + 5 = 62.5. Height 156 lies 28 below 128 and moves the view by
        // 14; height 300 would move it by 86 and is held to 20, giving 148.
        Vector2 position;
        // The zoom is 240 divided by the region's zoom, so 2 gives 120. Distance blends it towards
        // 240: at 115 units it is half-way, (120 + 240) / 2 = 180. A region that already shows
        // more, 0.5 giving 480, is not pulled back when they part.
        float zoom;
    } cases[] = {
        {"one character, full offset, region zoom unblended", {{100, 128}}, region(2.0f, 10.0f), {110, 128}, 120},
        {"together, region zoom 2", {{100, 128}, {100, 128}}, region(2.0f), {100, 128}, 120},
        {"230 apart: no offset, full zoom", {{0, 128}, {230, 128}}, region(2.0f, 10.0f), {115, 128}, 240},
        {"115 apart: half offset, half-way zoom", {{0, 128}, {115, 128}}, region(2.0f, 10.0f), {62.5f, 128}, 180},
        {"region zoom 0.5 together", {{100, 128}, {100, 128}}, region(0.5f), {100, 128}, 480},
        {"region zoom 0.5 apart", {{0, 128}, {230, 128}}, region(0.5f), {115, 128}, 480},
        {"below the band: half the deviation", {{10, 156}, {10, 156}}, region(1.0f), {10, 142}, 240},
        {"far below: capped at 20", {{10, 300}, {10, 300}}, region(1.0f), {10, 148}, 240},
        {"far above: capped at 20", {{10, 0}, {10, 0}}, region(1.0f), {10, 108}, 240},
        {"vertical, following the top", {{10, 50}, {10, 90}}, region(1.0f, 0, true, true), {10, 60}, 240},
        {"vertical, following the bottom", {{10, 50}, {10, 90}}, region(1.0f, 0, true, false), {10, 80}, 240},
        {"negative x", {{-400, 128}}, region(1.0f), {-400, 128}, 240},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        // A new camera for each case, because position, zoom and limits carry over from one update
        // to the next.
        Camera fresh;
        client.players[0].reset();
        client.players[1].reset();
        for (size_t i = 0; i < c.characters.size(); ++i) {
            client.players[i].emplace(c.characters[i]);
        }
        const CameraSettings settings = c.settings;
        level.settingsAt = [settings](float) { return settings; };
        fresh.update(kSettle);
        EXPECT_NEAR(fresh.getPosition().x, c.position.x, 1e-3f);
        EXPECT_NEAR(fresh.getPosition().y, c.position.y, 1e-3f);
        EXPECT_NEAR(fresh.getZoom(), c.zoom, 1e-3f);
    }
}

TEST_F(CameraWorld, LookAheadBuildsWithTheVelocityAndFadesWithSeparation)
{
    // 42 units per second for half a second builds half the largest look-ahead.
    client.players[0].emplace(Vector2(100, 128), Vector2(42, 0));
    camera.update(0.5f);
    // With the velocity gone, the long update settles the position without adding to the
    // look-ahead: 6 units stay, so 100 + 6 = 106 and the largest look-ahead is 12.
    client.players[0]->velocity = Vector2();
    camera.update(kSettle);
    EXPECT_NEAR(camera.getPosition().x, 106.0f, 1e-3f);
    // A second character far away takes it out of the target; it comes back when they meet.
    client.players[1].emplace(Vector2(330, 128));
    camera.update(kSettle);
    EXPECT_NEAR(camera.getPosition().x, 215.0f, 1e-3f);
    client.players[1]->position = Vector2(100, 128);
    camera.update(kSettle);
    // The same 106 as before shows that the separation hid the look-ahead and did not erase it.
    EXPECT_NEAR(camera.getPosition().x, 106.0f, 1e-3f);
}

TEST_F(CameraWorld, SmoothingCoversItsShareAndTheHeightWaitsForTheLatch)
{
    client.players[0].emplace(Vector2(100, 200), Vector2(), false);
    camera.update(1.0f);
    // 1 − (1 − 0.94)^1 of the way from the origin.
    EXPECT_NEAR(camera.getPosition().x, 94.0f, 1e-3f);
    EXPECT_EQ(camera.getPosition().y, 0.0f);
    // A new camera starts at zoom 70, so one second covers 0.94 of the 170 units to 240 and gives
    // 229.8.
    EXPECT_NEAR(camera.getZoom(), 70.0f + (240.0f - 70.0f) * 0.94f, 1e-3f);
    // The second character's latch counts only without the first.
    client.players[1].emplace(Vector2(100, 200));
    camera.update(kSettle);
    EXPECT_EQ(camera.getPosition().y, 0.0f);
    // Now the latched second character decides alone. Its height 200 is 72 below 128; half of that
    // exceeds the cap of 20, so the view settles at 148.
    client.players[0].reset();
    camera.update(kSettle);
    EXPECT_NEAR(camera.getPosition().y, 148.0f, 1e-3f);
}

TEST_F(CameraWorld, WithoutCharactersItSnapsToTheRespawnPointOnce)
{
    level.respawn = Vector2(40, 60);
    camera.update(0.016f);
    EXPECT_EQ(camera.getPosition(), Vector2(40, 60));
    level.respawn = Vector2(500, 500);
    camera.update(0.016f);
    EXPECT_EQ(camera.getPosition(), Vector2(40, 60));
    // A reset arms the snap again.
    camera.reset();
    camera.update(0.016f);
    EXPECT_EQ(camera.getPosition(), Vector2(500, 500));
}

TEST_F(CameraWorld, FrozenUpdatesDoNothing)
{
    client.players[0].emplace(Vector2(100, 128));
    camera.setFrozen(true);
    camera.update(kSettle);
    EXPECT_EQ(camera.getPosition(), Vector2());
    camera.setFrozen(false);
    camera.update(kSettle);
    EXPECT_NEAR(camera.getPosition().x, 100.0f, 1e-3f);
}

TEST_F(CameraWorld, TheLimitsKeepTheViewInsideTheLevel)
{
    const struct
    {
        const char* scenario;
        float characterX;
        // At zoom 240 the view around 500 starts at 500 - 120 = 380. A curve of 300 lies left of
        // that and becomes the limit; 450 lies inside the view and is not taken.
        float curve;
        int32_t boundsRight;
        // The right bound holds back the view's edge, not its centre: 560 - 120 = 440. At negative
        // x a bound of 20 would push the view left, yet the position stays at -50.
        float position;
        float leftLimit;
    } cases[] = {
        {"free", 500, -100000, 100000, 500, -100000},
        {"right edge", 500, -100000, 560, 440, -100000},
        {"curve left of the view becomes the limit", 500, 300, 100000, 500, 300},
        // A curve inside the view keeps the earlier limit (0 after a reset).
        {"curve inside the view", 500, 450, 100000, 500, 0},
        {"negative x leaves the limits", -50, 10, 20, -50, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        Camera fresh;
        client.players[0].emplace(Vector2(c.characterX, 128));
        game.curve = c.curve;
        level.boundsRight = c.boundsRight;
        fresh.update(kSettle);
        EXPECT_NEAR(fresh.getPosition().x, c.position, 1e-3f);
        EXPECT_EQ(fresh.getLeftLimit(), c.leftLimit);
        // The furthest x follows the character and not the held-back camera, 500 against 440 at
        // the right edge. It starts at 0, so -50 leaves it there.
        EXPECT_EQ(fresh.getFurthestX(), std::max(0.0f, c.characterX));
    }
}

// A frozen camera placed by its owner is moved inside the level's limits only when asked to, as an
// update would move it.
TEST_F(CameraWorld, APlacedFrozenCameraIsClampedToTheLevelOnRequest)
{
    const struct
    {
        const char* scenario;
        float placedX;
        // With zoom 100 the view reaches 50 to each side, so between the limits 0 and 560 the
        // centre may lie from 50 to 510.
        float clampedX;
    } cases[] = {
        {"inside", 300, 300},
        {"past the left limit", 20, 50},
        {"past the right edge", 540, 510},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        Camera placed;
        game.curve = 0.0f;
        level.boundsRight = 560;
        placed.setFrozen(true);
        placed.setZoom(100.0f);
        placed.setPosition(Vector2(c.placedX, 128));
        placed.update(kSettle);
        EXPECT_EQ(placed.getPosition().x, c.placedX);
        placed.clampToLevel();
        EXPECT_NEAR(placed.getPosition().x, c.clampedX, 1e-3f);
        EXPECT_EQ(placed.getPosition().y, 128.0f);
    }
}

TEST_F(CameraWorld, AViewWiderThanTheSpanBetweenTheLimitsIsCentredOnIt)
{
    // The first frame takes the curve as the left limit; in the second the view reaches past both.
    client.players[0].emplace(Vector2(700, 128));
    game.curve = 400.0f;
    camera.update(kSettle);
    EXPECT_EQ(camera.getLeftLimit(), 400.0f);
    // Around 500 the view runs from 380 to 620, wider than the 150 units from 400 to 550. Neither
    // edge can be kept, so the centre goes to (400 + 550) / 2 = 475. The curve now lies inside the
    // view and leaves the limit at 400.
    client.players[0]->position = Vector2(500, 128);
    level.boundsRight = 550;
    camera.update(kSettle);
    EXPECT_NEAR(camera.getPosition().x, 475.0f, 1e-3f);
}

TEST_F(CameraWorld, WithoutALevelThereAreNoLimitsAndTheDefaultSettings)
{
    setCameraLevelServices(nullptr);
    setCameraGameQueries(nullptr);
    camera.update(kSettle);
    // No respawn point: the snap goes to the origin.
    EXPECT_EQ(camera.getPosition(), Vector2());
    client.players[0].emplace(Vector2(5000, 300));
    camera.update(kSettle);
    EXPECT_NEAR(camera.getPosition().x, 5000.0f, 1e-2f);
    EXPECT_NEAR(camera.getPosition().y, CAMERA_Y_CENTER + CAMERA_MAX_Y_OFFSET, 1e-3f);
    EXPECT_NEAR(camera.getZoom(), CAMERA_ZOOM, 1e-3f);
    // Both limits read 0 while the camera stands at 5000: without a level they are not applied.
    EXPECT_EQ(camera.getLeftLimit(), 0.0f);
    EXPECT_EQ(camera.getRightLimit(), 0.0f);
    camera.startRespawnPan(Vector2(5, 0));
    camera.update(0.5f);
    camera.update(0.5f);
    // The pan ends at the default reference height.
    EXPECT_NEAR(camera.getPosition().y, CAMERA_Y_CENTER, 1e-3f);
}

TEST_F(CameraWorld, ANamedShakeReplacesItsNamesakeAndUnnamedOnesAccumulate)
{
    client.players[0].emplace(Vector2(100, 128));
    camera.addShake(new CameraShake("boom", 3, 1, 0.9f));
    camera.addShake(new CameraShake("", 1, 1, 0.9f));
    camera.addShake(new CameraShake("boom", 0.5f, 1, 0.9f));
    camera.addShake(new CameraShake("", 1, 1, 0.9f));
    EXPECT_EQ(camera.getShakeCount(), 3u);
    // Only the new "boom" (0.5) and the unnamed ones (1) are left: the offset stays within ±1.
    for (int i = 0; i < 50; ++i) {
        // Fifty steps make half a second, within the one-second durations, so the strengths have
        // not begun to fade. A surviving first "boom" of 3 could take the offset past 1.
        camera.update(0.01f);
        EXPECT_LE(std::fabs(camera.getShakeOffset().x), 1.0f);
        EXPECT_LE(std::fabs(camera.getShakeOffset().y), 1.0f);
    }
}

TEST_F(CameraWorld, OnlyTheStrongestShakeCounts)
{
    client.players[0].emplace(Vector2(100, 128));
    camera.addShake(new CameraShake("", 2, 10, 0.9f));
    camera.addShake(new CameraShake("", 5, 10, 0.9f));
    float largest = 0.0f;
    for (int i = 0; i < 400; ++i) {
        camera.update(0.001f);
        const Vector2 offset = camera.getShakeOffset();
        EXPECT_LE(std::fabs(offset.x), 5.0f);
        EXPECT_LE(std::fabs(offset.y), 5.0f);
        largest = std::max({largest, std::fabs(offset.x), std::fabs(offset.y)});
    }
    // The weaker shake alone stays within 2, so a larger offset must come from the stronger one.
    // Taking the maximum over 400 frames matters, as a single frame may happen to be near zero.
    EXPECT_GT(largest, 2.0f);
}

TEST(CameraShakeDecay, HoldsForItsDurationThenDecaysPerSixteenMilliseconds)
{
    CameraShake shake("", 1.0f, 0.5f, 0.9f);
    shake.update(0.25f);
    // Two quarters add up to exactly 0.5 in floats, so this ends right at the duration and the
    // strength is still whole.
    shake.update(0.25f);
    EXPECT_EQ(shake.getStrength(), 1.0f);
    shake.update(0.016f);
    EXPECT_NEAR(shake.getStrength(), 0.9f, 1e-5f);
    // Twice sixteen milliseconds counts as two steps, which makes three in all: 0.9 * 0.9 * 0.9 =
    // 0.729.
    shake.update(0.032f);
    EXPECT_NEAR(shake.getStrength(), 0.729f, 1e-5f);
    int steps = 0;
    // The step cap ends the loop if the shake never finishes. From 0.729, 41 more factors of 0.9
    // bring the strength below 0.01, so a count over 30 rules out an early end.
    while (!shake.isFinished() && steps < 1000) {
        shake.update(0.016f);
        ++steps;
    }
    EXPECT_LE(shake.getStrength(), 0.01f);
    EXPECT_GT(steps, 30);
}

TEST_F(CameraWorld, AFinishedShakeIsRemovedAndTheOffsetClears)
{
    client.players[0].emplace(Vector2(100, 128));
    // With no hold time the strength halves at each step and passes 0.01 at the seventh, 0.0078,
    // well within the 20 steps allowed.
    camera.addShake(new CameraShake("", 1.0f, 0.0f, 0.5f));
    for (int i = 0; i < 20 && camera.getShakeCount() > 0; ++i) {
        camera.update(0.016f);
    }
    EXPECT_EQ(camera.getShakeCount(), 0u);
    camera.update(0.016f);
    EXPECT_EQ(camera.getShakeOffset(), Vector2());
}

TEST_F(CameraWorld, SpansAreVisibleOnlyWhenTheyOverlapTheView)
{
    camera.setPosition(Vector2(0, 0));
    camera.setZoom(100.0f);
    const struct
    {
        // x is the centre of the span and w its whole width. The view runs from -50 to 50: a span
        // at 60 with width 20 starts at 50 and just touches it, which does not count, while one at
        // 59.9 starts at 49.9 and does.
        float x, w;
        bool visible;
    } cases[] = {{60, 20, false}, {59.9f, 20, true}, {-60, 20, false}, {-59.9f, 20, true}, {0, 0, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(camera.isSpanVisible(c.x, c.w), c.visible) << c.x;
    }
    EXPECT_TRUE(camera.isVerticalSpanInside(39.0f, 20.0f));
    EXPECT_FALSE(camera.isVerticalSpanInside(40.0f, 20.0f));
    EXPECT_EQ(camera.clampXToView(100.0f, 20.0f), 40.0f);
    EXPECT_EQ(camera.clampYToView(-100.0f, 20.0f), -40.0f);
    const Rectanglef view = camera.getVisibleRect();
    EXPECT_EQ(view.getLeft(), -50.0f);
    EXPECT_EQ(view.getRight(), 50.0f);
}

TEST_F(CameraWorld, TheRespawnPanRunsItsWholeDuration)
{
    for (const float duration : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(duration);
        CAMERA_RESPAWN_PAN_DURATION = duration;
        Camera fresh;
        fresh.setPosition(Vector2(0, 0));
        fresh.setZoom(100.0f);
        // Height 300 gives a live target of 148, different from the pan's end at 128, so the test
        // can tell which of the two the camera follows.
        client.players[0].emplace(Vector2(200, 300));
        level.settingsAt = [](float) { return region(1.0f); };
        fresh.startRespawnPan(Vector2(200, 0));
        // Half-way through, the ease of the half-way ease is half the distance.
        fresh.update(duration / 2);
        EXPECT_NEAR(fresh.getPosition().x, 100.0f, 1e-3f);
        EXPECT_NEAR(fresh.getPosition().y, 64.0f, 1e-3f);
        EXPECT_NEAR(fresh.getZoom(), 170.0f, 1e-3f);
        fresh.update(duration / 2);
        EXPECT_NEAR(fresh.getPosition().x, 200.0f, 1e-3f);
        EXPECT_NEAR(fresh.getPosition().y, 128.0f, 1e-3f);
        EXPECT_NEAR(fresh.getZoom(), 240.0f, 1e-3f);
        // The pan is over: the smoothing takes the height on to the live target.
        fresh.update(kSettle);
        EXPECT_NEAR(fresh.getPosition().y, 148.0f, 1e-3f);
    }
}

namespace {

bool sameBits(const Vectormath::Aos::Matrix4& a, const Vectormath::Aos::Matrix4& b)
{
    // Comparing bytes is stricter than comparing floats: 0 and -0 differ here.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A scene of one database per layer, released again.
struct LayeredScene
{
    explicit LayeredScene(const std::string& prefix, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            const std::string name = prefix + std::to_string(i);
            // EXPECT, because an ASSERT returns from its function and cannot be used in a
            // constructor.
            EXPECT_EQ(Ruviv::PDatabase::createDatabase(name.c_str(), nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
            layers.push_back(id);
        }
        scene = std::make_unique<Scene>(layers, 0);
    }
    ~LayeredScene()
    {
        // The scene goes first, since it was built on these databases.
        scene.reset();
        for (uint32_t id : layers) {
            releaseDatabase(id);
        }
    }
    LayeredScene(const LayeredScene&) = delete;
    LayeredScene& operator=(const LayeredScene&) = delete;

    std::vector<uint32_t> layers;
    std::unique_ptr<Scene> scene;
};

} // namespace

// Every layer's camera takes the view the camera gives one node on its own, to the bit, whether its
// layer's root lies where the others' do or has moved (a root placed like an earlier one, one of its
// own, one in between), over frames where the view moves, zooms and shakes and frames where it holds.
TEST_F(CameraWorld, EveryLayerCameraTakesTheViewAsIfPlacedAlone)
{
    using Vectormath::Aos::Matrix4;
    using Vectormath::Aos::Vector3;
    LayeredScene layered("cameraLayers", 6);
    LayeredScene alone("cameraAlone", 6);
    Matrix4 moved = Matrix4::identity();
    moved.setTranslation(Vector3(3.5f, -2.25f, 1.0f));
    const Matrix4 roots[] = {Matrix4::identity(), Matrix4::identity(), moved,
                             moved,               Matrix4::identity(), Matrix4::scale(Vector3(2.0f, 2.0f, 1.0f))};
    for (size_t i = 0; i < 6; ++i) {
        layered.scene->getRootNode(int32_t(i))->setLocalMatrix(roots[i]);
        alone.scene->getRootNode(int32_t(i))->setLocalMatrix(roots[i]);
    }
    // The second frame repeats the first, the third changes just the position and the fourth just
    // the zoom, so a stale value of either kind would show.
    const struct
    {
        Vector2 position;
        float zoom;
        bool shake;
    } frames[] = {
        {Vector2(0.0f, 0.0f), 40.0f, false},   {Vector2(0.0f, 0.0f), 40.0f, false},
        {Vector2(123.25f, -7.5f), 40.0f, false}, {Vector2(123.25f, -7.5f), 55.5f, false},
        {Vector2(-60.0f, 310.0f), 55.5f, true},  {Vector2(-60.0f, 310.0f), 12.0f, true},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << "at " << f.position.x << ", " << f.position.y << " zoom " << f.zoom);
        if (f.shake) {
            camera.addShake(new CameraShake("", 2.0f, 1.0f, 0.9f));
            // This update also moves the camera, which has no characters and snaps to the respawn
            // point, so the frame's position and zoom are set after it.
            camera.update(0.016f);
        }
        camera.setPosition(f.position);
        camera.setZoom(f.zoom);
        camera.applyToScene(*layered.scene);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            Ruviv::PCameraNode* node = layered.scene->getCameras()[i];
            Ruviv::PCameraNode* single = alone.scene->getCameras()[i];
            camera.applyToCameraNode(single);
            EXPECT_TRUE(sameBits(node->getLocalMatrix(), single->getLocalMatrix()));
            EXPECT_TRUE(sameBits(node->getGlobalMatrix(), single->getGlobalMatrix()));
            EXPECT_TRUE(sameBits(node->getProjection(), single->getProjection()));
            EXPECT_FLOAT_EQ(node->getRight(), f.zoom * 0.5f);
            // The view's eye is over the camera's place (a shake moves it a little) in every layer.
            EXPECT_NEAR(node->getGlobalMatrix().getTranslation().getX(), f.position.x, f.shake ? 3.0f : 1e-3f);
        }
    }
}
