/*
 * Checks the order in which traversals visit a node tree, and what the transform and delete
 * traversals do to it. The fixture builds one fixed tree, and a recording traversal walks it,
 * answering chosen results for chosen nodes and logging each visit. The tests compare that log
 * with the expected one, so they pin down both the order and the point at which a walk ends.
 * Contexts are followed the same way, through the pointer that each pre-visit received.
 */
#include "scene/PTraversal.h"

#include "base/PScratchHeap.h"
#include "scene/PTraversalContext.h"
#include "scene/PTraversalDelete.h"
#include "scene/PTraversalTransform.h"
#include "support/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::PNode;
using Ruviv::PTraversalContext;
using Ruviv::PTraversalResult;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

using Names = std::vector<std::string>;

// Logs "pre X" and "post X" and answers the results it was given per node name (Continue for the
// others); records the context each pre-visit received.
class RecordingTraversal : public Ruviv::PTraversal
{
public:
    RecordingTraversal() : PTraversal(0) {}

    PTraversalResult preVisit(PNode* node, PTraversalContext* context) override
    {
        log.push_back(std::string("pre ") + node->getName());
        // Keyed by name, so node names must be unique within a walk; a second visit would replace
        // the first entry.
        contexts[node->getName()] = context;
        auto it = preResults.find(node->getName());
        return it != preResults.end() ? it->second : PTraversalResult::Continue;
    }

    PTraversalResult postVisit(PNode* node, PTraversalContext*) override
    {
        log.push_back(std::string("post ") + node->getName());
        auto it = postResults.find(node->getName());
        return it != postResults.end() ? it->second : PTraversalResult::Continue;
    }

    // Set these maps before the walk starts; they are read at each visit. A node can have one
    // answer for its pre-visit and another for its post-visit.
    std::map<std::string, PTraversalResult> preResults;
    std::map<std::string, PTraversalResult> postResults;
    Names log;
    std::map<std::string, PTraversalContext*> contexts;
};

class PTraversalTest : public SceneFixture
{
protected:
    // Builds the tree from pairs of child and parent. A parent has to be listed before its
    // children, since looking up an unknown name in nodes would insert a null pointer and
    // appendChild would be called on it. The order of the pairs is also the order of siblings,
    // which the final shape check confirms.
    void SetUp() override
    {
        SceneFixture::SetUp();
        // r(a, b(b1(b1x), b2), c(c1))
        const char* const layout[][2] = {
            {"a", "r"}, {"b", "r"}, {"c", "r"}, {"b1", "b"}, {"b2", "b"}, {"b1x", "b1"}, {"c1", "c"},
        };
        r = make("r");
        nodes["r"] = r;
        for (const auto& [name, parent] : layout) {
            PNode* node = make(name);
            nodes[name] = node;
            ASSERT_EQ(nodes[parent]->appendChild(node), Ruviv::PE_RESULT_NO_ERROR);
        }
        ASSERT_EQ(shape(r), "r(a,b(b1(b1x),b2),c(c1))");
    }

    PNode* r = nullptr;
    std::map<std::string, PNode*> nodes;
};

// One walk from the node named start, with the answers to give per node. completed is the expected
// return value of traverseFrom: false when Stop or StopAfterNode ended the walk, true otherwise,
// even if SkipChildren left nodes out.
struct WalkCase
{
    const char* what;
    const char* start;
    std::map<std::string, PTraversalResult> pre;
    std::map<std::string, PTraversalResult> post;
    Names expected;
    bool completed;
};

TEST_F(PTraversalTest, ResultCodesShapeTheWalk)
{
    const PTraversalResult stop = PTraversalResult::Stop;
    const PTraversalResult skip = PTraversalResult::SkipChildren;
    const PTraversalResult last = PTraversalResult::StopAfterNode;
    // The digits in the descriptions stand for the results used in the same case: 0 is Stop, 2 is
    // SkipChildren and 3 is StopAfterNode. With StopAfterNode at b1, the child b1x is still
    // visited and b1 gets its post-visit, but b2 is not reached and neither b nor r gets a
    // post-visit. With Stop at b1 the log ends right at its pre-visit.
    const WalkCase cases[] = {
        {"everything continues",
         "r",
         {},
         {},
         {"pre r", "pre a", "post a", "pre b", "pre b1", "pre b1x", "post b1x", "post b1", "pre b2",
          "post b2", "post b", "pre c", "pre c1", "post c1", "post c", "post r"},
         true},
        {"the start node's siblings are left out",
         "b",
         {},
         {},
         {"pre b", "pre b1", "pre b1x", "post b1x", "post b1", "pre b2", "post b2", "post b"},
         true},
        {"a leaf with siblings", "a", {}, {}, {"pre a", "post a"}, true},
        {"2 at the start node visits nothing else but its post-visit",
         "b",
         {{"b", skip}},
         {},
         {"pre b", "post b"},
         true},
        {"2 below the start skips only that subtree",
         "r",
         {{"b", skip}},
         {},
         {"pre r", "pre a", "post a", "pre b", "post b", "pre c", "pre c1", "post c1", "post c", "post r"},
         true},
        {"3 finishes the node's children and post-visit, then ends",
         "r",
         {{"b1", last}},
         {},
         {"pre r", "pre a", "post a", "pre b", "pre b1", "pre b1x", "post b1x", "post b1"},
         false},
        {"0 ends at once, without the node's post-visit",
         "r",
         {{"b1", stop}},
         {},
         {"pre r", "pre a", "post a", "pre b", "pre b1"},
         false},
        {"a post-visit answering 0 ends the walk",
         "r",
         {},
         {{"a", stop}},
         {"pre r", "pre a", "post a"},
         false},
        {"0 at the start node", "r", {{"r", stop}}, {}, {"pre r"}, false},
    };
    for (const WalkCase& walk : cases) {
        SCOPED_TRACE(walk.what);
        // A new traversal for each case, because the log only ever grows.
        RecordingTraversal traversal;
        traversal.preResults = walk.pre;
        traversal.postResults = walk.post;
        EXPECT_EQ(traversal.traverseFrom(nodes[walk.start], nullptr), walk.completed);
        EXPECT_EQ(traversal.log, walk.expected);
        // The depth must return to 0 even when the walk was cut short deep in the tree, as with
        // Stop at b1, two levels below r.
        EXPECT_EQ(traversal.getDepth(), 0u);
    }
}

// Unlike traverseFrom, this walk includes the siblings that follow the start node. It pre-visits
// a, b and c together, then finishes them one by one: a has no children and gets its post-visit at
// once, while b first has its own children b1 and b2 handled in the same way.
TEST_F(PTraversalTest, SiblingsFirstVisitsEachSiblingLevelBeforeDescending)
{
    RecordingTraversal traversal;
    EXPECT_TRUE(traversal.traverseSiblingsFirst(nodes["a"], nullptr));
    EXPECT_EQ(traversal.log,
              (Names{"pre a", "pre b", "pre c", "post a", "pre b1", "pre b2", "pre b1x", "post b1x",
                     "post b1", "post b2", "post b", "pre c1", "post c1", "post c"}));

    // SkipChildren at b leaves out b1 and b2 but not the post-visit of b; that one answers Stop,
    // so c never gets its post-visit.
    RecordingTraversal skipping;
    skipping.preResults["b"] = PTraversalResult::SkipChildren;
    skipping.postResults["b"] = PTraversalResult::Stop;
    EXPECT_FALSE(skipping.traverseSiblingsFirst(nodes["a"], nullptr));
    EXPECT_EQ(skipping.log, (Names{"pre a", "pre b", "pre c", "post a", "post b"}));

    // Stop in the middle of a level also cancels the post-visits of a and b, whose pre-visits have
    // already run.
    RecordingTraversal stopping;
    stopping.preResults["c"] = PTraversalResult::Stop;
    EXPECT_FALSE(stopping.traverseSiblingsFirst(nodes["a"], nullptr));
    EXPECT_EQ(stopping.log, (Names{"pre a", "pre b", "pre c"}));
}

// The walk starts at the first child, so the parent is not logged. All 40 children are leaves: 40
// pre-visits in order must be followed by 40 post-visits in the same order, with none lost however
// long the level is.
TEST_F(PTraversalTest, SiblingsFirstHandlesLongSiblingLists)
{
    PNode* wide = make("wide");
    Names expected;
    for (int i = 0; i < 40; ++i) {
        std::string name = "w" + std::to_string(i);
        ASSERT_EQ(wide->appendChild(make(name.c_str())), Ruviv::PE_RESULT_NO_ERROR);
        expected.push_back("pre " + name);
    }
    for (int i = 0; i < 40; ++i) {
        expected.push_back("post w" + std::to_string(i));
    }
    RecordingTraversal traversal;
    EXPECT_TRUE(traversal.traverseSiblingsFirst(wide->getFirstChild(), nullptr));
    EXPECT_EQ(traversal.log, expected);
}

// Passed to traverseFrom by address, so the traversal itself asks for the context of the start
// node. Each call creates a new one.
PTraversalContext* startContext()
{
    static PTraversalContext* context = nullptr;
    context = PTraversalContext::create();
    return context;
}

TEST_F(PTraversalTest, ChildrenReceiveTheContextTheirParentDerives)
{
    // The scratch heap is reset before the first context is created and then only after the last
    // comparison, so no reset falls between creating the contexts and comparing them.
    Ruviv::getGlobalScratchHeap().reset();
    auto* deriving = make<RecordingNode>("deriving");
    ASSERT_EQ(nodes["b"]->addChild(deriving), Ruviv::PE_RESULT_NO_ERROR);
    PNode* below = make("below");
    ASSERT_EQ(deriving->addChild(below), Ruviv::PE_RESULT_NO_ERROR);
    PTraversalContext* derived = PTraversalContext::create();
    ASSERT_NE(derived, nullptr);
    // The node hands this context to its children but does not receive it itself: deriving is
    // still visited with the context it got from b, and only below sees the derived one. Nodes on
    // other branches, such as b1x, keep the start context.
    deriving->contextForChildren = derived;

    RecordingTraversal traversal;
    EXPECT_TRUE(traversal.traverseFrom(r, &startContext));
    PTraversalContext* given = traversal.contexts["r"];
    EXPECT_NE(given, nullptr) << "the callback's context reaches the start node";
    EXPECT_EQ(traversal.contexts["b1x"], given);
    EXPECT_EQ(traversal.contexts["deriving"], given);
    EXPECT_EQ(traversal.contexts["below"], derived);
    Ruviv::getGlobalScratchHeap().reset();
}

// The walk starts at b, yet the global matrix of b1x must contain the local matrix of r as well.
// Parents multiply from the left, so the expected value is r times b times b1 times b1x. The
// uneven scale and the rotations do not commute, so a wrong order would give a different matrix.
TEST_F(PTraversalTest, TransformTraversalUpdatesTheSubtreeAndItsAncestors)
{
    const Matrix4 rLocal = Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f)) * Matrix4::rotationZ(0.25f);
    const Matrix4 bLocal = Matrix4::scale(Vector3(2.0f, 1.0f, 1.0f));
    const Matrix4 b1Local = Matrix4::translation(Vector3(0.0f, 3.0f, 0.0f));
    const Matrix4 b1xLocal = Matrix4::rotationX(0.5f);
    const Matrix4 aLocal = Matrix4::translation(Vector3(9.0f, 9.0f, 9.0f));
    r->setLocalMatrix(rLocal);
    nodes["b"]->setLocalMatrix(bLocal);
    nodes["b1"]->setLocalMatrix(b1Local);
    nodes["b1x"]->setLocalMatrix(b1xLocal);
    nodes["a"]->setLocalMatrix(aLocal);

    Ruviv::PTraversalTransform transform;
    EXPECT_TRUE(transform.traverseFrom(nodes["b"], nullptr));
    const Matrix4 expected = rLocal * bLocal * b1Local * b1xLocal;
    const Matrix4& actual = nodes["b1x"]->getGlobalMatrix();
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.getElem(column, row), expected.getElem(column, row), 1e-5f);
        }
    }
    // r has no parent and its translation is applied after its rotation, so its global translation
    // is exactly the (1, 0, 0) of its local matrix.
    EXPECT_NEAR(length(r->getGlobalMatrix().getTranslation() - Vector3(1.0f, 0.0f, 0.0f)), 0.0f, 1e-6f)
        << "the ancestors are brought up to date first";
    // The local matrix of a was moved to (9, 9, 9), but its global one must still be at the
    // origin: setting a local matrix does not update the global matrix by itself.
    EXPECT_NEAR(length(nodes["a"]->getGlobalMatrix().getTranslation()), 0.0f, 1e-6f)
        << "nodes outside the subtree keep their matrices";
}

// The start node b survives as a leaf in its old place, while its descendants go at every depth,
// including b1x below b1.
TEST_F(PTraversalTest, DeleteTraversalDeletesTheDescendantsButNotTheStart)
{
    Ruviv::PTraversalDelete deleter;
    EXPECT_TRUE(deleter.traverseFrom(nodes["b"], nullptr));
    EXPECT_EQ(shape(r), "r(a,b,c(c1))");
    // The nodes map still lists the deleted nodes, so the check asks the database by name and
    // leaves those pointers alone.
    for (const char* name : {"b1", "b2", "b1x"}) {
        EXPECT_EQ(database->findObject(name), nullptr) << name;
    }
}

// Construction alone takes the id; no walk is needed. The third traversal is of another class and
// still gets the next number, so the classes share one counter. Creating another traversal between
// these three would break the expected steps of 1.
TEST_F(PTraversalTest, EveryTraversalTakesAFreshId)
{
    RecordingTraversal first;
    RecordingTraversal second;
    Ruviv::PTraversalTransform third;
    EXPECT_EQ(second.getId(), first.getId() + 1);
    EXPECT_EQ(third.getId(), second.getId() + 1);
    // An id equal to this value could not be told apart from the stamp that means no traversal.
    EXPECT_NE(first.getId(), PNode::kNoTraversalStamp);
}

} // namespace
