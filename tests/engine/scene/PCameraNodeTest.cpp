/*
 * Checks the matrices a camera derives from its values: the full projection, the projection of a
 * part of the view, and the view and view-projection matrices. The projection is read straight
 * after a setter, while the view matrices are read after updateGlobalMatrix and then
 * updateViewMatrices. Expected results are worked-out numbers, matrices built by Vectormath, or
 * relations that must hold between two results. The last two tests carry cameras through a clone
 * and through a saved and loaded database, and compare the projections that come out.
 */
#include "scene/PCameraNode.h"

#include "core/PDatabase.h"
#include "support/DatabaseFileTestSupport.h"
#include "support/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using namespace EngineTest;
using Ruviv::PCameraNode;
using Ruviv::PNode;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Elements are addressed by column first, then row, as Vectormath stores them. A tolerance of 0
// asks for equal values, but still lets 0 and -0 pass as the same.
void expectMatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.getElem(column, row), expected.getElem(column, row), tolerance)
                << "column " << column << " row " << row;
        }
    }
}

// Compares the bytes of each float, so it is stricter than expectMatrixNear with a tolerance of 0:
// 0 and -0 are different here, although they compare equal as numbers.
void expectSameBits(const Matrix4& actual, const Matrix4& expected)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const float a = actual.getElem(column, row);
            const float b = expected.getElem(column, row);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(float)), 0)
                << "column " << column << " row " << row << ": " << a << " and " << b;
        }
    }
}

// Normalised device coordinates of a view-space point under a projection.
Vector3 project(const Matrix4& projection, const Point3& point)
{
    // Building a Vector4 from a Point3 sets w to 1, so translation applies. Under a perspective
    // projection the resulting clip w is -z, which means the point must not lie at z = 0; under an
    // orthographic one w stays 1.
    const Vector4 clip = projection * Vector4(point);
    return clip.getXYZ() * (1.0f / clip.getW());
}

class PCameraNodeTest : public SceneFixture
{
};

TEST_F(PCameraNodeTest, DefaultCameraHasTheDefaultPerspective)
{
    auto* camera = make<PCameraNode>("camera");
    EXPECT_TRUE(camera->isPerspective());
    const Matrix4& p = camera->getProjection();
    // These follow from a 45 degree field of view, aspect 1, near 0.1 and far 10000. The scale is
    // 1 / tan(22.5 degrees) = 2.4142137. The depth terms are (far + near) / (near - far) = 10000.1
    // / -9999.9 and 2 * far * near / (near - far) = 2000 / -9999.9.
    EXPECT_NEAR(p.getElem(0, 0), 2.4142137f, 1e-6f);
    EXPECT_NEAR(p.getElem(1, 1), 2.4142137f, 1e-6f);
    EXPECT_NEAR(p.getElem(2, 2), -1.00002f, 1e-6f);
    EXPECT_EQ(p.getElem(2, 3), -1.0f);
    EXPECT_NEAR(p.getElem(3, 2), -0.200002f, 1e-6f);
    EXPECT_EQ(p.getElem(3, 3), 0.0f);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Marks the five elements a symmetric perspective matrix fills, plus none of the
            // zeros: (0,0), (1,1), (2,2), (2,3) and (3,2). An off-centre term in column 2 would
            // fail the check below.
            const bool used =
                (column == row && column < 3) || (column == 2 && row == 3) || (column == 3 && row == 2);
            if (!used) {
                EXPECT_EQ(p.getElem(column, row), 0.0f) << "column " << column << " row " << row;
            }
        }
    }
}

TEST_F(PCameraNodeTest, SettersRecomputeOnlyOnChange)
{
    auto* camera = make<CountingCamera>("camera");
    ASSERT_EQ(camera->updates, 0) << "the constructor's own update runs before the class is complete";
    struct SetterCase
    {
        const char* what;
        void (*apply)(PCameraNode*);
        int updates;
    };
    // The rows run in order on one camera, and each leaves its value behind for the next. An
    // "unchanged" row therefore has to come before the "changed" row of the same setter, while the
    // camera still holds the default it repeats.
    const SetterCase cases[] = {
        {"FOV unchanged", [](PCameraNode* c) { c->setFOV(45.0f); }, 0},
        {"FOV changed", [](PCameraNode* c) { c->setFOV(60.0f); }, 1},
        {"near unchanged", [](PCameraNode* c) { c->setNearPlane(0.1f); }, 0},
        {"near changed", [](PCameraNode* c) { c->setNearPlane(1.0f); }, 1},
        {"far unchanged", [](PCameraNode* c) { c->setFarPlane(10000.0f); }, 0},
        {"far changed", [](PCameraNode* c) { c->setFarPlane(500.0f); }, 1},
        {"aspect unchanged", [](PCameraNode* c) { c->setAspect(1.0f); }, 0},
        {"aspect changed", [](PCameraNode* c) { c->setAspect(1.5f); }, 1},
        {"perspective unchanged", [](PCameraNode* c) { c->setIsPerspective(true); }, 0},
        {"perspective changed", [](PCameraNode* c) { c->setIsPerspective(false); }, 1},
        {"orthographic bounds, always", [](PCameraNode* c) { c->setOrthographic(-1.0f, 1.0f, -1.0f, 1.0f); },
         1},
    };
    for (const SetterCase& setter : cases) {
        SCOPED_TRACE(setter.what);
        // Clearing the count here keeps the updates of earlier rows out of this row's result.
        camera->updates = 0;
        setter.apply(camera);
        EXPECT_EQ(camera->updates, setter.updates);
    }
    // The camera has gathered every change from the table: near 1, far 500, aspect 1.5 and
    // orthographic bounds of -1 to 1. The aspect divides the vertical bounds, giving about -0.667
    // to 0.667. The field of view of 60 plays no part in an orthographic projection.
    const Matrix4 expected = Matrix4::orthographic(-1.0f, 1.0f, -1.0f / 1.5f, 1.0f / 1.5f, 1.0f, 500.0f);
    expectMatrixNear(camera->getProjection(), expected, 1e-6f);
}

TEST_F(PCameraNodeTest, OrthographicDividesTheVerticalExtentByTheAspect)
{
    auto* camera = make<PCameraNode>("camera");
    camera->setIsPerspective(false);
    camera->setAspect(2.0f);
    camera->setOrthographic(-1.0f, 1.0f, -1.0f, 1.0f);
    EXPECT_NEAR(camera->getProjection().getElem(1, 1), 2.0f, 1e-6f) << "the extent is halved to [-0.5, 0.5]";
    EXPECT_NEAR(camera->getProjection().getElem(0, 0), 1.0f, 1e-6f);

    // Off-centre bounds keep their centre: [0, 4] becomes [1, 3].
    camera->setOrthographic(-50.0f, 50.0f, 0.0f, 4.0f);
    // The centre is 2 and the half extent of 2 is divided by the aspect of 2, leaving 1 on each
    // side. So y = 1 lands on the bottom edge and y = 3 on the top edge.
    EXPECT_NEAR(project(camera->getProjection(), Point3(0.0f, 1.0f, -1.0f)).getY(), -1.0f, 1e-6f);
    EXPECT_NEAR(project(camera->getProjection(), Point3(0.0f, 3.0f, -1.0f)).getY(), 1.0f, 1e-6f);
}

TEST_F(PCameraNodeTest, SubRectProjectionShowsThePartOfTheView)
{
    auto* camera = make<PCameraNode>("camera");
    camera->setAspect(1.6f);
    camera->setFOV(60.0f);

    // Here x0 equals x1, so the part has no width and scaling by 2 / (x1 - x0) would divide by
    // zero. The full projection must come back exactly, hence the tolerance of 0.
    Matrix4 sub;
    camera->getSubRectProjection(sub, 0.25f, -1.0f, 0.25f, 1.0f);
    expectMatrixNear(sub, camera->getProjection(), 0.0f);
    // A rect covering the whole view is computed like another part, so a small rounding difference
    // is accepted.
    camera->getSubRectProjection(sub, -1.0f, -1.0f, 1.0f, 1.0f);
    expectMatrixNear(sub, camera->getProjection(), 1e-5f);

    struct RectCase
    {
        const char* what;
        bool perspective;
        float bounds[4];
        float rect[4];
    };
    // The aspect of 1.6 set above still holds for the orthographic rows. In the last one, the
    // vertical bounds -90 to 30 have centre -30 and half extent 60 / 1.6 = 37.5, so the view
    // really spans -67.5 to 7.5.
    const RectCase cases[] = {
        {"perspective, a corner", true, {-1.0f, 1.0f, -1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}},
        {"perspective, a strip", true, {-1.0f, 1.0f, -1.0f, 1.0f}, {-0.5f, -1.0f, 0.25f, 1.0f}},
        {"orthographic, centred bounds", false, {-2.0f, 2.0f, -1.0f, 1.0f}, {-0.5f, 0.0f, 0.5f, 0.75f}},
        {"orthographic, off-centre bounds", false, {-50.0f, 10.0f, -90.0f, 30.0f}, {0.0f, -1.0f, 1.0f, 0.5f}},
    };
    for (const RectCase& rect : cases) {
        SCOPED_TRACE(rect.what);
        camera->setIsPerspective(rect.perspective);
        camera->setOrthographic(rect.bounds[0], rect.bounds[1], rect.bounds[2], rect.bounds[3]);
        const float x0 = rect.rect[0], y0 = rect.rect[1], x1 = rect.rect[2], y1 = rect.rect[3];
        camera->getSubRectProjection(sub, x0, y0, x1, y1);
        // A view-space point that the full projection shows at (x, y) in the view, the sub-rect
        // projection must show at the same place of the part, stretched to the whole clip space.
        const Matrix4 inverseProjection = Vectormath::Aos::inverse(camera->getProjection());
        // Two opposite corners, a third corner and the middle of the part show both its scale and
        // its offset.
        const float samples[][2] = {{x0, y0}, {x1, y1}, {x0, y1}, {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}};
        for (const auto& sample : samples) {
            // Takes the sample back from the view to view space at depth 0.5, between the near and
            // far planes. The inverse yields a homogeneous point, so it must be divided by its w
            // before it can be projected again.
            const Vector4 clip = inverseProjection * Vector4(sample[0], sample[1], 0.5f, 1.0f);
            const Point3 viewPoint(clip.getXYZ() * (1.0f / clip.getW()));
            const Vector3 full = project(camera->getProjection(), viewPoint);
            const Vector3 part = project(sub, viewPoint);
            // Maps x0 to -1 and x1 to 1. For the strip from -0.5 to 0.25, its middle at -0.125
            // gives (-0.25 + 0.25) / 0.75 = 0. Depth must not change, as the part covers the same
            // near and far planes.
            EXPECT_NEAR(part.getX(), (2.0f * full.getX() - (x0 + x1)) / (x1 - x0), 1e-4f);
            EXPECT_NEAR(part.getY(), (2.0f * full.getY() - (y0 + y1)) / (y1 - y0), 1e-4f);
            EXPECT_NEAR(part.getZ(), full.getZ(), 1e-4f);
        }
    }
}

TEST_F(PCameraNodeTest, ViewMatricesFollowThePlacedCamera)
{
    PNode* rig = make("rig");
    auto* camera = make<PCameraNode>("camera");
    ASSERT_EQ(rig->addChild(camera), Ruviv::PE_RESULT_NO_ERROR);
    rig->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 10.0f, 0.0f)));
    camera->lookAt(Point3(0.0f, 0.0f, 30.0f), Point3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    // The global matrix has to be brought up to date first, since the view matrix is checked below
    // as its inverse.
    camera->updateGlobalMatrix();
    camera->updateViewMatrices();

    expectMatrixNear(camera->getView() * camera->getGlobalMatrix(), Matrix4::identity(), 1e-5f);
    expectMatrixNear(camera->getViewProjection(), camera->getProjection() * camera->getView(), 1e-5f);
    // The eye passed to lookAt must land on the view's origin even though the camera's parent is
    // moved up by 10.
    const Point3 eyeInView = camera->getView() * Point3(0.0f, 0.0f, 30.0f);
    EXPECT_NEAR(length(Vector3(eyeInView)), 0.0f, 1e-5f);

    // Depth: the near plane at -1 and the far plane at 1, in front of the camera along -z.
    struct DepthCase
    {
        const char* what;
        float distance;
        float depth;
    };
    const DepthCase cases[] = {
        {"near plane", 0.1f, -1.0f},
        {"far plane", 10000.0f, 1.0f},
    };
    for (const DepthCase& depth : cases) {
        SCOPED_TRACE(depth.what);
        // Depth is very steep at the near plane: at distance 0.1 it changes about 20 times as fast
        // as the distance. Rounding in 30 - 0.1 is magnified accordingly, which the tolerance
        // allows for.
        EXPECT_NEAR(camera->getDepth(Point3(0.0f, 0.0f, 30.0f - depth.distance)), depth.depth, 1e-3f);
    }

    camera->setIsPerspective(false);
    camera->setNearPlane(1.0f);
    camera->setFarPlane(21.0f);
    camera->updateViewMatrices();
    // The point is 30 - 19 = 11 in front of the camera, halfway between the planes at 1 and 21.
    // Orthographic depth is linear, so halfway gives 0.
    EXPECT_NEAR(camera->getDepth(Point3(0.0f, 0.0f, 19.0f)), 0.0f, 1e-5f) << "orthographic: z itself";
}

TEST_F(PCameraNodeTest, CloneKeepsTheCamerasProjection)
{
    auto* perspective = make<PCameraNode>("perspective");
    perspective->setFOV(70.0f);
    perspective->setAspect(1.7777778f);
    perspective->setNearPlane(0.5f);
    perspective->setFarPlane(800.0f);
    auto* orthographic = make<PCameraNode>("orthographic");
    orthographic->setIsPerspective(false);
    orthographic->setOrthographic(-50.0f, 50.0f, -90.0f, 30.0f);
    // An orthographic projection can take a near plane behind the camera, so a negative value must
    // survive cloning too.
    orthographic->setNearPlane(-1.0f);
    // The orthographic projection depends on the aspect as well.
    orthographic->setAspect(2.0f);

    for (PCameraNode* source : {perspective, orthographic}) {
        SCOPED_TRACE(source->getName());
        Ruviv::PObject* object = nullptr;
        ASSERT_EQ(source->clone(nullptr, object), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_TRUE(object->isA(&PCameraNode::classDescriptor));
        auto* copy = static_cast<PCameraNode*>(object);
        EXPECT_EQ(copy->isPerspective(), source->isPerspective());
        EXPECT_EQ(copy->getNearPlane(), source->getNearPlane());
        EXPECT_EQ(copy->getFarPlane(), source->getFarPlane());
        // The copy's projection is compared without touching a setter on it, so the clone itself
        // must have left it matching the copied values.
        expectMatrixNear(copy->getProjection(), source->getProjection(), 0.0f);
    }
}

// A load recomputes the projection only when a value it depends on differs from a new camera's, as
// the setters do; in both forms the loaded projection must still be, bit for bit, the one its values
// give.
TEST_F(PCameraNodeTest, LoadedCamerasProjectWhatTheirValuesGive)
{
    struct CameraCase
    {
        const char* name;
        bool perspective;
        float fov;
        float aspect;
        float nearPlane;
        float farPlane;
    };
    // The first row holds the defaults. The next five each change one value, and the last two
    // switch to orthographic, the second of them with another aspect as well. A dependency
    // overlooked when loading would leave that row with a stale projection.
    const CameraCase cases[] = {
        {"made", true, 45.0f, 1.0f, 0.1f, 10000.0f},
        {"wider", true, 70.0f, 1.0f, 0.1f, 10000.0f},
        {"widescreen", true, 45.0f, 1.7777778f, 0.1f, 10000.0f},
        {"nearer", true, 45.0f, 1.0f, 0.01f, 10000.0f},
        {"shallow", true, 45.0f, 1.0f, 0.1f, 50.0f},
        {"negativeZeroNear", true, 45.0f, 1.0f, -0.0f, 10000.0f},
        {"orthographic", false, 45.0f, 1.0f, 0.1f, 10000.0f},
        {"orthographicWide", false, 45.0f, 2.0f, 0.1f, 10000.0f},
    };
    for (const CameraCase& c : cases) {
        auto* camera = make<PCameraNode>(c.name);
        camera->setIsPerspective(c.perspective);
        camera->setFOV(c.fov);
        camera->setAspect(c.aspect);
        camera->setNearPlane(c.nearPlane);
        camera->setFarPlane(c.farPlane);
    }
    auto* bounded = make<PCameraNode>("bounded");
    bounded->setIsPerspective(false);
    bounded->setOrthographic(-4.0f, 4.0f, -3.0f, 3.0f);

    // Each round loads into a fresh database, and the reference cameras are made there too. The
    // source database thus holds the same nine cameras when it is saved a second time.
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        Ruviv::PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        ASSERT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::save(database, binary)),
                  Ruviv::PE_RESULT_NO_ERROR);
        int made = 0;
        for (const char* name : {"made", "wider", "widescreen", "nearer", "shallow", "negativeZeroNear",
                                 "orthographic", "orthographicWide", "bounded"}) {
            SCOPED_TRACE(name);
            auto* loaded = static_cast<PCameraNode*>(to->findObject(name));
            ASSERT_NE(loaded, nullptr);
            // The counter gives each reference camera a name of its own within the database.
            auto* reference = make<PCameraNode>(("reference" + std::to_string(++made)).c_str(), to);
            reference->setIsPerspective(loaded->isPerspective());
            reference->setFOV(loaded->getFOV());
            reference->setAspect(loaded->getAspect());
            reference->setNearPlane(loaded->getNearPlane());
            reference->setFarPlane(loaded->getFarPlane());
            // Setting the bounds recomputes the projection even when they are unchanged. Coming
            // last, it makes the reference projection a result of all the loaded values together,
            // also for the row that repeats the defaults.
            reference->setOrthographic(loaded->getLeft(), loaded->getRight(), loaded->getBottom(),
                                       loaded->getTop());
            expectSameBits(loaded->getProjection(), reference->getProjection());
        }
    }
}

} // namespace
