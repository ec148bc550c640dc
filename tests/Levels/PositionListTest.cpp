/*
 * Tests lookups by x: first a list that keeps its records sorted by x, then the camera, music
 * zone, colour shift and start point queries of a level. The list tests build their input with one
 * helper and check the outcome of a search against a table. The level tests each make their own
 * level and add records by hand, some of them out of order, so a result that depended on the order
 * of adding would fail.
 */
#include "Levels/Level.h"
#include "Levels/PositionList.h"

#include "LevelTestSupport.h"

#include "Foundation/Constants.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Hands one record per key to the list, in the order given and with y 0, so sorting is left to the
// list.
PositionList<Vector2> pointsAt(const std::vector<float>& keys)
{
    PositionList<Vector2> list;
    for (float key : keys) {
        list.add(std::make_unique<Vector2>(key, 0.0f));
    }
    return list;
}

struct FindCase
{
    const char* what;
    std::vector<float> keys;
    float x;
    // Keys of the neighbours; NaN stands for none.
    float previous;
    float next;
    // How far x lies from previous to next; 0 with no next, 1 when only next exists.
    float t;
};

// NaN is unequal even to itself, so the test asks std::isnan and never compares with this
// constant. The last two rows also pass it as x.
constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

// With both neighbours, t is (x - previous) / (next - previous): 5 between 4 and 8 gives 1 / 4 =
// 0.25. For the keys 0.005 apart it is 0.0025 / 0.01 = 0.25, where their own gap would give 0.5.
// With equal keys, previous is the last of them, so next is the 3.
const FindCase kFindCases[] = {
    {"empty list", {}, 3.0f, kNone, kNone, 0.0f},
    {"left of the first", {2.0f, 4.0f}, 1.0f, kNone, 2.0f, 1.0f},
    {"at the first", {2.0f, 4.0f}, 2.0f, 2.0f, 4.0f, 0.0f},
    {"between, a quarter on", {2.0f, 4.0f}, 2.5f, 2.0f, 4.0f, 0.25f},
    {"at the last", {2.0f, 4.0f}, 4.0f, 4.0f, kNone, 0.0f},
    {"right of the last", {2.0f, 4.0f}, 9.0f, 4.0f, kNone, 0.0f},
    {"added out of order", {8.0f, 2.0f, 4.0f}, 5.0f, 4.0f, 8.0f, 0.25f},
    // Closer than 0.01: the span counts as 0.01, so t exceeds what the keys alone give.
    {"keys 0.005 apart", {1.0f, 1.005f, 3.0f}, 1.0025f, 1.0f, 1.005f, 0.25f},
    {"equal keys", {1.0f, 1.0f, 3.0f}, 1.0f, 1.0f, 3.0f, 0.0f},
    // A NaN position (a NaN constant) reads no record past the list's end.
    {"NaN in a one-record list", {2.0f}, kNone, kNone, 2.0f, 1.0f},
    {"NaN in a longer list", {2.0f, 4.0f, 6.0f}, kNone, kNone, 2.0f, 1.0f},
};

TEST(PositionList, FindGivesTheNeighboursAndHowFarBetween)
{
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.what);
        const PositionList<Vector2> list = pointsAt(c.keys);
        const auto found = list.find(c.x);
        if (std::isnan(c.previous)) {
            EXPECT_EQ(found.previous, nullptr);
        } else {
            ASSERT_NE(found.previous, nullptr);
            EXPECT_FLOAT_EQ(found.previous->x, c.previous);
        }
        if (std::isnan(c.next)) {
            EXPECT_EQ(found.next, nullptr);
        } else {
            ASSERT_NE(found.next, nullptr);
            EXPECT_FLOAT_EQ(found.next->x, c.next);
        }
        // Small gaps magnify float rounding (1.0025 - 1, divided by 0.01), so t gets a wider
        // tolerance than the keys.
        EXPECT_NEAR(found.t, c.t, 1e-3f);
    }
}

TEST(PositionList, StepsThroughTheSortedRecordsAndClears)
{
    PositionList<Vector2> list = pointsAt({5.0f, 1.0f, 3.0f});
    ASSERT_EQ(list.size(), 3u);
    const Vector2* first = &list.at(0);
    EXPECT_FLOAT_EQ(first->x, 1.0f);
    EXPECT_EQ(list.before(first), nullptr);
    ASSERT_NE(list.after(first), nullptr);
    EXPECT_FLOAT_EQ(list.after(first)->x, 3.0f);
    EXPECT_EQ(list.after(&list.at(2)), nullptr);
    EXPECT_EQ(list.before(&list.at(2)), &list.at(1));
    // A record the list does not hold has no successor; the answer is null, as at the ends.
    const Vector2 stranger;
    EXPECT_EQ(list.after(&stranger), nullptr);
    list.clear();
    EXPECT_TRUE(list.empty());
}

CameraData cameraAt(float x, float y, float zoom, float offset, bool vertical, bool followTop)
{
    CameraData data;
    data.position = Vector2(x, y);
    data.zoom = zoom;
    data.offset = offset;
    data.vertical = vertical;
    data.followTop = followTop;
    return data;
}

TEST(LevelCameraSettings, DefaultsOnePointAndInterpolationBetweenTwo)
{
    LevelsTest::RecordingGame game;
    Level level(game, LevelsTest::readPlans({}));
    CameraSettings none = level.getCameraSettingsAt(10.0f);
    EXPECT_FLOAT_EQ(none.y, CAMERA_Y_CENTER);
    EXPECT_FLOAT_EQ(none.zoom, 1.0f);
    EXPECT_FLOAT_EQ(none.offset, 0.0f);
    EXPECT_FALSE(none.vertical);
    EXPECT_TRUE(none.followTop);

    level.addCameraData(cameraAt(10.0f, 40.0f, 2.0f, 4.0f, true, false));
    for (float x : {0.0f, 10.0f, 50.0f}) {
        SCOPED_TRACE(x);
        CameraSettings one = level.getCameraSettingsAt(x);
        EXPECT_FLOAT_EQ(one.y, 40.0f);
        EXPECT_FLOAT_EQ(one.zoom, 2.0f);
        EXPECT_FLOAT_EQ(one.offset, 4.0f);
        EXPECT_TRUE(one.vertical);
        EXPECT_FALSE(one.followTop);
    }

    level.addCameraData(cameraAt(20.0f, 60.0f, 4.0f, -4.0f, false, true));
    // 15 is halfway from 10 to 20, so each number is the mean: y (40 + 60) / 2 = 50, zoom 3,
    // offset 0.
    CameraSettings between = level.getCameraSettingsAt(15.0f);
    EXPECT_FLOAT_EQ(between.y, 50.0f);
    EXPECT_FLOAT_EQ(between.zoom, 3.0f);
    EXPECT_FLOAT_EQ(between.offset, 0.0f);
    // The flags are the next point's.
    EXPECT_FALSE(between.vertical);
    EXPECT_TRUE(between.followTop);
}

TEST(LevelMusicZones, TheNearerZoneOfTheTwoAroundX)
{
    LevelsTest::RecordingGame game;
    Level level(game, LevelsTest::readPlans({}));
    EXPECT_EQ(level.getNearestMusicZone(3.0f), nullptr);
    MusicZone left;
    left.position = Vector2(10.0f, 0.0f);
    left.cue = "left";
    MusicZone right = left;
    right.position = Vector2(20.0f, 0.0f);
    right.cue = "right";
    level.addMusicZone(right);
    level.addMusicZone(left);
    // 15 is 5 away from both zones and the tie goes to the left; 15.5 is 5.5 from the left and 4.5
    // from the right.
    const struct
    {
        float x;
        const char* cue;
    } cases[] = {{0.0f, "left"}, {15.0f, "left"}, {15.5f, "right"}, {30.0f, "right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        ASSERT_NE(level.getNearestMusicZone(c.x), nullptr);
        EXPECT_EQ(level.getNearestMusicZone(c.x)->cue, c.cue);
    }
    EXPECT_EQ(level.findMusicZones(12.0f).previous->cue, "left");
}

TEST(LevelStartPoints, KeptPerCharacterAndEmptiedByClear)
{
    LevelsTest::RecordingGame game;
    Level level(game, LevelsTest::readPlans({}));
    level.addStartPoint(Vector2(5.0f, 1.0f), 1);
    level.addStartPoint(Vector2(2.0f, 1.0f), 1);
    level.addStartPoint(Vector2(3.0f, 1.0f), 0);
    ColorShift shift;
    level.addColorShift(shift);
    ASSERT_EQ(level.getStartPoints().size(), 2u);
    EXPECT_FLOAT_EQ(level.getStartPoints().at(1).at(0).x, 2.0f);
    EXPECT_EQ(level.getStartPoints().at(0).size(), 1u);
    // Clearing drops the characters' lists themselves, so the container is empty and not left with
    // two empty lists.
    level.clear();
    EXPECT_TRUE(level.getStartPoints().empty());
    EXPECT_TRUE(level.getColorShifts().empty());
    EXPECT_EQ(level.findColorShifts(0.0f).next, nullptr);
}

} // namespace
