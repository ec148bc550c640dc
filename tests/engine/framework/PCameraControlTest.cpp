/*
 * Checks camera movement on real nodes in a fresh database, from single moves up to updates of
 * whole scenes. The fixture builds cameras under chosen parents; the first tests pan, dolly,
 * orbit, look, zoom and frame with them and compare the resulting matrices or bounds with values
 * worked out by hand. The later tests go through an application subclass whose pad and mouse state
 * they write directly before calling its orbit, fly and update controls. A camera's global matrix
 * has to be current before a move, because expected positions are measured from it; recomputing it
 * afterwards shows whether the local matrix followed.
 */
#include "framework/PCameraControl.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PApplication.h"
#include "FrameworkTestSupport.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace Ruviv;
using FrameworkTest::expectMatrixNear;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// A quarter turn in radians, which swaps whole axes and so gives expected positions and directions
// made of plain numbers.
constexpr float kHalfPi = 1.5707964f;

// Compares component by component with non-fatal checks, so one failure still reports the other
// two. The default tolerance leaves room for the rounding of chained float matrix products.
void expectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR(actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR(actual.getZ(), expected.getZ(), tolerance);
}

// Adds one database per test to the framework fixture, along with helpers that create nodes in it.
// The database is looked up by the id that its creation hands back.
class PCameraControlTest : public FrameworkTest::FrameworkFixture
{
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        uint32_t id = 0;
        // A fatal failure here makes the test framework skip the test body, so no test runs on
        // with a null database.
        ASSERT_EQ(PDatabase::createDatabase("cameras", nullptr, id), PE_RESULT_NO_ERROR);
        database = PDatabaseRegistry::getDatabase(id);
    }

    template <typename T> T* make(const char* name)
    {
        T* object = nullptr;
        // The check is non-fatal because the fatal macros need a function returning void. A failed
        // creation is therefore recorded, and the caller goes on with whatever pointer it got.
        EXPECT_EQ(database->createObject(name, object), PE_RESULT_NO_ERROR);
        return object;
    }

    // A camera under a parent of the given transform, both global matrices up to date.
    PCameraNode* cameraUnder(const Matrix4& parentMatrix, const Matrix4& cameraLocal)
    {
        // The counter gives each pair its own names, since tests that loop over cases create
        // several parents and cameras in the same database.
        const std::string suffix = std::to_string(++count);
        auto* parent = make<PNode>(("parent" + suffix).c_str());
        auto* camera = make<PCameraNode>(("camera" + suffix).c_str());
        parent->setLocalMatrix(parentMatrix);
        camera->setLocalMatrix(cameraLocal);
        EXPECT_EQ(parent->addChild(camera), PE_RESULT_NO_ERROR);
        // This comes last because the global matrix depends on both local matrices and on the
        // parent link. Called before addChild, it would leave the parent's transform out.
        camera->updateGlobalMatrix();
        return camera;
    }

    PDatabase* database = nullptr;
    int count = 0;
};

// A parent transform with the label that the failure trace prints.
struct ParentCase
{
    const char* name;
    Matrix4 parent;
};

// The three parents make the relation between local and global matrices harder step by step. With
// the identity the two are equal, the rotation shows up moves applied in the wrong space, and the
// scale by 2 makes the camera's global axes two units long.
const ParentCase kParents[] = {
    {"no transform", Matrix4::identity()},
    {"rotated", Matrix4::rotationY(0.7f) * Matrix4::rotationX(-0.3f)},
    {"moved, rotated and scaled", Matrix4::translation(Vector3(3.0f, -2.0f, 1.0f)) *
                                      Matrix4::rotationZ(1.1f) * Matrix4::scale(Vector3(2.0f, 2.0f, 2.0f))},
};

// The moves change the global matrix; the local one must follow so that recomputing the global
// matrix from the parent gives the same place.
TEST_F(PCameraControlTest, MovesFollowTheCameraOwnAxesWhateverTheParent)
{
    const Matrix4 local = Matrix4::translation(Vector3(0.5f, 1.0f, 4.0f)) * Matrix4::rotationY(0.4f);
    for (const ParentCase& c : kParents) {
        SCOPED_TRACE(c.name);
        PCameraNode* camera = cameraUnder(c.parent, local);
        // Taken as a copy, since the moves below change the camera's own matrix and the expected
        // positions must stay relative to the start.
        const Matrix4 before = camera->getGlobalMatrix();
        // The columns are not normalised, so a pan by 1 is expected to cover one whole column.
        // Under the parent scaled by 2 that is two world units.
        const Vector3 x = before.getCol0().getXYZ();
        const Vector3 y = before.getCol1().getXYZ();
        const Vector3 z = before.getCol2().getXYZ();
        const Vector3 at = before.getTranslation();

        ASSERT_EQ(Extra::panCamera(camera, 1.0f, 0.0f), PE_RESULT_NO_ERROR);
        // Rebuilds the global matrix from the parent and the local matrix. A pan that had written
        // only the global matrix would lose its move here and fail the next check.
        camera->updateGlobalMatrix();
        expectVectorNear(camera->getGlobalMatrix().getTranslation(), at + x);

        // The moves add up: from the position already panned by x, this goes two y axes down and
        // half a z axis along. The axes read before the first move still hold, because panning and
        // dollying do not turn the camera.
        ASSERT_EQ(Extra::panCamera(camera, 0.0f, -2.0f), PE_RESULT_NO_ERROR);
        ASSERT_EQ(Extra::dollyCamera(camera, 0.5f), PE_RESULT_NO_ERROR);
        camera->updateGlobalMatrix();
        expectVectorNear(camera->getGlobalMatrix().getTranslation(), at + x - y * 2.0f + z * 0.5f);
        // The orientation never changes with these moves.
        expectMatrixNear(Matrix4(camera->getGlobalMatrix().getUpper3x3(), Vector3(0.0f)),
                         Matrix4(before.getUpper3x3(), Vector3(0.0f)), 1e-5f);
    }
}

// The targets lie away from the line of sight, so an orbit that re-aimed the camera at its target,
// instead of applying just the two angles, would change the matrix and fail.
TEST_F(PCameraControlTest, OrbitingByZeroAnglesLeavesTheMatrixAlone)
{
    for (const ParentCase& c : kParents) {
        SCOPED_TRACE(c.name);
        PCameraNode* camera = cameraUnder(c.parent, Matrix4::translation(Vector3(1.0f, 2.0f, 6.0f)));
        const Matrix4 before = camera->getGlobalMatrix();
        ASSERT_EQ(
            Extra::orbitCamera(camera, Vector3(4.0f, -1.0f, 2.0f), Vector3(0.0f, 1.0f, 0.0f), 0.0f, 0.0f),
            PE_RESULT_NO_ERROR);
        // Read without a recompute, so this checks the global matrix as the orbit itself left it.
        // The second half recomputes first and thereby checks the local matrix too.
        expectMatrixNear(camera->getGlobalMatrix(), before, 1e-5f);
        ASSERT_EQ(Extra::orbitCameraLocalUp(camera, Vector3(-3.0f, 0.0f, 0.0f), 0.0f, 0.0f),
                  PE_RESULT_NO_ERROR);
        camera->updateGlobalMatrix();
        expectMatrixNear(camera->getGlobalMatrix(), before, 1e-5f);
    }
}

// A right-handed quarter turn about y takes +z to +x: a camera five units in front of the target
// (looking at it) ends five units along +x, still looking at it.
TEST_F(PCameraControlTest, OrbitSwingsTheCameraAboutTheTarget)
{
    // With no rotation the camera looks down -z, so from z = 5 it faces the target at the origin.
    PCameraNode* camera = cameraUnder(Matrix4::identity(), Matrix4::translation(Vector3(0.0f, 0.0f, 5.0f)));
    // An up vector that is not of unit length is normalised.
    ASSERT_EQ(Extra::orbitCamera(camera, Vector3(0.0f), Vector3(0.0f, 3.0f, 0.0f), kHalfPi, 0.0f),
              PE_RESULT_NO_ERROR);
    expectVectorNear(camera->getGlobalMatrix().getTranslation(), Vector3(5.0f, 0.0f, 0.0f));
    // The z axis points away from the viewing direction. At (5, 0, 0) a z axis of (1, 0, 0) means
    // that the camera looks along -x, back at the origin.
    expectVectorNear(camera->getGlobalMatrix().getCol2().getXYZ(), Vector3(1.0f, 0.0f, 0.0f));

    // Tilting by a quarter turn about the camera's x axis (now -z) lifts it over the target.
    ASSERT_EQ(Extra::orbitCameraLocalUp(camera, Vector3(0.0f), 0.0f, -kHalfPi), PE_RESULT_NO_ERROR);
    // A turn by minus a quarter about -z equals a turn by plus a quarter about +z, which takes +x
    // to +y, so (5, 0, 0) becomes (0, 5, 0).
    expectVectorNear(camera->getGlobalMatrix().getTranslation(), Vector3(0.0f, 5.0f, 0.0f));
}

// Looking turns about the database's up vector and keeps the position.
TEST_F(PCameraControlTest, LookTurnsInPlaceAboutTheDatabaseUp)
{
    // With z as up, the two possible axes give different results: a quarter turn about y would
    // swing the camera's z axis to +x, while a turn about z leaves it alone.
    const float zUp[3] = {0.0f, 0.0f, 1.0f};
    database->setUp(zUp);
    PCameraNode* camera = cameraUnder(Matrix4::identity(), Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f)));
    ASSERT_EQ(Extra::lookCamera(camera, kHalfPi, 0.0f), PE_RESULT_NO_ERROR);
    expectVectorNear(camera->getGlobalMatrix().getTranslation(), Vector3(1.0f, 2.0f, 3.0f));
    // About +z a quarter turn takes +x to +y; the z axis stays.
    expectVectorNear(camera->getGlobalMatrix().getCol0().getXYZ(), Vector3(0.0f, 1.0f, 0.0f));
    expectVectorNear(camera->getGlobalMatrix().getCol2().getXYZ(), Vector3(0.0f, 0.0f, 1.0f));
    // A null camera is answered with an error code, even for angles that are not zero.
    EXPECT_EQ(Extra::lookCamera(nullptr, 1.0f, 1.0f), PE_RESULT_NULL_POINTER_ARGUMENT);
}

// One zoom step: the factor, the bounds before it and the bounds expected after it. Both arrays
// run left, right, bottom, top, the order in which setOrthographic takes them.
struct ZoomCase
{
    float factor;
    float bounds[4];
    float expected[4];
};

TEST_F(PCameraControlTest, OrthographicZoomGrowsEachHalfExtentByTheFactor)
{
    // In the second case the width is 60, so the half extent of 30 grows by 0.5 x 30 = 15 on both
    // sides, giving -35 and 55. The height of 8 has a half extent of 4 and grows by 2, giving -2
    // and 10. The centre stays at (10, 4), which a plain scaling of the bounds would shift.
    const ZoomCase kCases[] = {
        {0.5f, {-50.0f, 50.0f, -50.0f, 50.0f}, {-75.0f, 75.0f, -75.0f, 75.0f}},
        {0.5f, {-20.0f, 40.0f, 0.0f, 8.0f}, {-35.0f, 55.0f, -2.0f, 10.0f}},
        {-0.5f, {-50.0f, 50.0f, -10.0f, 10.0f}, {-25.0f, 25.0f, -5.0f, 5.0f}},
        {0.0f, {-1.0f, 3.0f, -2.0f, 2.0f}, {-1.0f, 3.0f, -2.0f, 2.0f}},
    };
    PCameraNode* camera = make<PCameraNode>("orthographic");
    camera->setIsPerspective(false);
    for (const ZoomCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << " left " << c.bounds[0]);
        // The same camera serves all cases, so its bounds are set anew here; otherwise one zoom
        // would build on the one before.
        camera->setOrthographic(c.bounds[0], c.bounds[1], c.bounds[2], c.bounds[3]);
        ASSERT_EQ(Extra::zoomOrthographic(camera, c.factor), PE_RESULT_NO_ERROR);
        EXPECT_FLOAT_EQ(camera->getLeft(), c.expected[0]);
        EXPECT_FLOAT_EQ(camera->getRight(), c.expected[1]);
        EXPECT_FLOAT_EQ(camera->getBottom(), c.expected[2]);
        EXPECT_FLOAT_EQ(camera->getTop(), c.expected[3]);
    }

    PCameraNode* perspective = make<PCameraNode>("perspective");
    // The orthographic bounds are set on this camera as well, so that the checks below can show
    // that a refused zoom leaves them untouched.
    perspective->setOrthographic(-50.0f, 50.0f, -50.0f, 50.0f);
    EXPECT_EQ(Extra::zoomOrthographic(perspective, 0.5f), PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(perspective->getLeft(), -50.0f);
    EXPECT_EQ(perspective->getRight(), 50.0f);
}

// After framing, the whole box lies in front of the camera beyond its near plane, inside its view,
// its centre on the view's centre, and it reaches most of the way to the view's edge.
TEST_F(PCameraControlTest, FrameBoundsPutsTheBoxInFrontAndFillsTheView)
{
    // A box given by two opposite corners in world space, and the local matrix the camera starts
    // from. That matrix may hold a translation too, which framing has to replace.
    struct BoxCase
    {
        const char* name;
        Vector3 minimum;
        Vector3 maximum;
        Matrix4 orientation;
    };
    const BoxCase kBoxes[] = {
        {"unit box, camera looking down -z", Vector3(-1.0f), Vector3(1.0f), Matrix4::identity()},
        {"long flat box far away, turned camera", Vector3(100.0f, 5.0f, -40.0f),
         Vector3(140.0f, 6.0f, -20.0f), Matrix4::rotationY(2.0f) * Matrix4::rotationX(-0.4f)},
        {"thin pole, camera behind the box", Vector3(-0.1f, 0.0f, -0.1f), Vector3(0.1f, 10.0f, 0.1f),
         Matrix4::translation(Vector3(0.0f, 0.0f, -50.0f)) * Matrix4::rotationY(3.0f)},
    };
    for (const BoxCase& c : kBoxes) {
        SCOPED_TRACE(c.name);
        PCameraNode* camera = cameraUnder(Matrix4::identity(), c.orientation);
        camera->setFOV(60.0f);
        camera->setNearPlane(0.1f);
        // Framing may move the camera but not turn it, so the rotation part is kept for
        // comparison.
        const Matrix4 before = camera->getGlobalMatrix();
        ASSERT_EQ(Extra::frameBounds(camera, c.minimum, c.maximum), PE_RESULT_NO_ERROR);
        expectMatrixNear(Matrix4(camera->getGlobalMatrix().getUpper3x3(), Vector3(0.0f)),
                         Matrix4(before.getUpper3x3(), Vector3(0.0f)), 1e-5f);
        // Collects the largest distance of a corner from the view's centre, horizontally or
        // vertically, on a scale where 1 is the view's edge.
        float extent = 0.0f;
        for (int i = 0; i < 8; ++i) {
            // The three low bits of i choose between minimum and maximum for x, y and z. Corner 5,
            // binary 101, takes the maximum x, the minimum y and the maximum z.
            const Point3 corner((i & 1) != 0 ? c.maximum.getX() : c.minimum.getX(),
                                (i & 2) != 0 ? c.maximum.getY() : c.minimum.getY(),
                                (i & 4) != 0 ? c.maximum.getZ() : c.minimum.getZ());
            const Vector4 eye = camera->getView() * Vector4(corner);
            // In view space the camera looks down -z, so a point beyond the near plane at 0.1 has
            // a z below -0.1.
            EXPECT_LT(eye.getZ(), -camera->getNearPlane()) << "corner " << i;
            const Vector4 clip = camera->getViewProjection() * Vector4(corner);
            extent = std::fmax(extent, std::fmax(std::fabs(clip.getX() / clip.getW()),
                                                 std::fabs(clip.getY() / clip.getW())));
        }
        EXPECT_LE(extent, 1.0f);
        // The lower bound rejects a camera placed needlessly far away, which the upper bound alone
        // would accept.
        EXPECT_GT(extent, 0.8f);
        const Vector4 centre = camera->getViewProjection() * Vector4(Point3((c.minimum + c.maximum) * 0.5f));
        EXPECT_NEAR(centre.getX() / centre.getW(), 0.0f, 1e-4f);
        EXPECT_NEAR(centre.getY() / centre.getW(), 0.0f, 1e-4f);
    }
    // Framing works by distance, which does not change the size of things in an orthographic view;
    // such a camera is refused.
    PCameraNode* orthographic = make<PCameraNode>("flat");
    orthographic->setIsPerspective(false);
    EXPECT_EQ(Extra::frameBounds(orthographic, Vector3(-1.0f), Vector3(1.0f)), PE_RESULT_INVALID_ARGUMENT);
}

// An application whose pad 0 and mouse the test sets.
class CameraApplication : public PApplication
{
public:
    float GetPadAxis(int axis, int pad) override
    {
        // Another pad, or an axis outside 0 to 3, reads as a stick at rest, so the array is not
        // indexed out of range.
        return pad == 0 && axis >= 0 && axis < 4 ? axes[axis] : 0.0f;
    }
    bool IsPadButtonDown(int button, int pad) override
    {
        // Button 14 answers from upButton and button 15 from downButton. Other buttons read as
        // released, so they cannot disturb a case.
        return pad == 0 && ((button == 14 && upButton) || (button == 15 && downButton));
    }

    // Axes 0 and 1 are the first stick's x and y, axes 2 and 3 the second stick's.
    float axes[4] = {};
    bool upButton = false;
    bool downButton = false;

    using PApplication::inputActivity;
    using PApplication::invertPadY;
    using PApplication::mouseDeltaX;
    using PApplication::mouseDeltaY;
    using PApplication::mouseLeftDown;
    using PApplication::mouseMiddleDown;
    using PApplication::mouseRightDown;
    using PApplication::padCameraControl;
    using PApplication::swapPadSticks;
};

// One input state and its expected effect. The members are filled by position in the table below,
// so their order here must not change without the table.
struct ControlCase
{
    const char* name;
    // Mouse motion since the last update, as whole counts.
    int dx, dy;
    bool left, right, middle;
    float axes[4];
    bool swap, invert, up, down;
    // Expected move in the camera's own axes (x, y, z), before any turn.
    Vector3 move;
    // When set, the test checks for a turn at constant distance from the target and does not look
    // at the expected move.
    bool turns;
};

// The camera starts at the origin with the identity orientation, so its axes are the world's.
TEST_F(PCameraControlTest, OrbitControlMapsMouseAndPadToMoves)
{
    // A speed other than 1 shows that moves are scaled by it.
    const float speed = 2.0f;
    // With a speed of 2, ten mouse counts to the right pan by 10 x 0.01 x 2 = 0.2, and five counts
    // of negative y pan up by 0.1. For the right button, the expected 0.1 equals (8 - 3) x 0.01 x
    // 2. A stick at 0.5 pans by 0.5 x 0.1 x 2 = 0.1, and a held pad button counts as a full
    // deflection, 0.2.
    const ControlCase kCases[] = {
        {"still", 0, 0, false, false, false, {}, false, false, false, false, Vector3(0.0f), false},
        {"middle button pans",
         10,
         -5,
         false,
         false,
         true,
         {},
         false,
         false,
         false,
         false,
         Vector3(0.2f, 0.1f, 0.0f),
         false},
        {"right button dollies",
         3,
         8,
         false,
         true,
         false,
         {},
         false,
         false,
         false,
         false,
         Vector3(0.0f, 0.0f, 0.1f),
         false},
        {"buttons without motion do nothing",
         0,
         0,
         true,
         true,
         true,
         {},
         false,
         false,
         false,
         false,
         Vector3(0.0f),
         false},
        {"left button orbits",
         20,
         0,
         true,
         false,
         false,
         {},
         false,
         false,
         false,
         false,
         Vector3(0.0f),
         true},
        {"first stick pans and dollies",
         0,
         0,
         false,
         false,
         false,
         {0.5f, 0.25f, 0.0f, 0.0f},
         false,
         false,
         false,
         false,
         Vector3(0.1f, 0.0f, -0.05f),
         false},
        {"pad buttons pan up and down",
         0,
         0,
         false,
         false,
         false,
         {},
         false,
         false,
         true,
         false,
         Vector3(0.0f, 0.2f, 0.0f),
         false},
        {"both pad buttons cancel",
         0,
         0,
         false,
         false,
         false,
         {},
         false,
         false,
         true,
         true,
         Vector3(0.0f),
         false},
        {"second stick orbits",
         0,
         0,
         false,
         false,
         false,
         {0.0f, 0.0f, 1.0f, 0.0f},
         false,
         false,
         false,
         false,
         Vector3(0.0f),
         true},
        {"swapped: second stick pans",
         0,
         0,
         false,
         false,
         false,
         {0.0f, 0.0f, 0.5f, 0.0f},
         true,
         false,
         false,
         false,
         Vector3(0.1f, 0.0f, 0.0f),
         false},
        {"swapped: first stick orbits",
         0,
         0,
         false,
         false,
         false,
         {1.0f, 0.0f, 0.0f, 0.0f},
         true,
         false,
         false,
         false,
         Vector3(0.0f),
         true},
    };
    for (const ControlCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new application and a new camera per case keep input and position from carrying over.
        // The control is called directly, so the input activity flag need not be set.
        CameraApplication application;
        application.mouseDeltaX = c.dx;
        application.mouseDeltaY = c.dy;
        application.mouseLeftDown = c.left;
        application.mouseRightDown = c.right;
        application.mouseMiddleDown = c.middle;
        std::copy(std::begin(c.axes), std::end(c.axes), application.axes);
        application.swapPadSticks = c.swap;
        application.invertPadY = c.invert;
        application.upButton = c.up;
        application.downButton = c.down;
        PCameraNode* camera = cameraUnder(Matrix4::identity(), Matrix4::identity());
        // The orbit target lies ahead of the camera.
        application.orbitControl(camera, Vector3(0.0f, 0.0f, -10.0f), speed);
        // No recompute comes before this, so the control itself has to leave the global matrix up
        // to date.
        const Matrix4& after = camera->getGlobalMatrix();
        if (c.turns) {
            // The z component is the cosine of the angle between the old and new z axes. Staying
            // below 0.99999 takes a turn of more than about 0.0045 radians, which rounding alone
            // does not produce.
            EXPECT_LT(after.getCol2().getZ(), 0.99999f);
            // An orbit keeps the distance to the target.
            EXPECT_NEAR(length(after.getTranslation() - Vector3(0.0f, 0.0f, -10.0f)), 10.0f, 1e-4f);
        } else {
            expectVectorNear(after.getTranslation(), c.move);
            expectMatrixNear(Matrix4(after.getUpper3x3(), Vector3(0.0f)), Matrix4::identity(), 1e-6f);
        }
    }
}

// The pad's y turns the other way when inverted; without pad control the pad is ignored.
TEST_F(PCameraControlTest, FlyControlLooksWithTheSecondStickAndInvertsItsY)
{
    // Holds the y component of the camera's z axis, first for the normal and then for the inverted
    // pad.
    float pitch[2] = {};
    for (int invert = 0; invert < 2; ++invert) {
        CameraApplication application;
        application.invertPadY = invert != 0;
        application.axes[3] = 1.0f;
        PCameraNode* camera =
            cameraUnder(Matrix4::identity(), Matrix4::translation(Vector3(1.0f, 1.0f, 1.0f)));
        application.flyControl(camera, 1.0f, 2.0f);
        // The first stick is at rest, so looking must leave the position alone.
        expectVectorNear(camera->getGlobalMatrix().getTranslation(), Vector3(1.0f, 1.0f, 1.0f));
        // Turning about the camera's x axis by 0.015 x 2 tilts its z axis by that angle.
        pitch[invert] = camera->getGlobalMatrix().getCol2().getY();
    }
    // A turn by +0.03 about x takes the z axis to (0, -sin 0.03, cos 0.03); the inverted pad turns
    // by -0.03 and flips the sign.
    EXPECT_NEAR(pitch[0], -std::sin(0.03f), 1e-5f);
    EXPECT_NEAR(pitch[1], std::sin(0.03f), 1e-5f);

    // Both sticks are deflected here, one to move and one to turn. The tolerance of 0 asks for an
    // untouched matrix, not merely a close one.
    CameraApplication application;
    application.padCameraControl = false;
    application.axes[0] = 1.0f;
    application.axes[2] = 1.0f;
    PCameraNode* camera = cameraUnder(Matrix4::identity(), Matrix4::identity());
    application.flyControl(camera, 1.0f, 1.0f);
    expectMatrixNear(camera->getGlobalMatrix(), Matrix4::identity(), 0.0f);
}

TEST_F(PCameraControlTest, UpdateCamerasFliesThePerspectiveCameraOfEachScene)
{
    auto* root = make<PRootNode>("root");
    ASSERT_EQ(database->addScene(root), PE_RESULT_NO_ERROR);
    auto* flat = make<PCameraNode>("flatCamera");
    // The orthographic camera comes ahead of the perspective one among the children, so an update
    // that simply took the first camera would move the wrong one.
    flat->setIsPerspective(false);
    auto* camera = make<PCameraNode>("sceneCamera");
    ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
    // Added last, the orthographic camera stands first and is passed over.
    ASSERT_EQ(root->addChild(flat), PE_RESULT_NO_ERROR);

    CameraApplication application;
    application.mouseDeltaX = 10;
    application.mouseMiddleDown = true;

    // Nothing happens without input activity, even for a database that is not there.
    application.setSceneDatabase(database->getId() + 100);
    EXPECT_TRUE(application.updateCameras(1.0f, 1.0f));
    application.inputActivity = true;
    // With activity pending, the missing database makes the update fail. The flag stays set, so
    // the input is still there for the next update, which uses it.
    EXPECT_FALSE(application.updateCameras(1.0f, 1.0f));
    EXPECT_TRUE(application.inputActivity);

    application.setSceneDatabase(database->getId());
    EXPECT_TRUE(application.updateCameras(3.0f, 1.0f));
    EXPECT_FALSE(application.inputActivity);
    // Ten counts with the middle button held at a move speed of 3 pan by 10 x 0.01 x 3 = 0.3 along
    // x.
    expectVectorNear(camera->getGlobalMatrix().getTranslation(), Vector3(0.3f, 0.0f, 0.0f));
    expectMatrixNear(flat->getGlobalMatrix(), Matrix4::identity(), 0.0f);
    // The activity is used up: the next update moves nothing.
    EXPECT_TRUE(application.updateCameras(3.0f, 1.0f));
    expectVectorNear(camera->getGlobalMatrix().getTranslation(), Vector3(0.3f, 0.0f, 0.0f));
}

} // namespace
