/*
 * Walks small scenes through portal nodes and compares the names of the instances drawn, the clip
 * rectangles and the links after a save and load. A portal leads the walk to its target and,
 * through its other portal, to the children of that one. The helpers build portals and drawable
 * nodes, and render runs a new traversal from a given node and returns the shared log. The camera
 * looks towards negative z, so a portal at positive z stands behind it.
 */
#include "render/PVisiblePortalNode.h"

#include "RenderNodeTestSupport.h"

#include "core/PLinkHandler.h"
#include "render/PVisibleTraversalRender.h"
#include "support/DatabaseFileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace RenderNodeTest;
using Ruviv::getDefaultLinkHandler;
using Ruviv::PNode;
using Ruviv::PPortalNode;
using Ruviv::PVisiblePortalNode;
using Ruviv::PVisibleTraversalRender;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Nodes below top are reached by the ordinary walk, those below elsewhere only through a portal's
// links. drawn passes shader to its instances, so it can be used only after SetUp.
class PVisiblePortalNodeTest : public RenderNodeFixture
{
protected:
    // A portal of class T below parent at the translation with the box (-h, -h, 0) to (h, h, 0).
    template <typename T = PVisiblePortalNode>
    T* portal(const char* name, PNode* parent, const Vector3& at, float h)
    {
        T* p = node<T>(name, parent, at);
        p->setBounds(Point3(-h, -h, 0.0f), Point3(h, h, 0.0f));
        return p;
    }
    // A render node outside the scene walk with one instance named after it.
    Ruviv::PRenderNode* drawn(const char* name, PNode* parent, const Vector3& at)
    {
        // The log holds instance names, which is why the expected lists carry the trailing #.
        return node(name, parent, at, {instance((std::string(name) + "#").c_str(), shader)});
    }
    std::vector<std::string> render(PNode* top, bool clipping = true)
    {
        // The log is shared between traversals and would still hold the names of the previous one.
        TestRenderInstance::log.clear();
        PVisibleTraversalRender traversal(camera, PVisibleTraversalRender::kAllPasses);
        traversal.setHonourStopTraversal(clipping);
        traversal.traverse(top, nullptr);
        return TestRenderInstance::log;
    }
    // The screen rectangle of the corners of a box at the translation, through the camera, clamped.
    std::vector<float> projected(const Vector3& at, float h) const
    {
        // The bounds start reversed, so the first corner replaces both. A box wholly to the right
        // of the view clamps to 1 at each corner, which leaves an empty span from 1 to 1.
        float lo[2] = {1.0f, 1.0f};
        float hi[2] = {-1.0f, -1.0f};
        for (float x : {-h, h}) {
            for (float y : {-h, h}) {
                const Vector4 p =
                    camera->getProjection() * (camera->getView() * Vector4(at + Vector3(x, y, 0.0f), 1.0f));
                for (int c = 0; c < 2; ++c) {
                    // Dividing by w gives a usable position only in front of the camera, so the
                    // boxes passed in must lie there entirely.
                    const float v = std::clamp(p.getElem(c) / p.getW(), -1.0f, 1.0f);
                    lo[c] = std::min(lo[c], v);
                    hi[c] = std::max(hi[c], v);
                }
            }
        }
        return {lo[0], lo[1], hi[0], hi[1]};
    }

    void SetUp() override
    {
        RenderNodeFixture::SetUp();
        shader = material("m", false);
        top = make<PNode>("top");
        elsewhere = make<PNode>("elsewhere");
    }

    Ruviv::PShaderInstance* shader = nullptr;
    PNode* top = nullptr;
    PNode* elsewhere = nullptr;
};

TEST_F(PVisiblePortalNodeTest, APairDrawsTheFarSideOnceAndNeverWalksBack)
{
    PVisiblePortalNode* near = portal("near", top, Vector3(0.0f, 0.0f, -5.0f), 1.0f);
    PVisiblePortalNode* far = portal("far", elsewhere, Vector3(0.0f, 0.0f, -5.0f), 1.0f);
    // Each target has a parent of its own: the walk of a target also takes its later siblings.
    PNode* nearSide = drawn("nearTarget", make<PNode>("nearHolder"), Vector3(0.0f, 0.0f, -8.0f));
    // Its name is absent from the expected log: far, entered through near, does not go on to its
    // own target.
    PNode* farSide = drawn("farTarget", make<PNode>("farHolder"), Vector3(0.0f, 0.0f, -8.0f));
    drawn("beyondFar", far, Vector3(0.0f, 0.0f, -9.0f));
    ASSERT_EQ(near->setTarget(nearSide, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(near->setOther(far, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(far->setTarget(farSide, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(far->setOther(near, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    // near draws its own target first and then the children of far. The two link to each other, so
    // following the link back from far would never end.
    EXPECT_EQ(render(top), (std::vector<std::string>{"nearTarget#", "beyondFar#"}));
    EXPECT_NE(near->getLastPassStamp(), PNode::kNoTraversalStamp);
    // Walking the far portal in the same traversal after the near one draws its first child again (it
    // is rendered once per traversal, so nothing new) and not its own target.
    TestRenderInstance::log.clear();
    // Built by hand instead of through render, because the second walk has to happen within the
    // same traversal.
    PVisibleTraversalRender traversal(camera, PVisibleTraversalRender::kAllPasses);
    traversal.traverse(top, nullptr);
    traversal.renderFromNode(far, nullptr);
    EXPECT_EQ(TestRenderInstance::log, (std::vector<std::string>{"nearTarget#", "beyondFar#"}));
}

TEST_F(PVisiblePortalNodeTest, TheTargetIsCulledThroughTheNarrowedRectangle)
{
    struct Case
    {
        const char* name;
        bool clipping;
        Vector3 portalAt;
        std::vector<std::string> expected;
    };
    // The portal covers the middle of the view; one target lies in it, one beside it but in view.
    const Case cases[] = {
        {"clipping on", true, Vector3(0.0f, 0.0f, -10.0f), {"inside#"}},
        {"clipping off: the whole view", false, Vector3(0.0f, 0.0f, -10.0f), {"inside#", "beside#"}},
        {"a portal reaching behind the camera", true, Vector3(0.0f, 0.0f, 5.0f), {"inside#", "beside#"}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one database, so the prefix keeps their names apart and shows which
        // round drew an instance.
        const std::string prefix = "c" + std::to_string(++round);
        PNode* scene = make<PNode>((prefix + "scene").c_str());
        PNode* target = make<PNode>((prefix + "target").c_str());
        // The target hangs outside the scene, so the portal is the only way to it.
        ASSERT_EQ(elsewhere->appendChild(target), Ruviv::PE_RESULT_NO_ERROR);
        PVisiblePortalNode* p = portal((prefix + "portal").c_str(), scene, c.portalAt, 1.0f);
        // The node stands at z = 5, so this box reaches from z = -15 to z = 5, across the camera.
        // Corners behind the camera give no usable projection, and the whole view is expected to
        // stay open.
        if (c.portalAt.getZ() > 0.0f) {
            // A box from behind the camera to in front of it.
            p->setBounds(Point3(-1.0f, -1.0f, -20.0f), Point3(1.0f, 1.0f, 0.0f));
        }
        ASSERT_EQ(p->setTarget(target, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
        drawn((prefix + "inside").c_str(), target, Vector3(0.0f, 0.0f, -20.0f));
        // Seen from the origin, a half width of 1 at depth 10 covers a half width of 2 at depth
        // 20, so x = 5 falls outside the portal while x = 0 lies within it.
        drawn((prefix + "beside").c_str(), target, Vector3(5.0f, 0.0f, -20.0f));
        std::vector<std::string> names = render(scene, c.clipping);
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (const std::string& e : c.expected) {
            expected.push_back(prefix + e);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

TEST_F(PVisiblePortalNodeTest, TheClipRectangleIsTheViewNarrowedToTheProjectedBox)
{
    struct Case
    {
        const char* name;
        Vector3 at;
        float half;
    };
    // A half width of 50 at depth 2 is cut to the whole view, while x = 200 at depth 10 clamps to
    // 1 on both sides.
    const Case cases[] = {
        {"in the middle", Vector3(0.0f, 0.0f, -10.0f), 1.0f},
        {"at the right edge", Vector3(5.0f, 1.0f, -10.0f), 2.0f},
        {"larger than the view", Vector3(0.0f, 0.0f, -2.0f), 50.0f},
        {"beside the view", Vector3(200.0f, 0.0f, -10.0f), 1.0f},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVisiblePortalNode* p = portal(("p" + std::to_string(++round)).c_str(), top, c.at, c.half);
        (void)p->computeGlobalMatrixForTraversal(0, nullptr, 0);
        PVisibleTraversalRender traversal(camera, PVisibleTraversalRender::kAllPasses);
        // The visibility test also writes the rectangle, and it answers true even when that is
        // empty. No walk has placed the node, so its global matrix had to be computed first.
        EXPECT_TRUE(p->isVisibleForTraversal(&traversal));
        const std::vector<float> expected = projected(c.at, c.half);
        // The order is low x, low y, high x, high y. The pointer leads into the node, so after the
        // second visibility test it shows the new values without being fetched again.
        const float* rectangle = p->getClipRectangle();
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(rectangle[i], expected[i], 1e-5f) << i;
        }
        if (c.at.getX() > 100.0f) {
            // Outside the view the rectangle is empty: no part of it lies between its edges.
            EXPECT_GE(rectangle[0], rectangle[2]);
        }
        // The narrowed rectangle of the first test must not linger: with clipping off it is set
        // back to the full view.
        traversal.setHonourStopTraversal(false);
        EXPECT_TRUE(p->isVisibleForTraversal(&traversal));
        EXPECT_EQ(std::vector<float>(rectangle, rectangle + 4),
                  (std::vector<float>{-1.0f, -1.0f, 1.0f, 1.0f}));
    }
}

TEST_F(PVisiblePortalNodeTest, DisabledAndCulledPortals)
{
    PNode* target = drawn("target", elsewhere, Vector3(0.0f, 0.0f, -8.0f));
    PVisiblePortalNode* other = portal("other", elsewhere, Vector3(0.0f, 0.0f, -5.0f), 1.0f);
    drawn("beyond", other, Vector3(0.0f, 0.0f, -9.0f));
    // culledKind picks PPortalNode, which is dropped with all that lies behind it when its box is
    // out of view; the visible kind is still followed then. enabled governs the portal's own
    // target, so a disabled portal still shows what lies beyond other.
    struct Case
    {
        const char* name;
        bool culledKind;
        bool enabled;
        Vector3 at;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"enabled", false, true, Vector3(0.0f, 0.0f, -5.0f), {"target#", "beyond#"}},
        {"disabled: the other side only", false, false, Vector3(0.0f, 0.0f, -5.0f), {"beyond#"}},
        {"culling kind in view", true, true, Vector3(0.0f, 0.0f, -5.0f), {"target#", "beyond#"}},
        {"culling kind out of view: nothing", true, true, Vector3(0.0f, 0.0f, 5.0f), {}},
        {"visible kind out of view", false, true, Vector3(0.0f, 0.0f, 5.0f), {"target#", "beyond#"}},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PNode* scene = make<PNode>(("scene" + std::to_string(++round)).c_str());
        PVisiblePortalNode* p =
            c.culledKind ? portal<PPortalNode>(("portal" + std::to_string(round)).c_str(), scene, c.at, 1.0f)
                         : portal(("portal" + std::to_string(round)).c_str(), scene, c.at, 1.0f);
        p->setEnabled(c.enabled);
        ASSERT_EQ(p->setTarget(target, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(p->setOther(other, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
        // The rounds reuse the same target and other. They are drawn again each time because the
        // limit of one drawing per node applies to a single traversal.
        std::vector<std::string> names = render(scene);
        EXPECT_EQ(names, c.expected);
    }
}

TEST_F(PVisiblePortalNodeTest, SavesAndLoadsItsLinksInBothForms)
{
    PNode* target = make<PNode>("target");
    auto* a = make<PPortalNode>("a");
    auto* b = make<PVisiblePortalNode>("b");
    make<PVisiblePortalNode>("unlinked");
    ASSERT_EQ(a->setTarget(target, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    // a and b point at each other, so whichever is loaded first refers to an object that is not
    // there yet.
    ASSERT_EQ(a->setOther(b, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(b->setOther(a, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    const std::string text = DatabaseFileTest::textOf(DatabaseFileTest::save(database, false));
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        Ruviv::PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        // load is not told the form, so the same call has to accept binary and XML.
        ASSERT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::save(database, binary)),
                  Ruviv::PE_RESULT_NO_ERROR);
        auto* la = Ruviv::linkCast<PPortalNode>(to->findObject("a"));
        auto* lb = Ruviv::linkCast<PVisiblePortalNode>(to->findObject("b"));
        auto* lu = Ruviv::linkCast<PVisiblePortalNode>(to->findObject("unlinked"));
        ASSERT_NE(la, nullptr);
        ASSERT_NE(lb, nullptr);
        ASSERT_NE(lu, nullptr);
        // The links are compared with objects of the new database, so one still pointing into the
        // source would fail.
        EXPECT_EQ(la->getTarget(), to->findObject("target"));
        EXPECT_EQ(la->getOther(), lb);
        EXPECT_EQ(lb->getOther(), la);
        EXPECT_EQ(lb->getTarget(), nullptr);
        EXPECT_EQ(lu->getOther(), nullptr);
    }
}

} // namespace
