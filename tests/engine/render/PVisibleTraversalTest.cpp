/*
 * Checks the visible traversal from its building blocks up to whole scene walks: box culling, clip
 * outcodes, the order of the render queues, pass masks, the walk orders, contexts and deferred
 * records. A walk tests nodes against the culling matrix, then hands the instances of the nodes it
 * draws to an opaque or a sorted queue. Results are seen in two ways: the queues flattened to
 * names, and a static log that test instances append to as they are handed over, which shows
 * visiting order. That log outlives a traversal, so tests that compare it several times clear it
 * in between. Nodes carry the id of the traversal that last rendered them, so repeating a walk
 * calls for a new traversal object.
 */
#include "RenderNodeTestSupport.h"

#include "base/PMemory.h"
#include "base/PScratchHeap.h"
#include "render/PVisibleTraversal.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PRootNode.h"
#include "scene/PLightNode.h"
#include "scene/PTraversalContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace RenderNodeTest;
using Ruviv::PNode;
using Ruviv::PRenderNode;
using Ruviv::PRenderQueueEntry;
using Ruviv::PVisibleRenderNode;
using Ruviv::PVisibleTraversal;
using Ruviv::PVisibleTraversalRender;
using Ruviv::PVisibleTraversalTransformAndRender;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

using Names = std::vector<std::string>;

// Selects by pass mask as widely as possible, yet a group whose own mask is 0 still does not match
// it.
constexpr uint32_t kAll = PVisibleTraversalRender::kAllPasses;

class PVisibleTraversalTest : public RenderNodeFixture
{
protected:
    // Names in the opaque and the sorted render lists of a traversal.
    static Names opaqueList(PVisibleTraversal& t)
    {
        return names(PVisibleTraversal::flattenSortTree(t.getOpaqueQueue(), nullptr));
    }
    static Names sortedList(PVisibleTraversal& t)
    {
        return names(PVisibleTraversal::flattenSortTree(t.getSortedQueue(), nullptr));
    }
};

// A box given in world coordinates and whether it must be culled. The same numbers serve twice,
// once with an identity world matrix and once shifted through a translation.
struct CullCase
{
    const char* name;
    Point3 minimum;
    Point3 maximum;
    // True when the whole box lies outside at least one single plane. A box that is outside the
    // view without meeting this condition would be kept.
    bool culled;
};

// The default camera at the origin looks along -z with a 45 degree view: at z = -10 the view
// reaches 4.14 to each side; near plane 0.1, far plane 10000.
const CullCase kCullCases[] = {
    {"inside", Point3(-1, -1, -11), Point3(1, 1, -9), false},
    {"left of the view", Point3(-20, -1, -11), Point3(-10, 1, -9), true},
    {"right of the view", Point3(10, -1, -11), Point3(20, 1, -9), true},
    {"above the view", Point3(-1, 10, -11), Point3(1, 20, -9), true},
    {"below the view", Point3(-1, -20, -11), Point3(1, -10, -9), true},
    {"behind the camera", Point3(-1, -1, 5), Point3(1, 1, 10), true},
    {"between camera and near plane", Point3(-0.01f, -0.01f, -0.05f), Point3(0.01f, 0.01f, -0.02f), true},
    {"beyond the far plane", Point3(-1, -1, -20000), Point3(1, 1, -15000), true},
    {"straddling the left plane", Point3(-10, -1, -11), Point3(0, 1, -9), false},
    {"straddling the right plane", Point3(0, -1, -11), Point3(10, 1, -9), false},
    {"straddling the top plane", Point3(-1, 0, -11), Point3(1, 10, -9), false},
    {"straddling the bottom plane", Point3(-1, -10, -11), Point3(1, 0, -9), false},
    {"straddling the near plane", Point3(-1, -1, -1), Point3(1, 1, 1), false},
    {"straddling the far plane", Point3(-1, -1, -20000), Point3(1, 1, -5000), false},
    {"wider than the view, no corner inside", Point3(-100, -1, -11), Point3(100, 1, -9), false},
    {"around the camera", Point3(-50, -50, -50), Point3(50, 50, 50), false},
    {"outside two planes at once", Point3(10, 10, -11), Point3(20, 20, -9), true},
    {"zero size, inside", Point3(0, 0, -10), Point3(0, 0, -10), false},
    {"zero size, outside", Point3(100, 0, -10), Point3(100, 0, -10), true},
    {"zero size, behind", Point3(0, 0, 10), Point3(0, 0, 10), true},
    {"flat, facing the camera", Point3(-1, -1, -10), Point3(1, 1, -10), false},
};

// A box is culled when one plane has all of it on the outer side. The case from -100 to 100 in x
// shows why counting corners inside is not enough: no corner is in view, but the left and right
// planes each reject only half of them, so the box is kept.
TEST_F(PVisibleTraversalTest, CullsBoxesWhollyOutsideOnePlane)
{
    // The view-projection matrix is read directly below, with no traversal in between that could
    // bring it up to date.
    camera->updateViewMatrices();
    for (const CullCase& c : kCullCases) {
        SCOPED_TRACE(c.name);
        PNode* node = make<PNode>("box");
        node->setBounds(c.minimum, c.maximum);
        EXPECT_EQ(PVisibleTraversal::isBoxCulled(node, camera->getViewProjection(), Matrix4::identity()),
                  c.culled);
        // The same box placed by its world matrix: local bounds moved by 5 along x.
        node->setBounds(c.minimum - Vector3(5, 0, 0), c.maximum - Vector3(5, 0, 0));
        // The shift cancels out, so the answer must be the same. For "right of the view", x from
        // 10 to 20 becomes local bounds 5 to 15, and the world matrix moves them back.
        EXPECT_EQ(PVisibleTraversal::isBoxCulled(node, camera->getViewProjection(),
                                                 Matrix4::translation(Vector3(5, 0, 0))),
                  c.culled);
        // The next case makes another node called "box", so this one is removed first.
        delete node;
    }
}

// The bits are 1, 2 and 4 for x, y and z above w, and 8, 16 and 32 for x, y and z below -w. They
// combine, so one point can be outside several planes.
TEST(PVisibleTraversalOutcode, SetsOneBitPerPlane)
{
    struct Case
    {
        Vector4 point;
        uint32_t expected;
    };
    // The comparisons are strict: (1, 1, 1, 1) lies on three planes and gives 0. With w = -1 the
    // origin is above w and below -w on each axis, which sets all six bits, 63. With w = 0 the
    // point (1, -1, 0) gives 1 and 16, and its z of 0 sets nothing.
    const Case cases[] = {
        {Vector4(0, 0, 0, 1), 0},   {Vector4(2, 0, 0, 1), 1},       {Vector4(0, 2, 0, 1), 2},
        {Vector4(0, 0, 2, 1), 4},   {Vector4(-2, 0, 0, 1), 8},      {Vector4(0, -2, 0, 1), 16},
        {Vector4(0, 0, -2, 1), 32}, {Vector4(1, 1, 1, 1), 0},       {Vector4(2, -2, 2, 1), 1 | 16 | 4},
        {Vector4(0, 0, 0, -1), 63}, {Vector4(1, -1, 0, 0), 1 | 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.getX() << " " << c.point.getY() << " " << c.point.getZ()
                                        << " " << c.point.getW());
        EXPECT_EQ(PVisibleTraversal::clipOutcode(c.point), c.expected);
    }
}

// Instances hung on nodes at the given distances in front of the camera (visible render nodes, so
// also positions behind the camera are queued), queued in the order given.
struct KeyCase
{
    const char* name;
    struct Item
    {
        const char* name;
        // Distance along -z from the camera at the origin, so the node is placed at z = -distance.
        float distance;
        bool sorting;
        // Lower values come first in the opaque queue, ahead of any comparison of depth.
        uint32_t priority;
    };
    std::vector<Item> items;
    // Expected names in drawing order; an empty list also checks that nothing strayed into that
    // queue.
    Names opaque;
    Names sorted;
};

// Opaque entries are ordered by priority and then near to far, which puts p1near at 6 and p1far at
// 20 ahead of p2near at 5. Sorted entries run from far to near. In both queues the later of two
// equal keys comes first.
TEST_F(PVisibleTraversalTest, QueuesByKey)
{
    // The last sorted depth case can tell clamping from plain comparison. At 0.05 and 0.02 the
    // depths -3 and -9 both become 0, so the tie rule puts close2 ahead of close1. Unclamped, -3
    // would count as farther than -9 and close1 would come first.
    const KeyCase cases[] = {
        {"sorted: back to front",
         {{"near", 5, true, 0}, {"far", 20, true, 0}, {"mid", 10, true, 0}},
         {},
         {"far", "mid", "near"}},
        {"opaque: near to far",
         {{"far", 20, false, 0}, {"near", 5, false, 0}, {"mid", 10, false, 0}},
         {"near", "mid", "far"},
         {}},
        {"opaque: priority before depth",
         {{"p2near", 5, false, 2}, {"p1far", 20, false, 1}, {"p1near", 6, false, 1}},
         {"p1near", "p1far", "p2near"},
         {}},
        {"equal keys: the later one first",
         {{"first", 10, false, 0}, {"second", 10, false, 0}, {"third", 10, false, 0}},
         {"third", "second", "first"},
         {}},
        {"sorted equal keys: the later one first", {{"a", 7, true, 0}, {"b", 7, true, 0}}, {}, {"b", "a"}},
        // Between the camera and its near plane the depth is below -1 (-3 at 0.05, -9 at 0.02).
        {"a negative depth counts as 0 (opaque)",
         {{"front", 1, false, 0}, {"close", 0.05f, false, 0}},
         {"close", "front"},
         {}},
        {"negative depths count as 0 (sorted)",
         {{"close1", 0.05f, true, 0}, {"close2", 0.02f, true, 0}, {"front", 3, true, 0}},
         {},
         {"front", "close2", "close1"}},
        {"both trees", {{"o", 5, false, 0}, {"s", 5, true, 0}}, {"o"}, {"s"}},
    };
    int caseNumber = 0;
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case names its objects "<case>/<name>"; the lists are compared by the names alone.
        const std::string prefix = std::to_string(++caseNumber) + "/";
        // A new traversal for each case starts with empty queues, so entries of earlier cases
        // cannot show up in the flattened lists.
        PVisibleTraversalRender traversal(camera, kAll);
        for (const KeyCase::Item& item : c.items) {
            const std::string name = prefix + item.name;
            TestRenderInstance* i =
                instance(name.c_str(), material(("m" + name).c_str(), item.sorting, item.priority));
            node<PVisibleRenderNode>(("n" + name).c_str(), nullptr, Vector3(0, 0, -item.distance), {i});
            // Queues directly, without a walk, so neither culling nor visiting order has a part in
            // the result. Queueing order matters only for equal keys.
            ASSERT_EQ(traversal.queueRenderInstance(i), Ruviv::PE_RESULT_NO_ERROR);
        }
        // Removes the case prefix by length alone, which works because each queued instance was
        // named with it. The list is taken by value, so the flattened names can be edited in
        // place.
        auto strip = [&](Names list) {
            for (std::string& n : list) {
                n = n.substr(prefix.size());
            }
            return list;
        };
        EXPECT_EQ(strip(opaqueList(traversal)), c.opaque);
        EXPECT_EQ(strip(sortedList(traversal)), c.sorted);
    }
}

// A material whose group has one pass with that configuration mask.
Ruviv::PShaderInstance* withPassMask(Ruviv::PShaderInstance* shader, uint32_t mask)
{
    Ruviv::PShaderGroup* group = shader->getShaderGroup();
    EXPECT_EQ(group->setPassCount(1), Ruviv::PE_RESULT_NO_ERROR);
    group->getPass(0)->setPassConfigMask(mask);
    // The group's mask is gathered from its passes and is not refreshed by setting a pass mask, so
    // this call has to follow the change. The check below would fail on a stale value.
    group->updatePassConfigMask();
    EXPECT_EQ(group->getPassConfigMask(), mask);
    return shader;
}

// An instance is queued when its group's pass mask shares a bit with the traversal's render mask.
// The log and the opaque queue must agree on which instances got through.
TEST_F(PVisibleTraversalTest, QueuesOnlyInstancesWhosePassesMatchTheMask)
{
    // Added one, two, masked, bare: the node lists them in reverse, and the pre-render calls
    // follow the list.
    TestRenderInstance* one = instance("one", material("first", false));
    TestRenderInstance* two = instance("two", withPassMask(material("second", false), 2));
    // A mask of 0 shares no bit with any render mask, so this instance is missing from every
    // expected list, kAll included.
    TestRenderInstance* masked = instance("masked", withPassMask(material("none", false), 0));
    // No shader instance means no group to match, so it has to be skipped without being handed
    // over.
    TestRenderInstance* bare = instance("bare", nullptr);
    PRenderNode* n = node("n", nullptr, Vector3(0, 0, -10), {one, two, masked, bare});
    ASSERT_EQ(instanceNames(n), (Names{"bare", "masked", "two", "one"}));

    struct Case
    {
        uint32_t renderMask;
        Names preRendered;
    };
    // The material of "one" keeps the mask it was made with, which matches 1 but neither 2 nor 4.
    // Mask 3 covers bits 1 and 2 and takes both instances; 4 matches nothing.
    const Case cases[] = {
        {kAll, {"two", "one"}}, {1, {"one"}}, {2, {"two"}}, {3, {"two", "one"}}, {4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.renderMask);
        // The log is static and would otherwise still hold the names from the previous mask.
        TestRenderInstance::log.clear();
        PVisibleTraversalRender traversal(camera, c.renderMask);
        traversal.traverseIterative(n, nullptr);
        EXPECT_EQ(TestRenderInstance::log, c.preRendered);
        Names listed = opaqueList(traversal);
        Names expected = c.preRendered;
        // Both instances hang on one node and so have the same depth. Their order in the queue is
        // the subject of another test, so here the names are sorted and compared as sets.
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected);
        for (TestRenderInstance* i : {one, two}) {
            // The stamp is checked just for instances this mask let through. One that was not
            // queued may still carry the id of an earlier case's traversal.
            if (std::find(expected.begin(), expected.end(), i->getName()) != expected.end()) {
                EXPECT_EQ(i->lastTraversal, traversal.getId());
            }
        }
    }
}

// One walker's queues over a scene of visible and culled nodes, a stop-traversal node and a node
// whose group asks for sorting: culled nodes queue nothing but their children do, the stop node's
// child only while stop-traversal is not honoured, the sorted instance goes to the sorted queue,
// and the recursive and the iterative walks give the same queues.
TEST_F(PVisibleTraversalTest, BothWalksFillTheSameQueuesFromVisibleNodes)
{
    Ruviv::PShaderInstance* opaque = material("opaque", false);
    Ruviv::PShaderInstance* sorted = material("sorted", true);
    auto* root = make<PNode>("root");
    // The node's name is the instance's with an "n" in front, so an instance name in a queue tells
    // which node was drawn while the two objects stay distinct.
    const auto place = [&](const char* name, PNode* parent, const Vector3& at, Ruviv::PShaderInstance* shader) {
        return node<PRenderNode>((std::string("n") + name).c_str(), parent, at, {instance(name, shader)});
    };
    place("visible", root, Vector3(0, 0, -10), opaque);
    // At z = -10 the view reaches 4.14 to each side, so x = 40 is well out of it. The child's
    // offset of -40 brings it back to (0, 0, -14), in view.
    PRenderNode* culled = place("culled", root, Vector3(40, 0, -10), opaque);
    place("belowCulled", culled, Vector3(-40, 0, -4), opaque);
    PRenderNode* stop = place("stop", root, Vector3(0, 1, -12), opaque);
    stop->setStopTraversal(true);
    place("belowStop", stop, Vector3(0, -1, -3), opaque);
    place("glass", root, Vector3(0, 0, -8), sorted);

    struct Case
    {
        bool honour;
        Names opaque;
    };
    // The opaque order is by distance, not by visiting order: visible at 10, stop at 12,
    // belowCulled at 14 and belowStop at 15. That is why both kinds of walk can be held to the
    // same list.
    const Case kCases[] = {
        {true, {"visible", "stop", "belowCulled"}},
        {false, {"visible", "stop", "belowCulled", "belowStop"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.honour ? "stop-traversal honoured" : "stop-traversal not honoured");
        for (const bool iterative : {false, true}) {
            SCOPED_TRACE(iterative ? "iterative" : "recursive");
            // Made anew for each walk, because nodes already rendered by a traversal are passed
            // over when the same one reaches them again.
            PVisibleTraversalRender traversal(camera, kAll);
            traversal.setHonourStopTraversal(c.honour);
            EXPECT_EQ(traversal.isHonouringStopTraversal(), c.honour);
            if (iterative) {
                traversal.traverseIterative(root, nullptr);
            } else {
                traversal.traverse(root, nullptr);
            }
            EXPECT_EQ(traversal.getIterativeMode(), iterative ? 1 : 0);
            EXPECT_EQ(opaqueList(traversal), c.opaque);
            EXPECT_EQ(sortedList(traversal), Names{"glass"});
        }
    }
}

// r(A(a1,a2),B(b1),C): render nodes in view, each with one instance of its own name.
class WalkTest : public PVisibleTraversalTest
{
protected:
    // The base fixture is set up first, since the material and the nodes are made through it.
    // Children are added in reading order, and the expected walk orders rely on that.
    void SetUp() override
    {
        PVisibleTraversalTest::SetUp();
        shader = material("material", false);
        r = add("r", nullptr);
        A = add("A", r);
        a1 = add("a1", A);
        a2 = add("a2", A);
        B = add("B", r);
        b1 = add("b1", B);
        C = add("C", r);
    }

    // A child sits exactly at its parent's position, so the whole tree is at (0, 0, -10) and in
    // view until a test moves something. The position argument counts only for a node without a
    // parent.
    PRenderNode* add(const char* name, PNode* parent, const Vector3& at = Vector3(0, 0, -10))
    {
        return node(name, parent, parent == nullptr ? at : Vector3(0, 0, 0),
                    {instance((std::string(kInstancePrefix) + name).c_str(), shader)});
    }

    // Names a pair of walker class and entry point: the first two use PVisibleTraversalRender, the
    // last two the transforming walker. The Subtree values call traverseIterative, the others
    // traverse.
    enum class Walk { Traverse, TraverseSubtree, TransformTraverse, TransformTraverseSubtree };

    // The instances queued by one walk from start, in the order they were handed over.
    Names walk(Walk how, PNode* start, bool clipping = true)
    {
        TestRenderInstance::log.clear();
        // The scratch heap is global, so it is reset before each walk; otherwise what the walks
        // take from it would add up over the many cases run in one test.
        Ruviv::getGlobalScratchHeap().reset();
        if (how == Walk::Traverse || how == Walk::TraverseSubtree) {
            PVisibleTraversalRender t(camera, kAll);
            t.setHonourStopTraversal(clipping);
            how == Walk::Traverse ? t.traverse(start, nullptr) : t.traverseIterative(start, nullptr);
        } else {
            // The traversal lives only inside its branch. The result is still available afterwards
            // because it is read from the static log and not from the queues.
            PVisibleTraversalTransformAndRender t(camera, kAll);
            t.setHonourStopTraversal(clipping);
            how == Walk::TransformTraverse ? t.traverse(start, nullptr) : t.traverseIterative(start, nullptr);
        }
        Names queued;
        for (const std::string& name : TestRenderInstance::log) {
            // Cuts off the instance prefix so that expected lists can be written with node names.
            // The prefix also keeps a lookup of "A" in the database from meeting an instance of
            // that name.
            queued.push_back(name.substr(std::strlen(kInstancePrefix)));
        }
        return queued;
    }

    // Each node's instance is named after it.
    static constexpr const char* kInstancePrefix = "i:";

    Ruviv::PShaderInstance* shader = nullptr;
    PRenderNode *r = nullptr, *A = nullptr, *a1 = nullptr, *a2 = nullptr, *B = nullptr, *b1 = nullptr,
                *C = nullptr;
};

TEST_F(WalkTest, VisitsInTheOrderOfEachWalk)
{
    struct Case
    {
        const char* name;
        Walk how;
        const char* start;
        // Name of the node that gets the stop-traversal flag for this case, or null for none.
        const char* stopAt;
        // Passed on as the honour-stop-traversal setting; when false, a flagged node's children
        // are walked like any others.
        bool clipping;
        Names expected;
    };
    // The recursive walk takes a whole row of siblings first and then their subtrees from the last
    // sibling back to the first: after r, A, B, C come b1 of B and then a1, a2 of A. Started at B
    // with the flag on B, it gives B, C, because the flag keeps out b1 but not the sibling C. The
    // other walks stay below their start node and ignore its own flag, so they give B, b1.
    const Case cases[] = {
        {"recursive: siblings before subtrees",
         Walk::Traverse,
         "r",
         nullptr,
         true,
         {"r", "A", "B", "C", "b1", "a1", "a2"}},
        {"iterative: pre-order",
         Walk::TraverseSubtree,
         "r",
         nullptr,
         true,
         {"r", "A", "a1", "a2", "B", "b1", "C"}},
        {"transform: pre-order",
         Walk::TransformTraverse,
         "r",
         nullptr,
         true,
         {"r", "A", "a1", "a2", "B", "b1", "C"}},
        {"transform subtree: pre-order",
         Walk::TransformTraverseSubtree,
         "r",
         nullptr,
         true,
         {"r", "A", "a1", "a2", "B", "b1", "C"}},
        {"recursive from a node with siblings takes them too",
         Walk::Traverse,
         "A",
         nullptr,
         true,
         {"A", "B", "C", "b1", "a1", "a2"}},
        {"iterative from a node with siblings keeps to its subtree",
         Walk::TraverseSubtree,
         "A",
         nullptr,
         true,
         {"A", "a1", "a2"}},
        {"transform from a node with siblings keeps to its subtree",
         Walk::TransformTraverse,
         "A",
         nullptr,
         true,
         {"A", "a1", "a2"}},
        {"recursive: a stopping node keeps its children out",
         Walk::Traverse,
         "r",
         "A",
         true,
         {"r", "A", "B", "C", "b1"}},
        {"iterative: a stopping node keeps its children out",
         Walk::TraverseSubtree,
         "r",
         "A",
         true,
         {"r", "A", "B", "b1", "C"}},
        {"transform: a stopping node keeps its children out",
         Walk::TransformTraverse,
         "r",
         "A",
         true,
         {"r", "A", "B", "b1", "C"}},
        {"clipping off: the flag is ignored (recursive)",
         Walk::Traverse,
         "r",
         "A",
         false,
         {"r", "A", "B", "C", "b1", "a1", "a2"}},
        {"clipping off: the flag is ignored (iterative)",
         Walk::TraverseSubtree,
         "r",
         "A",
         false,
         {"r", "A", "a1", "a2", "B", "b1", "C"}},
        {"clipping off: the flag is ignored (transform)",
         Walk::TransformTraverse,
         "r",
         "A",
         false,
         {"r", "A", "a1", "a2", "B", "b1", "C"}},
        {"iterative: the start node's own flag is not consulted",
         Walk::TraverseSubtree,
         "B",
         "B",
         true,
         {"B", "b1"}},
        {"transform: the start node's own flag is not consulted",
         Walk::TransformTraverse,
         "B",
         "B",
         true,
         {"B", "b1"}},
        {"recursive: the start node's flag holds", Walk::Traverse, "B", "B", true, {"B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* stop = c.stopAt != nullptr ? static_cast<PNode*>(database->findObject(c.stopAt)) : nullptr;
        if (stop != nullptr) {
            stop->setStopTraversal(true);
        }
        EXPECT_EQ(walk(c.how, static_cast<PNode*>(database->findObject(c.start)), c.clipping), c.expected);
        if (stop != nullptr) {
            // The cases share one tree, so the flag must be cleared again or it would change the
            // walks that follow.
            stop->setStopTraversal(false);
        }
    }
}

// Disabling a node takes away its own instance, not its subtree. It differs from the
// stop-traversal flag, which keeps the children out and still draws the node.
TEST_F(WalkTest, ADisabledNodeRendersNothingButItsChildrenDo)
{
    A->setEnabled(false);
    A->setLocalMatrix(Matrix4::translation(Vector3(1, 2, -10)));
    // The parent comes first in the list, because the children's global matrices are built on its
    // new one.
    for (PNode* n : {A, a1, a2}) {
        n->updateGlobalMatrix();
    }
    for (Walk how : {Walk::Traverse, Walk::TraverseSubtree, Walk::TransformTraverse}) {
        SCOPED_TRACE(static_cast<int>(how));
        const Names queued = walk(how, r);
        EXPECT_EQ(std::count(queued.begin(), queued.end(), "A"), 0);
        EXPECT_EQ(std::count(queued.begin(), queued.end(), "a1"), 1);
        EXPECT_EQ(std::count(queued.begin(), queued.end(), "a2"), 1);
        // Its inverse matrix was not refreshed; an enabled node's was.
        EXPECT_TRUE(A->getInverseGlobalMatrix().getTranslation().equals(Vector3(0, 0, 0)));
        // The root is at (0, 0, -10) and A adds (1, 2, -10), which places a1 at (1, 2, -20). The
        // inverse of that translation is (-1, -2, 20), whereas the disabled A still shows no
        // translation at all.
        EXPECT_TRUE(a1->getInverseGlobalMatrix().getTranslation().equals(Vector3(-1, -2, 20)));
    }
}

// Rendering is once per node and traversal, whichever entry point reaches the node. The stamp left
// on the node is the traversal's id, so a new traversal is not held back by it.
TEST_F(WalkTest, ANodeReachedTwiceRendersOnce)
{
    PVisibleTraversalRender traversal(camera, kAll);
    traversal.traverseIterative(r, nullptr);
    // One entry for each of the seven nodes. The log is not cleared here, so the count relies on
    // it being empty when the test starts.
    EXPECT_EQ(TestRenderInstance::log.size(), 7u);
    // Reached again by the same traversal, as through a portal: nothing more is queued.
    traversal.renderFromNode(A, nullptr);
    // The rectangle is left, bottom, right, top, with the full view running from -1 to 1; this one
    // is the left half.
    const float half[4] = {-1, -1, 0, 1};
    traversal.renderWithViewport(B, nullptr, half);
    EXPECT_EQ(TestRenderInstance::log.size(), 7u);
    EXPECT_EQ(opaqueList(traversal).size(), 7u);
    EXPECT_EQ(A->getLastRenderedStamp(), traversal.getId());
    // A new traversal renders them again.
    EXPECT_EQ(walk(Walk::TraverseSubtree, A), (Names{"A", "a1", "a2"}));
}

// Culling is decided node by node, so a child may be drawn although its parent is out of view.
// This matters for scenes where a child lies outside its parent's box.
TEST_F(WalkTest, CullingLeavesOutNodesButNotTheirChildren)
{
    // A moves out of view; its children move back by their own offset.
    A->setLocalMatrix(Matrix4::translation(Vector3(100, 0, -10)));
    // A ends up at (100, 0, -20), where the view reaches about 8.3 to each side. The offset of
    // -100 returns a1 to (0, 0, -20), while a2 has no offset and stays out of view with A.
    a1->setLocalMatrix(Matrix4::translation(Vector3(-100, 0, 0)));
    A->updateGlobalMatrix();
    a1->updateGlobalMatrix();
    a2->updateGlobalMatrix();
    // A visible render node draws whatever its box: one out of view next to C.
    auto* always = node<PVisibleRenderNode>("always", C, Vector3(0, 100, 0), {instance("i:always", shader)});
    for (Walk how : {Walk::Traverse, Walk::TraverseSubtree, Walk::TransformTraverse}) {
        SCOPED_TRACE(static_cast<int>(how));
        Names queued = walk(how, r);
        // The walks visit in different orders and only the set of drawn nodes matters here.
        std::sort(queued.begin(), queued.end());
        EXPECT_EQ(queued, (Names{"B", "C", "a1", "always", "b1", "r"}));
        // The visibility flag is updated for culled nodes as well, so it reads false after the
        // walk instead of keeping an older answer.
        EXPECT_FALSE(A->isVisibleInTraversal());
        EXPECT_TRUE(a1->isVisibleInTraversal());
    }
    (void)always;
}

// The plain walks take global matrices as they find them, so a caller that moves nodes must update
// those matrices first. The transforming walker computes them on its way down.
TEST_F(WalkTest, OnlyTheTransformWalkBringsMatricesUpToDate)
{
    // A moves out of view without its global matrix being updated.
    A->setLocalMatrix(Matrix4::translation(Vector3(100, 0, -10)));
    // A is still drawn, because its global matrix has it at the old place in front of the camera.
    Names stale = walk(Walk::TraverseSubtree, r);
    EXPECT_EQ(std::count(stale.begin(), stale.end(), "A"), 1);
    Names fresh = walk(Walk::TransformTraverse, r);
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), "A"), 0);
    EXPECT_EQ(std::count(fresh.begin(), fresh.end(), "a1"), 0);
    // Only the local matrix of A was changed, so this value shows that the transform walk carried
    // the change down to the child: (0, 0, -10) plus (100, 0, -10), with no offset of a1's own.
    EXPECT_TRUE(a1->getGlobalMatrix().getTranslation().equals(Vector3(100, 0, -20)));
}

TEST_F(WalkTest, TheTransformWalkRecursesPastItsStack)
{
    // A spine of 40 levels whose every node has a later sibling: more pending siblings than the
    // walk's stack holds.
    PNode* parent = C;
    // The spine is added before its leaf, so going down each level leaves a leaf waiting; at the
    // deepest level 40 of them are pending. The order must be the same as if the stack had been
    // large enough.
    for (int level = 0; level < 40; ++level) {
        const std::string name = "spine" + std::to_string(level);
        PRenderNode* spine = add(name.c_str(), parent);
        add(("leaf" + std::to_string(level)).c_str(), parent);
        parent = spine;
    }
    Names expected;
    // The expected order comes from the pre-order step function of PNode, with the root of the
    // walk given as the limit, so the list does not have to be written out by hand.
    for (const PNode* n = r; n != nullptr; n = PNode::nextInSubtree(n, r)) {
        expected.emplace_back(n->getName());
    }
    EXPECT_EQ(walk(Walk::TransformTraverse, r), expected);
    EXPECT_EQ(walk(Walk::TraverseSubtree, r), expected);
}

// Puts 20000 siblings under b1. A walk that made a nested call for each next sibling would need as
// many stack frames, so siblings have to be stepped through in a loop.
TEST_F(WalkTest, ALongSiblingChainIsWalkedWithoutDeepRecursion)
{
    constexpr int kSiblings = 20000;
    for (int i = 0; i < kSiblings; ++i) {
        add(("s" + std::to_string(i)).c_str(), b1);
    }
    for (Walk how : {Walk::Traverse, Walk::TraverseSubtree, Walk::TransformTraverse}) {
        SCOPED_TRACE(static_cast<int>(how));
        // The seven nodes of the basic tree plus the added ones, 20007 in all, show that none was
        // dropped or drawn twice in total.
        EXPECT_EQ(walk(how, r).size(), 7u + kSiblings);
    }
}

// A viewport walk narrows the culling to a part of the view for one subtree, then must put back
// the rectangle, the culling matrix and the projection. Leaving any of them narrowed would cull
// wrongly in the rest of the traversal.
TEST_F(WalkTest, AViewportWalkSeesOnlyItsPartAndRestoresTheView)
{
    A->setLocalMatrix(Matrix4::translation(Vector3(-3, 0, -10)));
    B->setLocalMatrix(Matrix4::translation(Vector3(3, 0, -10)));
    for (PNode* n : {A, a1, a2, B, b1}) {
        n->updateGlobalMatrix();
    }
    PVisibleTraversalRender traversal(camera, kAll);
    // Begins the traversal on a leaf, so that A and B have not been rendered yet when the viewport
    // walks reach them under the same traversal id.
    traversal.traverseIterative(C, nullptr);
    const float rightHalf[4] = {0, -1, 1, 1};
    // A and its children sit at x = -3, left of the middle, so this walk draws nothing; B and b1
    // at x = 3 are drawn by the next one.
    traversal.renderWithViewport(A, nullptr, rightHalf);
    traversal.renderWithViewport(B, nullptr, rightHalf);
    EXPECT_EQ(TestRenderInstance::log, (Names{"i:C", "i:B", "i:b1"}));
    const float* view = traversal.getViewRectangle();
    EXPECT_EQ(std::vector<float>(view, view + 4), (std::vector<float>{-1, -1, 1, 1}));
    // The matrices are compared column by column with the camera's own, since the full view must
    // give exactly the matrices the camera has.
    for (int column = 0; column < 4; ++column) {
        EXPECT_TRUE(
            traversal.getCullingMatrix().getCol(column).equals(camera->getViewProjection().getCol(column)));
        EXPECT_TRUE(traversal.getProjection().getCol(column).equals(camera->getProjection().getCol(column)));
    }
    // The full view again: A is seen.
    traversal.renderFromNode(A, nullptr);
    // A can be drawn now because the earlier viewport walk culled it. Had that walk counted it as
    // rendered, the once-per-traversal rule would keep it out.
    EXPECT_EQ(TestRenderInstance::log, (Names{"i:C", "i:B", "i:b1", "i:A", "i:a1", "i:a2"}));
}

// Serves as the context callback of a traversal. The level of 3 is a marker by which a test can
// recognise that a context came from here.
Ruviv::PTraversalContext* contextOfLevelThree()
{
    Ruviv::PTraversalContext* context = Ruviv::PTraversalContext::create();
    context->setLevel(3.0f);
    return context;
}

// Without a callback a render node receives no context. With one, the node gets a context that
// keeps the callback's level and also lists the light under the root.
TEST_F(PVisibleTraversalTest, TheCallbacksContextReachesRenderNodesWithTheRootsLights)
{
    Ruviv::PShaderInstance* shader = material("material", false);
    auto* root = make<Ruviv::PRootNode>("root");
    auto* lamp = make<Ruviv::PLightNode>("lamp");
    ASSERT_EQ(root->addChild(lamp), Ruviv::PE_RESULT_NO_ERROR);
    PRenderNode* drawn = node("drawn", root, Vector3(0, 0, -10), {instance("i", shader)});
    {
        PVisibleTraversalRender traversal(camera, kAll);
        traversal.traverse(root, nullptr);
        // This walk runs first and in its own scope, so the null cannot be mistaken for a leftover
        // of the walk with the callback.
        EXPECT_EQ(drawn->getLastContext(), nullptr);
    }
    PVisibleTraversalRender traversal(camera, kAll);
    traversal.traverse(root, &contextOfLevelThree);
    EXPECT_EQ(traversal.getContextCallback(), &contextOfLevelThree);
    EXPECT_EQ(traversal.getIterativeMode(), 0);
    const Ruviv::PTraversalContext* context = drawn->getLastContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getLevel(), 3.0f);
    // The callback adds no light itself, so the single entry must come from the root's child lamp.
    ASSERT_EQ(context->getLightCount(), 1u);
    EXPECT_EQ(context->getLights()[0], lamp);
}

// Deferred records are flushed in the order added, and the entries of each record in table order.
// An entry names the index of the entry whose context its node starts from, with index 0 as the
// given start. A table ends at an entry with a null node, counted after the first.
TEST_F(PVisibleTraversalTest, FlushingDeferredRecordsGivesEachNodeItsReferencedContext)
{
    Ruviv::PShaderInstance* shader = material("material", false);
    auto* f1 = node<ForcedNode>("f1", nullptr, Vector3(0, 0, -10), {instance("i1", shader)});
    // At x = 100 this node is far out of view. It must be marked visible all the same, which shows
    // that a forced node is not subject to culling.
    auto* f2 = node<ForcedNode>("f2", nullptr, Vector3(100, 0, -10));
    auto* f3 = node<ForcedNode>("f3", nullptr, Vector3(0, 0, -10));
    // The number becomes the level of the context a node passes on, so the log can show whose
    // context the next node received.
    f1->number = 1;
    f2->number = 2;
    f3->number = 3;
    PVisibleTraversalRender traversal(camera, kAll);
    Ruviv::PTraversalContext* start = contextOfLevelThree();
    start->setLevel(7.0f);
    // An embedded record: f1 from the start, f2 from f1, f3 from the start.
    Ruviv::PDeferredEntry table[] = {
        {nullptr, 0, start}, {f1, 0, nullptr}, {f2, 1, nullptr}, {f3, 0, nullptr}, {nullptr, 0, nullptr}};
    // Lives on the stack along with its table, so both must stay in scope until the flush has run.
    Ruviv::PDeferredRecord embedded;
    embedded.entries = table;
    traversal.addDeferredRecord(&embedded);
    // A record from the heap: f3 from f2's entry of its own table.
    Ruviv::PDeferredEntry second[] = {
        {nullptr, 0, start}, {f2, 0, nullptr}, {f3, 1, nullptr}, {nullptr, 0, nullptr}};
    // Allocated through PMemory to match the heapAllocated flag, which sets it apart from the
    // embedded record. The test does not touch it again after the flush.
    auto* heap = new (Ruviv::PMemory::allocate(sizeof(Ruviv::PDeferredRecord))) Ruviv::PDeferredRecord;
    heap->entries = second;
    heap->heapAllocated = true;
    traversal.addDeferredRecord(heap);

    traversal.flushDeferred(nullptr);
    // Each line is a node's name and the level it received. In the first table f2 refers to entry
    // 1 and so gets f1's level 1, while f1 and f3 start from 7. In the second, f3 refers to f2's
    // entry and gets 2.
    EXPECT_EQ(ForcedNode::log, (Names{"f1:7", "f2:1", "f3:7", "f2:7", "f3:2"}));
    EXPECT_EQ(embedded.entries, nullptr);
    // The flush stores the context each node produced in its table entry, where later entries find
    // it; entry 2 belongs to f2, hence 2.
    EXPECT_EQ(table[2].context->getLevel(), 2.0f);
    // The forced hook marks the nodes visible for this traversal and renders them once.
    for (PNode* n : {static_cast<PNode*>(f1), static_cast<PNode*>(f2), static_cast<PNode*>(f3)}) {
        EXPECT_EQ(n->getTraversalStamp(), traversal.getId());
        EXPECT_TRUE(n->isVisibleInTraversal());
    }
    // Of the three nodes just f1 carries an instance, so a single name is expected.
    EXPECT_EQ(TestRenderInstance::log, (Names{"i1"}));
    // The list is empty afterwards.
    ForcedNode::log.clear();
    // A second flush with no new records must do nothing; going through the old ones again would
    // log the nodes twice.
    traversal.flushDeferred(nullptr);
    EXPECT_TRUE(ForcedNode::log.empty());
}

} // namespace
