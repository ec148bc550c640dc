/*
 * Checks where a pair of eyes is placed, which quads it is built from and which constants the
 * shape presets carry. The placement tests run in ClientWorld: each sets up a FakeEyeOwner, builds
 * Eyes on it, steps them where movement matters and compares the render node's local matrix with
 * one composed by hand. World positions have y down and the matrices y up, so an owner at (3, -4)
 * is expected at (3, 4). The quad and preset tests call static functions of Eyes and EyeShape and
 * need neither an owner nor a render node.
 */
#include "ClientTestSupport.h"
#include "EyeTestSupport.h"

#include "Client/EyeShape.h"
#include "Client/Eyes.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Presentation/SceneGeometryNode.h"

#include "render/PRenderNode.h"
#include "scene/PJointNode.h"
#include "scene/PNode.h"

#include "../support/MakeObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using ClientTest::ClientWorld;
using ClientTest::expectMatrixNear;
using ClientTest::FakeEyeOwner;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBaseDepth = 1.0f;
// The base depth + 2.5.
constexpr float kDepth = 3.5f;

// The callers pass y already negated, in scene terms with y up.
Matrix4 translation(float x, float y, float z)
{
    return Matrix4::translation(Vector3(x, y, z));
}

// Multiplied on the right of a translation, this mirrors the eyes about their own point and leaves
// that point in place: translation(3, 4, z) * flip(-1, 1) still has its origin at (3, 4). The z
// scale stays 1, so the depth is unaffected.
Matrix4 flip(float x, float y)
{
    return Matrix4::scale(Vector3(x, y, 1.0f));
}

// The angles are fractions of pi: 0.2 allows 36 degrees up and 0.1 allows 18 degrees down. Because
// the two limits differ, swapping them would fail the clamping rows. Fields not set here keep
// EyeShape's defaults.
EyeShape testShape()
{
    EyeShape shape;
    shape.stanceOffsetFocusedX = 0.4f;
    shape.maxUpAngle = 0.2f;
    shape.maxDownAngle = 0.1f;
    return shape;
}

struct PlacementCase
{
    const char* name;
    int32_t facing;
    int32_t side;
    // The target below is handed to the eyes only when this is true; in the other rows it is a
    // placeholder.
    bool hasTarget;
    // World coordinates, y down; the owner stands at (3, -4): the scene point (3, 4).
    Vector2 target;
    // In radians. It is expected to turn with the facing: 0.3 gives a rotation of 0.3 facing
    // right, -0.3 inside the mirrored matrix facing left, and nothing when facing is 0.
    float tilt;
    bool keepsUnmirrored;
    bool alwaysMirrored;
    // Composed from left to right as position, mirroring, rotation, shift. The order matters: the
    // shift comes after the rotation, so it runs along the turned direction and not along the
    // world's x axis.
    Matrix4 expected;
};

// Eyes without bones sit on the owner's position (y negated) at their depth, mirrored by facing and
// by side, turned to a target in front within the shape's angles and shifted towards the facing
// side while they have one.
TEST_F(ClientWorld, EyesWithoutBonesArePlacedFromTheOwner)
{
    const Matrix4 at = translation(3.0f, 4.0f, kDepth);
    // The expected limits repeat testShape's 0.2 and 0.1 and must change with them. Down is
    // negative because a positive rotationZ turns towards positive y, which is up here.
    const float maxUp = kPi * 0.2f;
    const float maxDown = -kPi * 0.1f;
    // The angle is that of the target seen from (3, -4). For (13, -5) it is 10 ahead and 1 up, so
    // atan2(1, 10). For (3.0001, -14) it is almost 90 degrees, cut to 36; the tiny x offset keeps
    // that target in front. For (4, 10) it is about 86 degrees down, cut to 18. In the last row
    // the rotations by -0.3 and 0.3 cancel, but the shift between them is still turned, to about
    // (0.382, -0.118).
    const PlacementCase cases[] = {
        {"facing right", 1, 1, false, {}, 0.0f, false, false, at},
        {"facing left mirrors", -1, 1, false, {}, 0.0f, false, false, at * flip(-1, 1)},
        {"facing left, kept unmirrored", -1, 1, false, {}, 0.0f, true, false, at},
        {"always mirrored", 1, 1, false, {}, 0.0f, false, true, at * flip(-1, 1)},
        {"no facing", 0, 1, false, {}, 0.0f, false, false, at},
        {"below the split", 1, 0, false, {}, 0.0f, false, false, at * flip(1, -1)},
        {"below the split facing left", -1, 0, false, {}, 0.0f, false, false, at * flip(-1, -1)},
        {"target ahead on the level",
         1,
         1,
         true,
         {13.0f, -4.0f},
         0.0f,
         false,
         false,
         at * translation(0.4f, 0.0f, 0.0f)},
        {"target ahead and a little up",
         1,
         1,
         true,
         {13.0f, -5.0f},
         0.0f,
         false,
         false,
         at * Matrix4::rotationZ(std::atan2(1.0f, 10.0f)) * translation(0.4f, 0.0f, 0.0f)},
        {"target straight above is clamped",
         1,
         1,
         true,
         {3.0001f, -14.0f},
         0.0f,
         false,
         false,
         at * Matrix4::rotationZ(maxUp) * translation(0.4f, 0.0f, 0.0f)},
        {"target far below is clamped",
         1,
         1,
         true,
         {4.0f, 10.0f},
         0.0f,
         false,
         false,
         at * Matrix4::rotationZ(maxDown) * translation(0.4f, 0.0f, 0.0f)},
        {"target behind is not looked at",
         1,
         1,
         true,
         {-7.0f, -14.0f},
         0.0f,
         false,
         false,
         at * translation(0.4f, 0.0f, 0.0f)},
        {"facing left, target ahead up",
         -1,
         1,
         true,
         {-7.0f, -5.0f},
         0.0f,
         false,
         false,
         at * flip(-1, 1) * Matrix4::rotationZ(std::atan2(1.0f, 10.0f)) * translation(0.4f, 0.0f, 0.0f)},
        {"below the split, target ahead further down",
         1,
         0,
         true,
         {13.0f, -3.0f},
         0.0f,
         false,
         false,
         at * flip(1, -1) * Matrix4::rotationZ(std::atan2(1.0f, 10.0f)) * translation(0.4f, 0.0f, 0.0f)},
        {"no facing, target straight ahead of nothing",
         0,
         1,
         true,
         {13.0f, -14.0f},
         0.0f,
         false,
         false,
         at * translation(-0.4f, 0.0f, 0.0f)},
        {"tilt without a target", 1, 1, false, {}, 0.3f, false, false, at * Matrix4::rotationZ(0.3f)},
        {"tilt facing left",
         -1,
         1,
         false,
         {},
         0.3f,
         false,
         false,
         at * flip(-1, 1) * Matrix4::rotationZ(-0.3f)},
        {"tilt without facing", 0, 1, false, {}, 0.3f, false, false, at},
        {"a target cancels the tilt",
         1,
         1,
         true,
         {13.0f, -4.0f},
         0.3f,
         false,
         false,
         at * Matrix4::rotationZ(-0.3f) * translation(0.4f, 0.0f, 0.0f) * Matrix4::rotationZ(0.3f)},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEyeOwner owner;
        owner.facing = c.facing;
        owner.side = c.side;
        owner.position = Vector2(3.0f, -4.0f);
        owner.keepsUnmirrored = c.keepsUnmirrored;
        owner.alwaysMirrored = c.alwaysMirrored;
        // The eyes get a pointer to the owner, so the owner is declared first and outlives them. A
        // new pair for each row keeps a target or tilt from leaking into the next one.
        Eyes eyes(&owner, testShape(), kBaseDepth, 1, -1, true, 0);
        // Fatal on purpose, as the node is dereferenced below; a failure here ends the whole test,
        // not just the row.
        ASSERT_NE(eyes.getNode(), nullptr);
        eyes.setTilt(c.tilt);
        if (c.hasTarget) {
            eyes.setLookTarget(c.target);
        }
        // One step of a sixtieth of a second has to reach the full expected angle and shift, so a
        // turn spread over several frames would fail here.
        eyes.update(1.0f / 60.0f);
        expectMatrixNear(eyes.getNode()->renderNode->getLocalMatrix(), c.expected, 1e-5f);
    }
}

// With bones the eye point is the eye bone, the up direction points to the up bone and the pair
// turns around the middle of hip and spine, moved by the centre offset; the depth comes from the
// model's root.
TEST_F(ClientWorld, EyesFollowTheBonesOfTheirModel)
{
    // The joints are created and attached between this lock and the unlock after the loop. The
    // result is checked because makeObject needs the database pointer.
    Ruviv::PDatabase* database = lockDatabase(databases[0], kDatabaseExclusive);
    ASSERT_NE(database, nullptr);
    Ruviv::PNode* root = TestSupport::makeObject<Ruviv::PNode>(database, "eyeRoot");
    // The positions are relative to the root and have y up. Hip and Spine01 have their middle at
    // (0, 1), and OmhoogKijkBot lies at (1, 1) from Eye, which is the 45 degree tilt expected
    // below.
    const struct
    {
        const char* name;
        Vector3 at;
    } bones[] = {
        {"Eye", {1, 2, 0}}, {"OmhoogKijkBot", {2, 3, 0}}, {"Hip", {0, 0, 0}}, {"Spine01", {0, 2, 0}}};
    for (const auto& bone : bones) {
        Ruviv::PNode* joint = TestSupport::makeObject<Ruviv::PJointNode>(database, bone.name);
        joint->setLocalMatrix(Matrix4::translation(bone.at));
        ASSERT_EQ(root->addChild(joint), Ruviv::PE_RESULT_NO_ERROR);
    }
    unlockDatabase(databases[0]);
    // The root's z of 0.5 plus the same 2.5 that separates kBaseDepth from kDepth gives the depth
    // of 3.0 checked below.
    root->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, 0.5f)));

    EyeShape shape = testShape();
    shape.centerOffsetX = 0.25f;
    // Each expected matrix is the pivot followed by the eye point relative to it. With sign 1 the
    // pivot is (0.25, 1) and the eye bone at (1, 2) is (0.75, 1) away; with sign -1 the pivot is
    // (-0.25, 1) and the distance (1.25, 1). Both add up to (1, 2), so without a turn of the pair
    // the centre offset does not move it. Without an eye bone the owner's (3, 4) is (2.75, 3) from
    // the pivot.
    const struct
    {
        const char* name;
        const char* eye;
        const char* up;
        int32_t centerSign;
        Matrix4 expected;
    } cases[] = {
        // Pivot (0, 1) + (0.25, 0); the up bone lies 45 degrees to the right of straight up.
        {"all bones", "Eye", "OmhoogKijkBot", 1,
         translation(0.25f, 1.0f, 3.0f) * translation(0.75f, 1.0f, 0.0f) * Matrix4::rotationZ(-kPi / 4.0f)},
        {"centre offset sign -1", "Eye", "OmhoogKijkBot", -1,
         translation(-0.25f, 1.0f, 3.0f) * translation(1.25f, 1.0f, 0.0f) * Matrix4::rotationZ(-kPi / 4.0f)},
        {"no up bone: straight up", "Eye", "Missing", 1,
         translation(0.25f, 1.0f, 3.0f) * translation(0.75f, 1.0f, 0.0f)},
        {"no eye bone: the owner's position", "Missing", "Missing", 1,
         translation(0.25f, 1.0f, 3.0f) * translation(2.75f, 3.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEyeOwner owner;
        owner.position = Vector2(3.0f, -4.0f);
        Eyes eyes(&owner, root, c.eye, c.up, "Hip", "Spine01", shape, c.centerSign, -1, true, 0);
        ASSERT_NE(eyes.getNode(), nullptr);
        EXPECT_FLOAT_EQ(eyes.getDepth(), 3.0f);
        // No update has run yet: the constructor itself has to place the eyes.
        expectMatrixNear(eyes.getNode()->renderNode->getLocalMatrix(), c.expected, 1e-5f);
        // The eye point is returned in world coordinates, y down, so the bone at (1, 2) reads as
        // (1, -2) and the fallback is the owner's own (3, -4).
        const Vector2 eyePoint = eyes.getEyePosition();
        // The std::string makes this a comparison of text; two plain literals would compare their
        // addresses.
        EXPECT_FLOAT_EQ(eyePoint.x, c.eye == std::string("Eye") ? 1.0f : 3.0f);
        EXPECT_FLOAT_EQ(eyePoint.y, c.eye == std::string("Eye") ? -2.0f : -4.0f);
    }
}

// The crawler's turn-around slide: from the eye point less twice the stance offset to the eye point
// (direction 1) or back, eased, without rotation or mirroring by facing; ignored while one runs or
// for no duration, and placement as usual once it ends.
TEST_F(ClientWorld, TheTurnAroundSlideMovesTheEyesAcross)
{
    // With a stance offset of 1.2 the slide spans 2.4, from x = 3 - 2.4 = 0.6 to x = 3. An elapsed
    // 0.1 of the 0.2 seconds is halfway, and the easing must give the exact middle there, 1.8, in
    // both directions. At 0 seconds the direction decides which end is shown.
    const struct
    {
        const char* name;
        float stanceOffsetX;
        int32_t direction;
        int32_t side;
        float elapsed;
        Matrix4 expected;
    } cases[] = {
        {"stance 0 keeps the eyes still", 0.0f, 1, 1, 0.1f, translation(3.0f, 4.0f, kDepth)},
        {"halfway towards positive x", 1.2f, 1, 1, 0.1f, translation(1.8f, 4.0f, kDepth)},
        {"halfway back", 1.2f, -1, 1, 0.1f, translation(1.8f, 4.0f, kDepth)},
        {"just started towards positive x", 1.2f, 1, 1, 0.0f, translation(0.6f, 4.0f, kDepth)},
        {"just started back", 1.2f, -1, 1, 0.0f, translation(3.0f, 4.0f, kDepth)},
        {"below the split", 1.2f, 1, 0, 0.1f, translation(1.8f, 4.0f, kDepth) * flip(1, -1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEyeOwner owner;
        // Facing left would normally mirror the eyes. No expected matrix has that flip, so this
        // shows that the slide leaves facing out, while side 0 still flips y.
        owner.facing = -1;
        owner.side = c.side;
        owner.position = Vector2(3.0f, -4.0f);
        EyeShape shape = testShape();
        shape.stanceOffsetX = c.stanceOffsetX;
        Eyes eyes(&owner, shape, kBaseDepth, 1, -1, true, 0);
        // Outside a slide this target, ahead and above for an owner facing left, would turn and
        // shift the eyes; during the slide it must have no effect.
        eyes.setLookTarget(Vector2(-10.0f, -20.0f));
        eyes.startPan(0.2f, c.direction);
        // This second call has to be ignored. If it replaced the running slide, 0.1 of 5 seconds
        // would leave the eyes near the opposite end instead of at 1.8.
        eyes.startPan(5.0f, -c.direction);
        eyes.update(c.elapsed);
        expectMatrixNear(eyes.getNode()->renderNode->getLocalMatrix(), c.expected, 1e-5f);
    }

    // The second part uses one pair of eyes throughout, since it checks what carries over from one
    // update to the next.
    FakeEyeOwner owner;
    owner.position = Vector2(3.0f, -4.0f);
    Eyes eyes(&owner, testShape(), kBaseDepth, 1, -1, true, 0);
    eyes.startPan(0.0f, 1);
    eyes.startPan(-1.0f, 1);
    // Moving the owner after the two refused calls makes ordinary placement visible: the eyes must
    // follow to x = 5 at the next update.
    owner.position = Vector2(5.0f, -4.0f);
    eyes.update(0.0f);
    expectMatrixNear(eyes.getNode()->renderNode->getLocalMatrix(), translation(5.0f, 4.0f, kDepth), 1e-5f);

    eyes.startPan(0.2f, 1);
    // The new x of 6 separates the two outcomes below: a matrix still at 5 was left alone, one at
    // 6 was placed anew.
    owner.position = Vector2(6.0f, -4.0f);
    // 0.25 seconds is past the slide's 0.2, so this update is the one that ends it.
    eyes.update(0.25f);
    // The frame that ends the slide places nothing; the next one places as usual.
    expectMatrixNear(eyes.getNode()->renderNode->getLocalMatrix(), translation(5.0f, 4.0f, kDepth), 1e-5f);
    eyes.update(0.0f);
    expectMatrixNear(eyes.getNode()->renderNode->getLocalMatrix(), translation(6.0f, 4.0f, kDepth), 1e-5f);
}

// Each eye is an upper cap, a body and a lower cap; anomaly sizes replace one eye's width or height
// and anomaly offsets move that eye alone.
TEST(EyeQuads, FollowTheShapeAndItsAnomalies)
{
    // A size of -1 means no anomaly. The eyes' centres lie at x = -0.7 and 0.7, half the stance
    // width of 1.4, and at y = 0.2, with y growing downwards. The left body therefore starts at
    // -0.7 - 0.3 = -1.0 and 0.2 - 0.35 = -0.15. A height of 1.1 moves its top to 0.2 - 0.55 =
    // -0.35. A right width of 1.0 gives a cap 0.5 high starting at 0.7 - 0.5 = 0.2, with its top
    // at -0.15 - 0.5 = -0.65.
    const struct
    {
        const char* name;
        float leftHeight;
        float rightWidth;
        float leftOffsetY;
        // Top-left corner and size of the left body, then of the right upper cap.
        Rectanglef leftBody;
        Rectanglef rightCap;
    } cases[] = {
        {"symmetric", -1.0f, -1.0f, 0.0f, {-1.0f, -0.15f, 0.6f, 0.7f}, {0.4f, -0.45f, 0.6f, 0.3f}},
        {"taller left eye", 1.1f, -1.0f, 0.0f, {-1.0f, -0.35f, 0.6f, 1.1f}, {0.4f, -0.45f, 0.6f, 0.3f}},
        {"wider right eye", -1.0f, 1.0f, 0.0f, {-1.0f, -0.15f, 0.6f, 0.7f}, {0.2f, -0.65f, 1.0f, 0.5f}},
        {"lower left eye", -1.0f, -1.0f, 0.5f, {-1.0f, 0.35f, 0.6f, 0.7f}, {0.4f, -0.45f, 0.6f, 0.3f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EyeShape shape;
        shape.width = 0.6f;
        shape.height = 0.7f;
        shape.stanceWidth = 1.4f;
        shape.stanceOffsetY = 0.2f;
        shape.anomalyLeftHeight = c.leftHeight;
        shape.anomalyRightWidth = c.rightWidth;
        shape.anomalyLeftOffsetY = c.leftOffsetY;
        const std::vector<Rectanglef> quads = Eyes::buildQuads(shape, false);
        // Fatal because fixed indices are read below: 0 to 2 are the left eye's upper cap, body
        // and lower cap, 3 to 5 the right eye's.
        ASSERT_EQ(quads.size(), 6u);
        for (const auto& [actual, expected] :
             {std::pair{quads[1], c.leftBody}, std::pair{quads[3], c.rightCap}}) {
            EXPECT_NEAR(actual.getLeft(), expected.getLeft(), 1e-6f);
            EXPECT_NEAR(actual.getTop(), expected.getTop(), 1e-6f);
            EXPECT_NEAR(actual.getRight(), expected.getRight(), 1e-6f);
            EXPECT_NEAR(actual.getBottom(), expected.getBottom(), 1e-6f);
        }
        // The caps close the body above and below.
        EXPECT_NEAR(quads[0].getBottom(), quads[1].getTop(), 1e-6f);
        EXPECT_NEAR(quads[2].getTop(), quads[1].getBottom(), 1e-6f);
        // A cap is half as high as the eye is wide, 0.3 for a width of 0.6, whatever the body's
        // height.
        EXPECT_NEAR(quads[2].getBottom() - quads[2].getTop(),
                    (quads[1].getRight() - quads[1].getLeft()) / 2.0f, 1e-6f);
    }
}

} // namespace

namespace {

// Each preset's sizes, angles and swatch with the built-in constants (the crawlers' angles are the
// constants table's, the bouncers').
TEST(EyeShapePresets, CarryTheirFamiliesConstants)
{
    // The angles are fractions of pi, as in testShape. In the row scaled by 2, the width, height
    // and stance width are twice the big bouncer's (0.9 to 1.8, 1.05 to 2.1, 1.5 to 3.0), while
    // the focused offset of 1.7 and the angles stay unscaled.
    const struct
    {
        const char* name;
        EyeShape shape;
        float width, height, stanceX, stanceY, stanceWidth, focused, maxUp, maxDown;
        Vector2i swatch;
    } cases[] = {
        {"Pim", EyeShape::makePim(), 0.6f, 0.7f, 0.0f, 0.2f, 1.4f, 0.0f, 0.25f, 0.25f, {10, 2}},
        {"Lox", EyeShape::makeLox(), 0.6f, 0.7f, 0.0f, -0.8f, 1.1f, 0.0f, 0.25f, 0.25f, {11, 2}},
        {"Wuz", EyeShape::makeWuz(), 0.6f, 0.7f, 0.0f, -0.2f, 1.55f, 0.0f, 0.25f, 0.25f, {8, 2}},
        {"Tuk", EyeShape::makeTuk(), 0.6f, 0.7f, 0.0f, 0.0f, 1.3f, 0.0f, 0.25f, 0.25f, {10, 2}},
        {"level man", EyeShape::makeLevelMan(), 0.6f, 0.7f, 0.0f, 0.0f, 1.3f, 0.0f, 0.25f, 0.25f, {7, 2}},
        {"inhabitant", EyeShape::makeInhabitant(), 0.4f, 0.3f, 0.6f, 0.0f, 0.7f, 0.0f, 0.2f, 0.2f, {9, 2}},
        {"bouncer", EyeShape::makeBouncer(), 0.6f, 0.7f, 0.0f, 0.0f, 1.3f, 1.7f, 0.2f, 0.1f, {12, 2}},
        {"big bouncer", EyeShape::makeBigBouncer(), 0.9f, 1.05f, 0.0f, 0.0f, 1.5f, 1.7f, 0.2f, 0.1f, {12, 2}},
        {"big bouncer at 2",
         EyeShape::makeBigBouncerScaled(2.0f),
         1.8f,
         2.1f,
         0.0f,
         0.0f,
         3.0f,
         1.7f,
         0.2f,
         0.1f,
         {12, 2}},
        {"crawler", EyeShape::makeCrawler(), 0.5f, 0.6f, 1.2f, -1.05f, 0.9f, 0.0f, 0.2f, 0.1f, {12, 2}},
        {"big crawler",
         EyeShape::makeBigCrawler(),
         0.75f,
         0.9f,
         1.7f,
         -1.5f,
         2.0f,
         0.0f,
         0.2f,
         0.1f,
         {12, 2}},
        {"huge crawler",
         EyeShape::makeHugeCrawler(),
         1.5f,
         1.9f,
         3.2f,
         -4.0f,
         3.0f,
         0.0f,
         0.2f,
         0.1f,
         {12, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.shape.width, c.width);
        EXPECT_FLOAT_EQ(c.shape.height, c.height);
        EXPECT_FLOAT_EQ(c.shape.stanceOffsetX, c.stanceX);
        EXPECT_FLOAT_EQ(c.shape.stanceOffsetY, c.stanceY);
        EXPECT_FLOAT_EQ(c.shape.stanceWidth, c.stanceWidth);
        EXPECT_FLOAT_EQ(c.shape.stanceOffsetFocusedX, c.focused);
        EXPECT_FLOAT_EQ(c.shape.maxUpAngle, c.maxUp);
        EXPECT_FLOAT_EQ(c.shape.maxDownAngle, c.maxDown);
        EXPECT_EQ(c.shape.eyeSwatch, c.swatch);
        // -1 is the mark for no anomaly, so a preset must leave both eyes at the common size.
        EXPECT_EQ(c.shape.anomalyLeftWidth, -1.0f);
        EXPECT_EQ(c.shape.anomalyRightHeight, -1.0f);
    }
}

// Transition eyes: the first character's size and the common stance width at the transition zoom,
// each times its own random factor.
TEST(EyeShapePresets, TransitionEyesDrawTheirSizeAndStance)
{
    // At this scale the width of 0.6 becomes about 0.0171 and the stance width of 1.3 about
    // 0.0371.
    const float k = 2.0f / 70.0f;
    // The factors are random, so the bounds are tested over many draws; a range that is only
    // slightly too wide can still slip through.
    for (int i = 0; i < 50; ++i) {
        const EyeShape shape = EyeShape::makeTransitionEye();
        EXPECT_EQ(shape.eyeSwatch, Vector2i(5, 1));
        EXPECT_GE(shape.width, 0.6f * k * 0.8f - 1e-6f);
        EXPECT_LE(shape.width, 0.6f * k * 1.4f + 1e-6f);
        // Width and height must share one factor: the ratio stays at 0.7 / 0.6, about 1.167, for
        // any draw. The stance width has its own, wider range of 0.7 to 1.8.
        EXPECT_NEAR(shape.height / shape.width, 0.7f / 0.6f, 1e-4f);
        EXPECT_GE(shape.stanceWidth, 1.3f * k * 0.7f - 1e-6f);
        EXPECT_LE(shape.stanceWidth, 1.3f * k * 1.8f + 1e-6f);
        EXPECT_FLOAT_EQ(shape.maxUpAngle, 0.25f);
    }
}

} // namespace
