/*
 * Checks the walk that visits a node and its descendants until a visit asks to stop, and two
 * finders built on it. A visit returning true ends the walk, and visitUntil hands back that node;
 * otherwise it returns null. One finder stops at the first camera that suits it, while the other
 * runs to the end and gathers its matches in a list owned by the caller. Each test builds a small
 * tree whose order of children decides the expected result.
 */
#include "scene/PFindTraversal.h"

#include "base/PPointerList.h"
#include "scene/PVisitorFindCamera.h"
#include "scene/PVisitorFindPoint.h"
#include "support/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::PCameraNode;
using Ruviv::PNode;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

using Names = std::vector<std::string>;

// Visits every node and records it; stops at the node named `stopAt`.
class NameFinder : public Ruviv::PFindTraversal
{
public:
    // Inside the parentheses stopAt is the parameter, which hides the member of the same name.
    explicit NameFinder(std::string stopAt) : stopAt(std::move(stopAt)) {}
    bool visit(PNode* node) override
    {
        // The name is recorded before the comparison, so the node that stops the walk is itself
        // the last entry. The list is not cleared here between walks, which is why each checked
        // walk gets its own finder.
        visited.push_back(node->getName());
        return visited.back() == stopAt;
    }
    std::string stopAt;
    Names visited;
};

class PFindTraversalTest : public SceneFixture
{
protected:
    // Returns the child it was given, so a call can be nested around make, and the result cast
    // back to the type that was made.
    PNode* add(PNode* parent, PNode* child)
    {
        EXPECT_EQ(parent->appendChild(child), Ruviv::PE_RESULT_NO_ERROR);
        return child;
    }
};

TEST_F(PFindTraversalTest, WalksPreOrderUntilAVisitStops)
{
    PNode* top = make("top");
    PNode* a = add(top, make("a"));
    add(a, make("a1"));
    PNode* b = add(top, make("b"));
    add(b, make("b1"));
    add(top, make("c"));

    // No node is called "none", so this walk runs through the whole tree.
    NameFinder all("none");
    EXPECT_EQ(all.visitUntil(top), nullptr);
    EXPECT_EQ(all.visited, (Names{"top", "a", "a1", "b", "b1", "c"}));
    NameFinder fromB("none");
    EXPECT_EQ(fromB.visitUntil(b), nullptr);
    EXPECT_EQ(fromB.visited, (Names{"b", "b1"})) << "never the start node's siblings";
    NameFinder stopping("b");
    EXPECT_EQ(stopping.visitUntil(top), b);
    EXPECT_EQ(stopping.visited, (Names{"top", "a", "a1", "b"}));
    EXPECT_EQ(stopping.visitUntil(nullptr), nullptr);
}

TEST_F(PFindTraversalTest, CameraFinderTakesTheFirstUsableCamera)
{
    PNode* top = make("top");
    PNode* group = add(top, make("group"));
    auto* disabled = static_cast<PCameraNode*>(add(group, make<PCameraNode>("disabled")));
    auto* flat = static_cast<PCameraNode*>(add(group, make<PCameraNode>("flat")));
    auto* deep = static_cast<PCameraNode*>(add(top, make<PCameraNode>("deep")));
    disabled->setEnabled(false);
    flat->setIsPerspective(false);

    struct FindCase
    {
        const char* what;
        bool acceptOrthographic;
        PNode* start;
        PCameraNode* expected;
    };
    // The walk meets disabled, flat and deep in that order. With perspective only, the first is
    // passed over as disabled and the second as orthographic, leaving deep. Accepting orthographic
    // cameras makes flat the earlier match, and starting at group keeps deep out of reach.
    const FindCase cases[] = {
        {"perspective only", false, top, deep},
        {"orthographic accepted", true, top, flat},
        {"no usable camera below", false, group, nullptr},
    };
    for (const FindCase& find : cases) {
        SCOPED_TRACE(find.what);
        Ruviv::PVisitorFindCamera finder(find.acceptOrthographic);
        EXPECT_EQ(finder.visitUntil(find.start), find.expected);
        EXPECT_EQ(finder.getFound(), find.expected);
    }
}

TEST_F(PFindTraversalTest, PointFinderListsTheZonesHoldingThePoint)
{
    PNode* top = make("top");
    PNode* outer = add(top, make("outer"));
    PNode* inner = add(outer, make("inner"));
    PNode* elsewhere = add(top, make("elsewhere"));
    PNode* notAZone = add(top, make("notAZone"));
    // The flag is what makes a node count as a zone; notAZone goes without it. It does not keep
    // this walk from descending, since inner is found beneath outer.
    for (PNode* zone : {outer, inner, elsewhere}) {
        zone->setStopTraversal(true);
    }
    outer->setBounds(Point3(-10.0f, -10.0f, -10.0f), Point3(10.0f, 10.0f, 10.0f));
    // Inner is moved and scaled: world x 5..7 is its local 0..1.
    inner->setLocalMatrix(Matrix4::translation(Vector3(5.0f, 0.0f, 0.0f)) *
                          Matrix4::scale(Vector3(2.0f, 2.0f, 2.0f)));
    inner->setBounds(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
    elsewhere->setBounds(Point3(100.0f, 0.0f, 0.0f), Point3(101.0f, 1.0f, 1.0f));
    notAZone->setBounds(Point3(-100.0f, -100.0f, -100.0f), Point3(100.0f, 100.0f, 100.0f));
    // The parent outer comes before its child inner, whose global matrix builds on it.
    for (PNode* node : {outer, inner, elsewhere, notAZone}) {
        node->updateGlobalMatrix();
    }

    struct PointCase
    {
        const char* what;
        Point3 point;
        Names expected;
    };
    // Bounds are tested in the node's local space and include their faces. World (7, 2, 2) becomes
    // (1, 1, 1) inside inner and still counts, while x = 7.01 becomes 1.005 and falls outside.
    const PointCase cases[] = {
        {"inside both, in pre-order", Point3(6.0f, 1.0f, 1.0f), {"outer", "inner"}},
        {"on the inner box's far corner", Point3(7.0f, 2.0f, 2.0f), {"outer", "inner"}},
        {"just past it", Point3(7.01f, 2.0f, 2.0f), {"outer"}},
        {"on the outer box's face", Point3(-10.0f, 0.0f, 0.0f), {"outer"}},
        {"only in the node that is no zone", Point3(50.0f, 0.0f, 0.0f), {}},
    };
    for (const PointCase& find : cases) {
        SCOPED_TRACE(find.what);
        Ruviv::PPointerList zones;
        Ruviv::PVisitorFindPoint finder(find.point, zones);
        // Null is expected even when zones match, because this finder collects instead of
        // stopping.
        EXPECT_EQ(finder.visitUntil(top), nullptr);
        EXPECT_EQ(finder.getResult(), Ruviv::PE_RESULT_NO_ERROR);
        Names found;
        for (Ruviv::PPointerList::Iterator it(zones); it.isValid(); it.next()) {
            found.push_back(static_cast<PNode*>(it.get())->getName());
        }
        EXPECT_EQ(found, find.expected);
    }
}

} // namespace
