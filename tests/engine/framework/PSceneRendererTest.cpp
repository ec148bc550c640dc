/*
 * Checks which instances the scene renderer draws, in which order and through which camera. Tests
 * build small scenes in the fixture's database, render them and read the draw calls back from the
 * render interface's log, so no picture is needed. Two ways of rendering are compared throughout:
 * a walk from the scene's root, which does not enter zones, and one that starts at the zones
 * holding the camera. The log grows from render to render, so a test that renders again clears it
 * first.
 */
#include "ExecutorTestSupport.h"

#include "base/PPointerList.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroupPass.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ExecutorTest;
using namespace Ruviv;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Lines = std::vector<std::string>;

// Has every bit set, so the render mask excludes no group that has at least one pass bit.
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Adds scene-building helpers to the executor fixture. Where a helper takes a database, null means
// the fixture's own; the parent passed in should then belong to the same one.
class SceneRendererTest : public ExecutorFixture
{
protected:
    // The base fixture comes first because groups and materials are created through it. The two
    // materials differ in the last group argument, which puts the glass instances among the sorted
    // ones.
    void SetUp() override
    {
        ExecutorFixture::SetUp();
        opaque = material(group("opaqueGroup", 1), "opaque");
        glass = material(group("glassGroup", 1, true), "glass");
    }

    // A root node listed as a scene of the database.
    PRootNode* scene(const char* name, PDatabase* in = nullptr)
    {
        auto* root = make<PRootNode>(name, in);
        EXPECT_EQ((in != nullptr ? in : database)->addScene(root), PE_RESULT_NO_ERROR);
        return root;
    }
    // A camera below parent at the position, looking along -z.
    PCameraNode* cameraAt(const char* name, PNode* parent, const Vector3& at, PDatabase* in = nullptr)
    {
        auto* c = make<PCameraNode>(name, in);
        c->setLocalMatrix(Matrix4::translation(at));
        EXPECT_EQ(parent->addChild(c), PE_RESULT_NO_ERROR);
        return c;
    }
    // A zone (a node that stops ordinary walks) holding the box [low, high].
    PNode* zone(const char* name, PNode* parent, const Point3& low, const Point3& high)
    {
        auto* z = make<PNode>(name);
        z->setStopTraversal(true);
        z->setBounds(low, high);
        EXPECT_EQ(parent->appendChild(z), PE_RESULT_NO_ERROR);
        return z;
    }
    // A render node with a unit box at the position holding one instance "<name>" of the material.
    PRenderNode* mesh(const char* name, PNode* parent, const Vector3& at, PShaderInstance* shader,
                      PDatabase* in = nullptr)
    {
        // The node gets a suffix so that the plain name stays with the instance, the name that
        // appears in the log as "draw <name>".
        auto* n = make<PRenderNode>((std::string(name) + "Node").c_str(), in);
        n->setLocalMatrix(Matrix4::translation(at));
        // The box is local to the node; a mesh at z = -5 therefore reaches from -5.5 to -4.5 in a
        // parent without a transform.
        n->setBounds(Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(parent->appendChild(n), PE_RESULT_NO_ERROR);
        EXPECT_EQ(n->addRenderInstance(instance(name, shader, 0, 0, in)), PE_RESULT_NO_ERROR);
        return n;
    }
    // Returns the draws logged since the last clearLog(), in call order, so comparing the list
    // checks both the choice and the order.
    Lines drawn() const { return renderInterface->callsStartingWith("draw "); }

    PShaderInstance* opaque = nullptr;
    PShaderInstance* glass = nullptr;
};

// Meshes are added in an order that matches neither expected sequence, so a renderer that kept
// insertion order would fail.
TEST_F(SceneRendererTest, DrawsEachScenesQueuesOpaqueNearToFarThenSortedFarToNear)
{
    PRootNode* root = scene("root");
    cameraAt("eye", root, Vector3(0, 0, 0));
    mesh("far", root, Vector3(0, 0, -20), opaque);
    mesh("near", root, Vector3(0, 0, -5), opaque);
    mesh("mid", root, Vector3(0, 0, -10), opaque);
    mesh("glassNear", root, Vector3(1, 0, -4), glass);
    mesh("glassFar", root, Vector3(1, 0, -12), glass);
    // The camera looks along -z, so a mesh at z = +10 is out of view and must not show up in the
    // log.
    mesh("behind", root, Vector3(0, 0, 10), opaque);
    ASSERT_EQ(
        Extra::renderDatabase(database->getId(), renderInterface.get(), 640, 480, kAll, nullptr, nullptr),
        PE_RESULT_NO_ERROR);
    // Opaque distances run 5, 10, 20. The glass ones follow as 12, then 4, although the glass at 4
    // is the nearest mesh of all: the queue decides before the distance does.
    EXPECT_EQ(drawn(), (Lines{"draw near", "draw mid", "draw far", "draw glassFar", "draw glassNear"}));
}

// An instance is drawn when its group's pass mask and the render mask have a common bit; mask 3
// meets both 1 and 2, while 4 meets neither.
TEST_F(SceneRendererTest, OnlyInstancesWhoseGroupSharesABitWithTheRenderMaskAreDrawn)
{
    PRootNode* root = scene("root");
    cameraAt("eye", root, Vector3(0, 0, 0));
    auto withPasses = [&](const char* name, uint32_t passMask) {
        PShaderGroup* g = group(name, 1);
        g->getPass(0)->setPassConfigMask(passMask);
        // The group keeps a mask of its own, which has to be brought up to date after a pass's
        // mask changes.
        g->updatePassConfigMask();
        return material(g, (std::string(name) + "Material").c_str());
    };
    mesh("first", root, Vector3(0, 0, -5), withPasses("firstPasses", 1));
    mesh("second", root, Vector3(0, 0, -6), withPasses("secondPasses", 2));
    // A group mask of 0 shares no bit with any render mask, so even kAll leaves this mesh out.
    mesh("never", root, Vector3(0, 0, -7), withPasses("noPasses", 0));
    struct Case
    {
        uint32_t renderMask;
        Lines drawn;
    };
    const Case cases[] = {
        {kAll, {"draw first", "draw second"}},
        {1, {"draw first"}},
        {2, {"draw second"}},
        {3, {"draw first", "draw second"}},
        {4, {}},
    };
    // Nothing in the scene changes between the rows; just the mask does, which is why clearing the
    // log is enough to separate them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderMask);
        renderInterface->clearLog();
        ASSERT_EQ(Extra::renderDatabase(database->getId(), renderInterface.get(), 64, 48, c.renderMask,
                                        nullptr, nullptr),
                  PE_RESULT_NO_ERROR);
        EXPECT_EQ(drawn(), c.drawn);
    }
}

// Runs each row through both entry points and expects the same result and the same draws. On every
// failing row the log must hold no draw, so errors have to be found before drawing starts.
TEST_F(SceneRendererTest, RenderDatabaseResults)
{
    PRootNode* root = scene("root");
    PCameraNode* eye = cameraAt("eye", root, Vector3(0, 0, 0));
    mesh("thing", root, Vector3(0, 0, -5), opaque);
    PDatabase* other = makeDatabase("other");
    // A valid camera below a valid root, but in the other database: the row using it fails for its
    // owner and for nothing else.
    PCameraNode* foreign = cameraAt("foreign", scene("otherRoot", other), Vector3(0, 0, 0), other);

    struct Case
    {
        // Printed by SCOPED_TRACE to tell which row failed.
        const char* name;
        uint32_t databaseId;
        PCameraNode* camera;
        bool pendingLink;
        PResult result;
        Lines drawn;
    };
    const Case cases[] = {
        {"a scene drawn", database->getId(), nullptr, false, PE_RESULT_NO_ERROR, {"draw thing"}},
        {"its own camera given", database->getId(), eye, false, PE_RESULT_NO_ERROR, {"draw thing"}},
        {"a camera of another database", database->getId(), foreign, false, PE_RESULT_INVALID_ARGUMENT, {}},
        {"an unknown database", 0xFFFFu, nullptr, false, PE_RESULT_RESOURCE_UNAVAILABLE, {}},
        {"a database with unresolved links", database->getId(), nullptr, true, PE_RESULT_NOT_INITIALIZED, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pendingLink) {
            // The link stays pending while both entry points run, so each of them meets the
            // unresolved state.
            ASSERT_EQ(database->addPendingLink(), PE_RESULT_NO_ERROR);
        }
        // The scene has no zones, so the zone variant falls back to the root and can share the
        // expected draws.
        for (bool fromZones : {false, true}) {
            SCOPED_TRACE(fromZones ? "from zones" : "from the root");
            renderInterface->clearLog();
            const PResult result = fromZones
                                       ? Extra::renderDatabaseFromZones(c.databaseId, renderInterface.get(),
                                                                        64, 48, kAll, c.camera, nullptr)
                                       : Extra::renderDatabase(c.databaseId, renderInterface.get(), 64, 48,
                                                               kAll, c.camera, nullptr);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(drawn(), c.drawn);
        }
        if (c.pendingLink) {
            // Balances the link added above, so the database leaves the row as it entered it.
            ASSERT_EQ(database->removePendingLink(), PE_RESULT_NO_ERROR);
        }
    }
    // A null scene is reported as an error by both calls, even with a usable camera.
    EXPECT_EQ(Extra::renderScene(renderInterface.get(), nullptr, eye, kAll, nullptr),
              PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(Extra::renderSceneFromZones(renderInterface.get(), nullptr, eye, kAll, nullptr),
              PE_RESULT_NULL_POINTER_ARGUMENT);
}

// The render call writes width divided by height into the camera it uses; this reads the value
// back from the camera.
TEST_F(SceneRendererTest, TheAspectFollowsTheOutputExceptForAZeroHeight)
{
    PRootNode* root = scene("root");
    PCameraNode* eye = cameraAt("eye", root, Vector3(0, 0, 0));
    struct Case
    {
        uint32_t width;
        uint32_t height;
        float aspect;
    };
    // For example 1280 / 720 = 1.7777778 and 480 / 640 = 0.75. With a height of 0 there is no
    // quotient, and 4 / 3 is expected whatever the width. The same camera serves all rows, so each
    // starts with the aspect the previous one left; the last row shows that a normal size takes
    // effect again after the zero heights.
    const Case cases[] = {{1280, 720, 1.7777778f},
                          {640, 480, 4.0f / 3.0f},
                          {800, 0, 4.0f / 3.0f},
                          {0, 0, 4.0f / 3.0f},
                          {480, 640, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_EQ(Extra::renderDatabase(database->getId(), renderInterface.get(), c.width, c.height, kAll,
                                        nullptr, nullptr),
                  PE_RESULT_NO_ERROR);
        EXPECT_FLOAT_EQ(eye->getAspect(), c.aspect);
    }
}

// Covers the search for a camera on its own first, then its effect on a render of three scenes in
// one database.
TEST_F(SceneRendererTest, EachSceneTakesTheCameraGivenOrItsFirstUsableOne)
{
    // first: a disabled perspective camera before an orthographic one; second: a perspective
    // camera; third: no camera at all.
    PRootNode* first = scene("first");
    PCameraNode* disabled = cameraAt("disabled", first, Vector3(0, 0, 0));
    disabled->setEnabled(false);
    PCameraNode* flat = cameraAt("flat", first, Vector3(0, 0, 0));
    flat->setIsPerspective(false);
    flat->setOrthographic(-10, 10, -10, 10);
    // Lies within the flat camera's -10 to 10 extent, so it can be drawn without perspective.
    mesh("inFirst", first, Vector3(0, 0, -5), opaque);
    PRootNode* second = scene("second");
    PCameraNode* eye = cameraAt("eye", second, Vector3(0, 0, 0));
    mesh("inSecond", second, Vector3(0, 0, -5), opaque);
    mesh("inThird", scene("third"), Vector3(0, 0, -5), opaque);

    // With false the search takes perspective cameras only. The first scene's is disabled and its
    // enabled one is orthographic, so nothing is found until the flag is true.
    EXPECT_EQ(Extra::findSceneCamera(first, false), nullptr);
    EXPECT_EQ(Extra::findSceneCamera(first, true), flat);
    EXPECT_EQ(Extra::findSceneCamera(second, false), eye);
    EXPECT_EQ(Extra::findSceneCamera(nullptr, true), nullptr);

    ASSERT_EQ(
        Extra::renderDatabase(database->getId(), renderInterface.get(), 200, 100, kAll, nullptr, nullptr),
        PE_RESULT_NO_ERROR);
    // The third scene has no camera: it is passed over without an error and the call still
    // succeeds.
    EXPECT_EQ(drawn(), (Lines{"draw inFirst", "draw inSecond"}));
    // 200 / 100 = 2. The chosen camera has taken the output's aspect, while the disabled one was
    // left alone.
    EXPECT_FLOAT_EQ(flat->getAspect(), 2.0f);
    EXPECT_NE(disabled->getAspect(), 2.0f);
    // Each scene is drawn with its camera's context.
    EXPECT_EQ(renderInterface->callsStartingWith("createShaderContext"),
              (Lines{"createShaderContext(flat,0xffffffff)", "createShaderContext(eye,0xffffffff)"}));

    // With a camera given, only the scene that holds it is drawn.
    renderInterface->clearLog();
    ASSERT_EQ(Extra::renderDatabase(database->getId(), renderInterface.get(), 200, 100, kAll, eye, nullptr),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(drawn(), (Lines{"draw inSecond"}));
}

// root: the camera, a mesh "free", zone "room" (around the camera) holding "inRoom" and the zone
// "alcove" (around the camera too) holding "inAlcove", and zone "elsewhere" holding "inElsewhere".
class ZoneTest : public SceneRendererTest
{
protected:
    // The camera at the origin has its near plane's centre inside both nested boxes. "elsewhere"
    // has a mesh in plain view but a box far from the camera, so "inElsewhere" turning up in a log
    // means a zone was entered wrongly.
    void SetUp() override
    {
        SceneRendererTest::SetUp();
        root = scene("root");
        eye = cameraAt("eye", root, Vector3(0, 0, 0));
        mesh("free", root, Vector3(0, 1, -6), opaque);
        room = zone("room", root, Point3(-10, -10, -10), Point3(10, 10, 10));
        mesh("inRoom", room, Vector3(0, 0, -8), opaque);
        alcove = zone("alcove", room, Point3(-1, -1, -1), Point3(1, 1, 1));
        mesh("inAlcove", alcove, Vector3(0, 0, -4), opaque);
        PNode* elsewhere = zone("elsewhere", root, Point3(50, 50, 50), Point3(60, 60, 60));
        mesh("inElsewhere", elsewhere, Vector3(0, 0, -5), opaque);
    }

    PRootNode* root = nullptr;
    PCameraNode* eye = nullptr;
    PNode* room = nullptr;
    PNode* alcove = nullptr;
};

// Checks the list of starting zones directly, then the render built on it. "free" is in view but
// belongs to the root, so it is not expected.
TEST_F(ZoneTest, WalksStartAtTheZonesHoldingTheCamerasNearPlane)
{
    PPointerList zones;
    // The zone search is called before any render here, so the camera's world matrix is brought up
    // to date by hand.
    eye->updateGlobalMatrix();
    ASSERT_EQ(Extra::findZonesAtCamera(eye, zones, nullptr), PE_RESULT_NO_ERROR);
    std::vector<void*> found;
    for (PPointerList::Iterator it(zones); it.isValid(); it.next()) {
        found.push_back(it.get());
    }
    // The order is part of the check: the outer zone comes before the one nested in it.
    EXPECT_EQ(found, (std::vector<void*>{room, alcove}));

    ASSERT_EQ(Extra::renderDatabaseFromZones(database->getId(), renderInterface.get(), 64, 48, kAll, nullptr,
                                             nullptr),
              PE_RESULT_NO_ERROR);
    // Both zones start walks; the alcove, reached from the room too, is drawn once.
    EXPECT_EQ(drawn(), (Lines{"draw inAlcove", "draw inRoom"}));
}

// Follows one camera as it moves from inside both zones, to outside all of them, to the edge of
// the room. The moved camera isn't updated by hand, so the render call has to pick up the new
// matrix itself.
TEST_F(ZoneTest, OrdinaryWalksAndCamerasOutsideEveryZoneDoNotEnterZones)
{
    ASSERT_EQ(Extra::renderDatabase(database->getId(), renderInterface.get(), 64, 48, kAll, nullptr, nullptr),
              PE_RESULT_NO_ERROR);
    // The camera is inside the room here, yet a walk from the root doesn't enter it: holding the
    // camera matters to the zone variant alone.
    EXPECT_EQ(drawn(), (Lines{"draw free"}));

    // The near plane's centre (0, 0, 11.9) lies in no zone: the walk starts at the root.
    eye->setLocalMatrix(Matrix4::translation(Vector3(0, 0, 12)));
    renderInterface->clearLog();
    ASSERT_EQ(Extra::renderDatabaseFromZones(database->getId(), renderInterface.get(), 64, 48, kAll, nullptr,
                                             nullptr),
              PE_RESULT_NO_ERROR);
    EXPECT_EQ(drawn(), (Lines{"draw free"}));

    // Just inside the room's far side only the room starts a walk.
    eye->setLocalMatrix(Matrix4::translation(Vector3(0, 0, 10.05f)));
    renderInterface->clearLog();
    ASSERT_EQ(Extra::renderDatabaseFromZones(database->getId(), renderInterface.get(), 64, 48, kAll, nullptr,
                                             nullptr),
              PE_RESULT_NO_ERROR);
    // The near plane's centre is at z = 10.05 - 0.1 = 9.95, inside the room's limit of 10 although
    // the camera's own position is beyond it. The alcove ends at z = 1, so it starts no walk, and
    // the walk from the room does not enter it either.
    EXPECT_EQ(drawn(), (Lines{"draw inRoom"}));
}

} // namespace
