/*
 * Checks the scene tree: child lists and their order, matrices, traversal stamps, cloning,
 * deletion, database teardown, and the light and scene lists kept for root nodes. Most tests build
 * a small tree in the fixture's database and compare names, or the compact text that shape() gives
 * for a subtree. The teardown tests remove a whole database and judge it by what was recorded on
 * the way, through static logs written by special node classes and through monitors that hear of
 * each removal. Those logs are shared by all tests, so they are cleared just before the step under
 * test, and node pointers kept past a teardown serve as keys alone.
 */
#include "scene/PNode.h"

#include "base/PScratchHeap.h"
#include "base/PSmallBlockPool.h"
#include "core/PBinaryObject.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "scene/PTraversalContext.h"
#include "support/SceneTestClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::PNode;
using Ruviv::PObject;
using Ruviv::PRootNode;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

using Names = std::vector<std::string>;

// Compares element by element, so a failure names the column and row. A tolerance of 0 asks for
// equal values, which the clone test uses.
void expectMatrixNear(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-5f)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_NEAR(actual.getElem(column, row), expected.getElem(column, row), tolerance)
                << "column " << column << " row " << row;
        }
    }
}

// Reads the name through every entry of the list, so an entry left behind for a deleted light
// would be followed here. The result keeps the list's order.
Names lightNames(const PRootNode* root)
{
    Names names;
    for (Ruviv::PPointerList::Iterator it(root->getLights()); it.isValid(); it.next()) {
        names.push_back(static_cast<PNode*>(it.get())->getName());
    }
    return names;
}

class PNodeTest : public SceneFixture
{
protected:
    // p with the children a, b, c (first to last).
    void makeFamily()
    {
        // An ASSERT that fails in this helper leaves the helper alone; the calling test runs on
        // with whatever was built so far.
        p = make("p");
        a = make("a");
        b = make("b");
        c = make("c");
        ASSERT_EQ(p->appendChild(a), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(p->appendChild(b), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(p->appendChild(c), Ruviv::PE_RESULT_NO_ERROR);
    }

    // Null until makeFamily runs. They are plain pointers that are not reset when a test deletes a
    // node, so after `delete b` the member must not be followed.
    PNode* p = nullptr;
    PNode* a = nullptr;
    PNode* b = nullptr;
    PNode* c = nullptr;
};

TEST_F(PNodeTest, SceneClassesAreRegisteredWithTheirElements)
{
    using Ruviv::PClassDescriptor;
    struct ClassCase
    {
        const char* element;
        const PClassDescriptor* descriptor;
        const PClassDescriptor* parent;
        bool factory;
    };
    // TRANSFORM and BOUNDINGBOX are registered as elements but have no parent class and no
    // factory: they are parts of a node's body and cannot be created as objects by themselves.
    const ClassCase cases[] = {
        {"NODE", &PNode::classDescriptor, &Ruviv::PObject::classDescriptor, true},
        {"ROOTNODE", &PRootNode::classDescriptor, &PNode::classDescriptor, true},
        {"CAMERANODE", &Ruviv::PCameraNode::classDescriptor, &PNode::classDescriptor, true},
        {"TRANSFORM", &PNode::transformClass, nullptr, false},
        {"BOUNDINGBOX", &PNode::boundingBoxClass, nullptr, false},
    };
    for (const ClassCase& entry : cases) {
        SCOPED_TRACE(entry.element);
        EXPECT_EQ(PClassDescriptor::findByElementName(entry.element), entry.descriptor);
        EXPECT_EQ(entry.descriptor->getParent(), entry.parent);
        EXPECT_EQ(entry.descriptor->getFactory() != nullptr, entry.factory);
    }
    EXPECT_TRUE(Ruviv::PCameraNode::classDescriptor.isA(&PNode::classDescriptor));
    EXPECT_TRUE(PRootNode::classDescriptor.isA(&Ruviv::PObject::classDescriptor));
    EXPECT_FALSE(Ruviv::PCameraNode::classDescriptor.isA(&PRootNode::classDescriptor));

    // Attributes in registration order, the camera's found through the node's and the object's.
    const char* const nodeAttributes[] = {"stopTraversal", "nodeMask", "nickname", "isEnabled"};
    ASSERT_EQ(PNode::classDescriptor.getAttributeCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(PNode::classDescriptor.getAttributes()[i].name, nodeAttributes[i]);
    }
    EXPECT_EQ(PNode::classDescriptor.getAttributes()[2].type, Ruviv::PAttributeType::String);
    const char* const cameraAttributes[] = {"isPerspective", "nearPlane", "farPlane", "top", "bottom",
                                            "left",          "right",     "aspect",   "FOV"};
    // The count covers the class's own attributes, 9 for the camera without the node's 4.
    // Inherited ones such as "nickname" are reached through findAttribute, which goes on to the
    // parent classes.
    ASSERT_EQ(Ruviv::PCameraNode::classDescriptor.getAttributeCount(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_STREQ(Ruviv::PCameraNode::classDescriptor.getAttributes()[i].name, cameraAttributes[i]);
        EXPECT_EQ(Ruviv::PCameraNode::classDescriptor.getAttributes()[i].type,
                  i == 0 ? Ruviv::PAttributeType::Integer : Ruviv::PAttributeType::Float);
    }
    EXPECT_NE(Ruviv::PCameraNode::classDescriptor.findAttribute("nickname"), nullptr);
    EXPECT_NE(Ruviv::PCameraNode::classDescriptor.findAttribute("id"), nullptr);
    EXPECT_EQ(PRootNode::classDescriptor.getAttributeCount(), 0);
}

// Follows one list through each operation, with the full order compared after the steps, so that a
// broken sibling link shows up near the call that caused it.
TEST_F(PNodeTest, ChildListOperationsKeepTheOrderTheyDescribe)
{
    PNode* parent = make("parent");
    PNode* x = make("x");
    PNode* y = make("y");
    PNode* z = make("z");

    EXPECT_EQ(parent->addChild(x), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(parent->addChild(y), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(childNames(parent), (Names{"y", "x"})) << "addChild puts the child at the head";
    EXPECT_EQ(parent->appendChild(z), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(childNames(parent), (Names{"y", "x", "z"}));
    // The first argument is the child to stand behind, the second the one to place. z was last and
    // moves between y and x, so the parent's last child has to become x again.
    EXPECT_EQ(parent->insertChildAfter(y, z), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(childNames(parent), (Names{"y", "z", "x"})) << "an inserted child leaves its old place";
    EXPECT_EQ(parent->getLastChild(), x);
    EXPECT_EQ(x->getParent(), parent);
    // Being a child also means being owned by the parent, which is what deletion and cloning of
    // owned objects build on.
    EXPECT_EQ(x->getOwner(), parent);

    // The second removal returns false instead of failing, and the node's parent and sibling links
    // are cleared, so it can be placed again later.
    EXPECT_TRUE(parent->removeChild(z));
    EXPECT_FALSE(parent->removeChild(z));
    EXPECT_EQ(z->getParent(), nullptr);
    EXPECT_EQ(z->getNextSibling(), nullptr);
    EXPECT_EQ(childNames(parent), (Names{"y", "x"}));
    EXPECT_TRUE(x->detach());
    EXPECT_FALSE(x->detach());
    EXPECT_EQ(childNames(parent), (Names{"y"}));

    EXPECT_EQ(parent->appendChild(y), Ruviv::PE_RESULT_NO_ERROR) << "already last: nothing changes";
    EXPECT_EQ(childNames(parent), (Names{"y"}));
    // linkChild also puts the child at the head, but unlike addChild it tells no ancestor, as a
    // later test shows.
    EXPECT_EQ(parent->linkChild(z), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(childNames(parent), (Names{"z", "y"}));
}

TEST_F(PNodeTest, MovesWithinTheParentsList)
{
    makeFamily();
    struct MoveCase
    {
        const char* what;
        bool toFront;
        int node;
        Names expected;
    };
    const MoveCase cases[] = {
        {"first to front", true, 0, {"a", "b", "c"}},  {"last to back", false, 2, {"a", "b", "c"}},
        {"middle to front", true, 1, {"b", "a", "c"}}, {"front to back", false, 0, {"b", "c", "a"}},
        {"middle to back", false, 1, {"a", "c", "b"}},
    };
    PNode* nodes[] = {a, b, c};
    // The three appends restore the order from any start, because appending a child already in the
    // list moves it to the end. From b, c, a they give b, c, a, then c, a, b, then a, b, c.
    for (const MoveCase& move : cases) {
        SCOPED_TRACE(move.what);
        // Each case starts from a, b, c.
        ASSERT_EQ(p->appendChild(a), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(p->appendChild(b), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(p->appendChild(c), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(childNames(p), (Names{"a", "b", "c"}));
        PNode* node = nodes[move.node];
        EXPECT_EQ(move.toFront ? node->moveToFront() : node->moveToBack(), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(childNames(p), move.expected);
    }

    // A node without a parent has nothing to move within, and that counts as success.
    PNode* orphan = make("orphan");
    EXPECT_EQ(orphan->moveToFront(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(orphan->moveToBack(), Ruviv::PE_RESULT_NO_ERROR);
    // Owned by p without standing in p's list.
    ASSERT_EQ(orphan->setOwner(p), Ruviv::PE_RESULT_NO_ERROR);
    // An owner that does not list the node is different from having no owner: there is a list to
    // move in, but the node is not found in it, so the call is refused.
    EXPECT_EQ(orphan->moveToFront(), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    ASSERT_EQ(orphan->setOwner(nullptr), Ruviv::PE_RESULT_NO_ERROR);
}

// The refused cases would mix two databases, place a node behind something that is no child of
// this parent, or make a cycle by putting a node under itself or its own descendant.
TEST_F(PNodeTest, RefusesChildrenThatWouldBreakTheTree)
{
    makeFamily();
    PNode* grandchild = make("grandchild");
    ASSERT_EQ(b->addChild(grandchild), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* other = makeDatabase("other");
    PNode* stranger = make("stranger", other);

    struct RefusalCase
    {
        const char* what;
        Ruviv::PResult result;
        Ruviv::PResult expected;
    };
    // The calls run while the table is filled, in the order written, and all on the same tree. The
    // loop merely compares stored results, so the shape is checked once after it: a single refused
    // call that changed something would show there.
    const RefusalCase cases[] = {
        {"addChild from another database", p->addChild(stranger), Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"appendChild from another database", p->appendChild(stranger), Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"insertChildAfter from another database", p->insertChildAfter(a, stranger),
         Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"insertChildAfter behind a node of another parent", p->insertChildAfter(grandchild, make("n1")),
         Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"insertChildAfter behind itself", p->insertChildAfter(a, a), Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"insertChildAfter behind nothing", p->insertChildAfter(nullptr, make("n2")),
         Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"the node itself", p->addChild(p), Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"its parent", grandchild->addChild(b), Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"its grandparent", grandchild->appendChild(p), Ruviv::PE_RESULT_INVALID_ARGUMENT},
        {"null", p->addChild(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT},
    };
    for (const RefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.what);
        EXPECT_EQ(refusal.result, refusal.expected);
    }
    EXPECT_EQ(shape(p), "p(a,b(grandchild),c)") << "nothing changed";
    EXPECT_EQ(stranger->getParent(), nullptr);
    ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(other->getId()), Ruviv::PE_RESULT_NO_ERROR);
}

// A notification names the direct parent and the child, and goes to all ancestors: top hears of
// "middle/leaf" although leaf is not its own child. The child added by linkChild is missing from
// the list because that call stays silent.
TEST_F(PNodeTest, AncestorsHearOfEveryDescendantComingAndGoing)
{
    auto* top = make<RecordingNode>("top");
    auto* middle = make<RecordingNode>("middle");
    PNode* leaf = make("leaf");
    ASSERT_EQ(top->addChild(middle), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(middle->addChild(leaf), Ruviv::PE_RESULT_NO_ERROR);
    PNode* other = make("other");
    ASSERT_EQ(top->appendChild(other), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(top->linkChild(make("silent")), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(leaf->detach());

    EXPECT_EQ(top->notifications, (Names{"+top/middle", "+middle/leaf", "+top/other", "-middle/leaf"}));
    EXPECT_EQ(middle->notifications, (Names{"+middle/leaf", "-middle/leaf"}));
}

TEST_F(PNodeTest, NicknameIsACopy)
{
    PNode* node = make("node");
    // The text is a writable array so that it can be changed after the call; a node that kept the
    // pointer would then read "zero" in place of "hero". Passing null clears the nickname.
    char text[] = "hero";
    ASSERT_EQ(node->setNickname(text), Ruviv::PE_RESULT_NO_ERROR);
    text[0] = 'z';
    EXPECT_STREQ(node->getNickname(), "hero");
    ASSERT_EQ(node->setNickname(nullptr), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(node->getNickname(), nullptr);
}

// A global matrix is the parent's global matrix times the local one, so order matters; the
// rotations and the scale are there to make a swapped product fail.
TEST_F(PNodeTest, GlobalMatricesComposeFromTheTop)
{
    PNode* top = make("top");
    PNode* middle = make("middle");
    PNode* leaf = make("leaf");
    ASSERT_EQ(top->addChild(middle), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(middle->addChild(leaf), Ruviv::PE_RESULT_NO_ERROR);
    const Matrix4 topLocal = Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f)) * Matrix4::rotationY(0.5f);
    const Matrix4 middleLocal = Matrix4::scale(Vector3(2.0f, 2.0f, 2.0f));
    const Matrix4 leafLocal = Matrix4::translation(Vector3(0.0f, 0.0f, -4.0f)) * Matrix4::rotationX(1.0f);
    top->setLocalMatrix(topLocal);
    middle->setLocalMatrix(middleLocal);
    leaf->setLocalMatrix(leafLocal);

    // Updating the leaf also refreshes its ancestors, from the top down, which the checks on `top`
    // and `middle` rely on.
    leaf->updateGlobalMatrix();
    expectMatrixNear(top->getGlobalMatrix(), topLocal);
    expectMatrixNear(middle->getGlobalMatrix(), topLocal * middleLocal);
    expectMatrixNear(leaf->getGlobalMatrix(), topLocal * middleLocal * leafLocal);

    // setGlobalMatrix finds the local matrix that puts the node there under its current ancestors.
    const Matrix4 wanted = Matrix4::translation(Vector3(-5.0f, 1.0f, 0.5f)) * Matrix4::rotationZ(0.3f);
    // The top moves without an update, so its stored global matrix is stale. A setGlobalMatrix
    // working from that stale matrix would find a wrong local one, and the recomposed matrix
    // checked after the next update would miss `wanted`.
    top->setLocalMatrix(Matrix4::translation(Vector3(10.0f, 0.0f, 0.0f)));
    leaf->setGlobalMatrix(wanted);
    expectMatrixNear(leaf->getGlobalMatrix(), wanted);
    leaf->updateGlobalMatrix();
    expectMatrixNear(leaf->getGlobalMatrix(), wanted);
    expectMatrixNear(middle->getGlobalMatrix(),
                     Matrix4::translation(Vector3(10.0f, 0.0f, 0.0f)) * middleLocal);

    // Without a parent there is nothing to cancel out, so local and global matrix are the same.
    PNode* alone = make("alone");
    alone->setGlobalMatrix(wanted);
    expectMatrixNear(alone->getLocalMatrix(), wanted);
}

// The eye, target and up vector are given in global space, while lookAt must leave a local matrix
// that fits the node's parent. The parent is moved and turned, so a frame stored without undoing
// it would fail. The up vector of length 2 shows that lengths are normalised.
TEST_F(PNodeTest, LookAtBuildsTheViewFrame)
{
    PNode* parent = make("parent");
    PNode* eyeNode = make("eye");
    ASSERT_EQ(parent->addChild(eyeNode), Ruviv::PE_RESULT_NO_ERROR);
    parent->setLocalMatrix(Matrix4::translation(Vector3(3.0f, 0.0f, 0.0f)) * Matrix4::rotationY(1.2f));

    eyeNode->lookAt(Point3(0.0f, 0.0f, 30.0f), Point3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 2.0f, 0.0f));
    eyeNode->updateGlobalMatrix();
    // Looking down -z with +y up: right is +x, the frame's z axis points back at the eye.
    const Matrix4 expected(Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(0.0f, 1.0f, 0.0f, 0.0f),
                           Vector4(0.0f, 0.0f, 1.0f, 0.0f), Vector4(0.0f, 0.0f, 30.0f, 1.0f));
    expectMatrixNear(eyeNode->getGlobalMatrix(), expected, 1e-4f);

    // The target works out as (1, 1, -5) + (6, 0, 6) = (7, 1, 1), so from the eye at (1, 1, 1) the
    // view runs along +x. The frame's third column points backwards, hence its negative is
    // compared with the forward direction.
    eyeNode->lookAt(Point3(1.0f, 1.0f, 1.0f), Point3(1.0f, 1.0f, -5.0f) + Vector3(6.0f, 0.0f, 6.0f),
                    Vector3(0.0f, 1.0f, 0.0f));
    eyeNode->updateGlobalMatrix();
    const Matrix4& frame = eyeNode->getGlobalMatrix();
    const Vector3 forward = normalize(Vector3(6.0f, 0.0f, 0.0f));
    EXPECT_NEAR(length(-frame.getCol2().getXYZ() - forward), 0.0f, 1e-5f);
    EXPECT_NEAR(frame.getCol1().getY(), 1.0f, 1e-5f);
    EXPECT_NEAR(length(frame.getTranslation() - Vector3(1.0f, 1.0f, 1.0f)), 0.0f, 1e-4f);
}

// A traversal marks nodes it has already updated with its stamp, so a later climb from a
// descendant can stop there instead of recomputing the whole chain. The test shows both the saving
// and its price: a stamped parent is trusted even when its matrix is stale.
TEST_F(PNodeTest, TraversalUpdateStopsAtAnAncestorWithTheStamp)
{
    PNode* top = make("top");
    PNode* middle = make("middle");
    PNode* leaf = make("leaf");
    ASSERT_EQ(top->addChild(middle), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(middle->addChild(leaf), Ruviv::PE_RESULT_NO_ERROR);
    top->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f)));
    middle->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 1.0f, 0.0f)));
    leaf->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, 1.0f)));

    const uint32_t stamp = 7;
    (void)leaf->computeGlobalMatrixForTraversal(stamp, nullptr, 0);
    // No node carries stamp 7 yet, so the climb reaches the top and the three translations add up
    // to (1, 1, 1).
    EXPECT_NEAR(length(leaf->getGlobalMatrix().getTranslation() - Vector3(1.0f, 1.0f, 1.0f)), 0.0f, 1e-6f);
    EXPECT_EQ(middle->getTraversalStamp(), PNode::kNoTraversalStamp) << "stamps are not written";

    // A parent stamped with this traversal counts as up to date: its stale matrix is used as it is.
    top->setLocalMatrix(Matrix4::translation(Vector3(5.0f, 0.0f, 0.0f)));
    middle->setTraversalStamp(stamp);
    (void)leaf->computeGlobalMatrixForTraversal(stamp, nullptr, 0);
    // `middle` still holds (1, 1, 0) from the first call, and the leaf adds (0, 0, 1). The top's
    // move to x = 5 is not seen.
    EXPECT_NEAR(length(leaf->getGlobalMatrix().getTranslation() - Vector3(1.0f, 1.0f, 1.0f)), 0.0f, 1e-6f);
    (void)leaf->computeGlobalMatrixForTraversal(stamp + 1, nullptr, 0);
    // The next stamp matches no node, so the chain is composed anew and the top's x = 5 arrives.
    EXPECT_NEAR(length(leaf->getGlobalMatrix().getTranslation() - Vector3(5.0f, 1.0f, 1.0f)), 0.0f, 1e-6f);
}

// Clones into the same database, asked for with null, and into another one. The grandchild has a
// class of its own to show that a clone is made by the source's class and not as a plain node.
TEST_F(PNodeTest, CloneCopiesTheWholeSubtreeInOrder)
{
    makeFamily();
    PNode* grandchild = make<RecordingNode>("grandchild");
    ASSERT_EQ(b->addChild(grandchild), Ruviv::PE_RESULT_NO_ERROR);
    p->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f)));
    // The values set on the root differ from one another and are checked one by one on the copy,
    // the traversal stamp among them.
    p->setBounds(Point3(-1.0f, -2.0f, -3.0f), Point3(4.0f, 5.0f, 6.0f));
    p->setStopTraversal(true);
    p->setEnabled(false);
    p->setNodeMask(0x50u);
    p->setTraversalStamp(42);
    ASSERT_EQ(p->setNickname("family"), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* target = makeDatabase("copies");

    // The cast gives both entries of the braced list the same type, which the range-for needs to
    // deduce the list.
    for (Ruviv::PDatabase* into : {static_cast<Ruviv::PDatabase*>(nullptr), target}) {
        SCOPED_TRACE(into == nullptr ? "same database" : "other database");
        Ruviv::PObject* object = nullptr;
        ASSERT_EQ(p->clone(into, object), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_NE(object, nullptr);
        auto* copy = static_cast<PNode*>(object);
        Ruviv::PDatabase* expectedDatabase = into != nullptr ? into : database;
        EXPECT_EQ(copy->getDatabase(), expectedDatabase);
        EXPECT_EQ(copy->getParent(), nullptr);
        // In the same database the clones take unique names made from the sources' names.
        const Names names = childNames(copy);
        ASSERT_EQ(names.size(), 3u);
        EXPECT_EQ(names[0][0], 'a');
        EXPECT_EQ(names[1][0], 'b');
        EXPECT_EQ(names[2][0], 'c');
        if (into != nullptr) {
            EXPECT_EQ(names, (Names{"a", "b", "c"}));
        }
        PNode* copiedB = copy->getFirstChild()->getNextSibling();
        EXPECT_NE(copiedB, b);
        ASSERT_NE(copiedB->getFirstChild(), nullptr);
        EXPECT_TRUE(copiedB->getFirstChild()->isA(&RecordingNode::classDescriptor));
        EXPECT_EQ(copiedB->getFirstChild()->getDatabase(), expectedDatabase);
        expectMatrixNear(copy->getLocalMatrix(), p->getLocalMatrix(), 0.0f);
        EXPECT_TRUE(copy->getBoundsMinimum().equals(p->getBoundsMinimum()));
        EXPECT_TRUE(copy->getBoundsMaximum().equals(p->getBoundsMaximum()));
        EXPECT_TRUE(copy->getStopTraversal());
        EXPECT_FALSE(copy->isEnabled());
        EXPECT_EQ(copy->getNodeMask(), 0x50u);
        EXPECT_EQ(copy->getTraversalStamp(), 42u);
        ASSERT_NE(copy->getNickname(), nullptr);
        // Different addresses with equal text: the clone has its own copy of the nickname, so
        // deleting or renaming one node leaves the other's intact.
        EXPECT_NE(copy->getNickname(), p->getNickname());
        EXPECT_STREQ(copy->getNickname(), "family");
    }
    EXPECT_EQ(shape(p), "p(a,b(grandchild),c)") << "the source is untouched";
    ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(target->getId()), Ruviv::PE_RESULT_NO_ERROR);
}

// Links are user data here. A link to a node inside the cloned subtree must lead to that node's
// clone, even when the link's holder, a, comes before the target, c. Linked objects outside the
// subtree are cloned along, so the copy does not point back into the source database.
TEST_F(PNodeTest, CloneRedirectsLinksIntoTheSubtreeToTheClones)
{
    makeFamily();
    PNode* outside = make("outside");
    // a refers to its sibling c and to a node outside the subtree; p owns a node of its own.
    ASSERT_EQ(a->addUserData(c), Ruviv::PE_RESULT_NO_ERROR);
    PNode* owned = make("owned");
    // addUserData merely links; setting the owner as well is what makes `owned` belong to p, so
    // that the clone gets an owned one of its own.
    ASSERT_EQ(p->addUserData(owned), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(owned->setOwner(p), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* target = makeDatabase("copies");
    ASSERT_EQ(b->addUserData(outside), Ruviv::PE_RESULT_NO_ERROR);

    Ruviv::PObject* object = nullptr;
    ASSERT_EQ(p->clone(target, object), Ruviv::PE_RESULT_NO_ERROR);
    auto* copy = static_cast<PNode*>(object);
    ASSERT_EQ(childNames(copy), (Names{"a", "b", "c"}));
    PNode* copiedA = copy->getFirstChild();
    PNode* copiedB = copiedA->getNextSibling();
    PNode* copiedC = copiedB->getNextSibling();
    EXPECT_EQ(copiedA->getFirstUserData(), copiedC) << "a link within the subtree points at the clone";
    ASSERT_NE(copy->getFirstUserData(), nullptr);
    EXPECT_NE(copy->getFirstUserData(), owned);
    EXPECT_EQ(copy->getFirstUserData()->getOwner(), copy) << "owned user data is cloned for the clone";
    PObject* copiedOutside = copiedB->getFirstUserData();
    ASSERT_NE(copiedOutside, nullptr);
    EXPECT_EQ(copiedOutside->getDatabase(), target) << "a linked node outside the subtree is cloned too";
    EXPECT_EQ(a->getFirstUserData(), c) << "the source keeps its links";
    // The clones refer to each other within the target database; dropping it releases them.
    ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(target->getId()), Ruviv::PE_RESULT_NO_ERROR);
}

// The failing node sits below the last child, so clones of other nodes can exist by the time the
// error comes. All of them have to go again, the out pointer stays null and the error code reaches
// the caller unchanged.
TEST_F(PNodeTest, FailingChildCloneLeavesNothingBehind)
{
    makeFamily();
    auto* failing = make<RecordingNode>("failing");
    failing->cloneResult = Ruviv::PE_RESULT_OUT_OF_MEMORY;
    ASSERT_EQ(c->addChild(failing), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PDatabase* target = makeDatabase("copies");

    Ruviv::PObject* copy = nullptr;
    EXPECT_EQ(p->clone(target, copy), Ruviv::PE_RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(copy, nullptr);
    for (const char* name : {"p", "a", "b", "c", "failing"}) {
        EXPECT_EQ(target->findObject(name), nullptr) << name;
    }
    ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(target->getId()), Ruviv::PE_RESULT_NO_ERROR);
}

TEST_F(PNodeTest, DeletingANodeReleasesEveryLinkBeforeDeletingBottomUp)
{
    auto* top = make<RecordingNode>("top");
    auto* left = make<RecordingNode>("left");
    auto* right = make<RecordingNode>("right");
    auto* leftLeaf = make<RecordingNode>("leftLeaf");
    auto* rightLeaf = make<RecordingNode>("rightLeaf");
    ASSERT_EQ(top->appendChild(left), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(top->appendChild(right), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(left->addChild(leftLeaf), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(right->addChild(rightLeaf), Ruviv::PE_RESULT_NO_ERROR);
    // User data owned by a descendant dies with it.
    PNode* userData = make("userData");
    ASSERT_EQ(leftLeaf->addUserData(userData), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(userData->setOwner(leftLeaf), Ruviv::PE_RESULT_NO_ERROR);
    PNode* survivor = make("survivor");
    ASSERT_EQ(survivor->addChild(make("survivorChild")), Ruviv::PE_RESULT_NO_ERROR);

    // The log is static and also shared with other tests, so it is emptied once the tree stands.
    RecordingNode::log.clear();
    delete top;

    // The top node's own release runs inside its destructor, past its own class.
    EXPECT_EQ(RecordingNode::log,
              (Names{"delete top", "release left", "release leftLeaf", "release right", "release rightLeaf",
                     "delete leftLeaf", "delete rightLeaf", "delete left", "delete right"}));
    for (const char* name : {"top", "left", "right", "leftLeaf", "rightLeaf", "userData"}) {
        EXPECT_EQ(database->findObject(name), nullptr) << name;
    }
    EXPECT_EQ(database->findObject("survivor"), survivor);
    EXPECT_EQ(shape(survivor), "survivor(survivorChild)");
}

// Deleting a child directly must unlink it from its siblings, or the later deletion of the parent
// would walk into a freed node.
TEST_F(PNodeTest, DeletingAChildTakesItOutOfItsParent)
{
    makeFamily();
    delete b;
    EXPECT_EQ(childNames(p), (Names{"a", "c"}));
    delete p;
    EXPECT_EQ(database->findObject("a"), nullptr);
    EXPECT_EQ(database->findObject("c"), nullptr);
}

TEST_F(PNodeTest, NextInSubtreeWalksPreOrderInsideTheSubtree)
{
    makeFamily();
    ASSERT_EQ(b->appendChild(make("b1")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(b->appendChild(make("b2")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(b->getFirstChild()->addChild(make("b1x")), Ruviv::PE_RESULT_NO_ERROR);

    // The root is passed at every step because it marks where climbing ends. A walk from b must
    // stop after b2 and not go on to c, the sibling of b.
    auto walk = [](PNode* root) {
        Names names;
        for (PNode* n = root; n != nullptr; n = PNode::nextInSubtree(n, root)) {
            names.push_back(n->getName());
        }
        return names;
    };
    EXPECT_EQ(walk(p), (Names{"p", "a", "b", "b1", "b1x", "b2", "c"}));
    EXPECT_EQ(walk(b), (Names{"b", "b1", "b1x", "b2"})) << "the root's siblings are not reached";
    EXPECT_EQ(walk(c), (Names{"c"}));
}

// Watches a database's nodes go. At each removal it checks that no node still standing links to the
// one that left and that no recording node still standing heard of a descendant leaving; it deletes
// the partner of a node that leaves, as a destructor that deletes other objects would.
class TeardownWatcher : public Ruviv::PDatabaseMonitor
{
public:
    // Takes its picture of the nodes and of their notification counts at construction, so it has
    // to be made after the tree is complete. Later notifications are measured against those
    // counts.
    explicit TeardownWatcher(Ruviv::PDatabase* database) : PDatabaseMonitor(database)
    {
        for (Ruviv::PDatabaseListableIterator<PNode> it(database); it.isValid(); it.next()) {
            standing[it.getCurrent()] = it.getCurrent();
        }
        for (Ruviv::PDatabaseListableIterator<RecordingNode> it(database); it.isValid(); it.next()) {
            heard[it.getCurrent()] = {it.getCurrent(), it.getCurrent()->notifications.size()};
        }
    }
    void objectAdded(PObject*) override {}
    void objectRemoved(PObject* object) override
    {
        ++removals[object];
        // The leaving node is dropped first, so the loop below reads just nodes that are still
        // alive. Owner, first child and next sibling are the links it looks for.
        standing.erase(object);
        for (const auto& [key, node] : standing) {
            if (node->getOwner() == object || node->getFirstChild() == object ||
                node->getNextSibling() == object) {
                faults.push_back(std::string(node->getName()) + " still links to a node that left");
            }
        }
        for (const auto& [key, entry] : heard) {
            // An entry in `heard` stays after its node is gone, so the pointer may be followed
            // only while the key is still in `standing`.
            if (standing.count(key) != 0 && entry.first->notifications.size() != entry.second) {
                faults.push_back(std::string(entry.first->getName()) + " heard of a descendant leaving");
            }
        }
        auto partner = partners.find(object);
        // The count keeps the partner from being deleted a second time if it left earlier.
        // Deleting it calls back into objectRemoved, which changes the maps, so this has to come
        // after the loops over them.
        if (partner != partners.end() && removals.count(partner->second) == 0) {
            delete partner->second;
        }
    }

    // Keyed by the object, which a removal names while it is being destroyed.
    std::map<PObject*, PNode*> standing;
    // The recording nodes and the notifications each had heard before.
    std::map<PObject*, std::pair<RecordingNode*, size_t>> heard;
    // Maps a node to the one that is deleted when it leaves. Tests fill it after construction.
    std::map<PObject*, PObject*> partners;
    // Counts removals for each object; a clean teardown leaves exactly 1 for each one that was
    // filed.
    std::map<PObject*, int> removals;
    Names faults;
};

// How often the recording node `name` was deleted. The database names the objects it deletes itself
// kObjectBeingLoaded by then; one that another deletes first may still carry its own name.
long deletions(const std::string& name)
{
    return std::count(RecordingNode::log.begin(), RecordingNode::log.end(), "delete " + name);
}

// Nodes of several classes, so that parents and children stand in different class slots and are met
// by the database's walk in either order: parents before children and children before parents.
TEST_F(PNodeTest, DatabaseTeardownDeletesEveryNodeOnceWithNoLinkLeftToIt)
{
    auto* root = make<PRootNode>("root");
    ASSERT_EQ(database->addScene(root), Ruviv::PE_RESULT_NO_ERROR);
    auto* a = make<RecordingNode>("a");
    PNode* a1 = make("a1");
    PNode* a2 = make("a2");
    auto* a3 = make<RecordingNode>("a3");
    auto* lamp = make<Ruviv::PLightNode>("lamp");
    PNode* b = make("b");
    auto* b1 = make<RecordingNode>("b1");
    auto* nested = make<PRootNode>("nested");
    auto* torch = make<Ruviv::PLightNode>("torch");
    auto* c = make<RecordingNode>("c");
    auto* c1 = make<RecordingNode>("c1");
    // The first entry spells out its pair type, from which the list's element type is deduced; the
    // others can then be bare braces.
    for (auto [parent, child] : {std::pair<PNode*, PNode*>{root, a},
                                 {root, b},
                                 {root, c},
                                 {a, a1},
                                 {a, a2},
                                 {a, a3},
                                 {a2, lamp},
                                 {b, b1},
                                 {b, nested},
                                 {nested, torch},
                                 {c, c1}}) {
        ASSERT_EQ(parent->appendChild(child), Ruviv::PE_RESULT_NO_ERROR) << child->getName();
    }
    // Both lights reach the root's list, torch through the nested root as well. The lists thus
    // hold links of their own that teardown has to deal with.
    ASSERT_EQ(lightNames(root), (Names{"lamp", "torch"}));
    // Owned as another node's user data: its owner deletes it while the links are released.
    auto* userData = make<RecordingNode>("userData");
    ASSERT_EQ(a3->addUserData(userData), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(userData->setOwner(a3), Ruviv::PE_RESULT_NO_ERROR);

    // Gathered before the teardown, because afterwards the database is gone and these pointers
    // serve just as keys into the watcher's counts.
    std::vector<PObject*> filed;
    for (Ruviv::PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        filed.push_back(it.getCurrent());
    }
    TeardownWatcher watcher(database);
    // The partners stand in other branches: when a1 leaves, c1 is deleted from under c, and torch
    // takes b1 from under b. The teardown thus has objects vanish that its walk may not have
    // reached yet.
    watcher.partners[a1] = c1;
    watcher.partners[torch] = b1;
    RecordingNode::log.clear();
    ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(database->getId()), Ruviv::PE_RESULT_NO_ERROR);

    EXPECT_EQ(watcher.faults, Names{});
    EXPECT_EQ(watcher.removals.size(), filed.size());
    for (PObject* object : filed) {
        EXPECT_EQ(watcher.removals[object], 1);
    }
    // Counts entries that start with "delete " whatever name follows, since objects deleted by the
    // database have been renamed by then.
    EXPECT_EQ(std::count_if(RecordingNode::log.begin(), RecordingNode::log.end(),
                            [](const std::string& entry) { return entry.rfind("delete ", 0) == 0; }),
              6)
        << "a, a3, b1, c, c1 and userData, once each";
    EXPECT_EQ(deletions("userData"), 1) << "deleted with the links, by name";
}

// A child the database does not hold (never filed, or taken out of it) still goes with its parent,
// with what hangs below it.
TEST_F(PNodeTest, DatabaseTeardownDeletesChildrenTheDatabaseDoesNotHoldWithTheirParent)
{
    PNode* top = make("top");
    auto* kept = make<RecordingNode>("kept");
    PObject* made = nullptr;
    // instantiateObject creates the node without listing it in the database, whereas `make` gives
    // one that is listed. The child is then known to the tree alone.
    ASSERT_EQ(database->instantiateObject(&RecordingNode::classDescriptor, "unfiled", made),
              Ruviv::PE_RESULT_NO_ERROR);
    auto* unfiled = static_cast<RecordingNode*>(made);
    auto* removed = make<RecordingNode>("removed");
    auto* below = make<RecordingNode>("below");
    ASSERT_EQ(top->appendChild(unfiled), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(top->appendChild(kept), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(kept->appendChild(removed), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(unfiled->appendChild(below), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(unfiled->appendChild(make<RecordingNode>("belowSecond")), Ruviv::PE_RESULT_NO_ERROR);
    // Taking the node out of the database leaves it in the tree, so from here on its parent is the
    // one that has to delete it.
    database->removeObject(removed);
    ASSERT_FALSE(removed->isListed());

    RecordingNode::log.clear();
    ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(database->getId()), Ruviv::PE_RESULT_NO_ERROR);
    // The two nodes the database does not hold keep their names up to their deletion, which tells
    // them from the three renamed ones. `top` is a plain node and writes nothing to this log.
    EXPECT_EQ(deletions("unfiled"), 1);
    EXPECT_EQ(deletions("removed"), 1);
    EXPECT_EQ(deletions(PObject::kObjectBeingLoaded), 3) << "kept, below and belowSecond";
}

// Watches the removals of a parent's children the database holds: while the parent stands, it must no
// longer list a child that leaves, nor have heard of a descendant leaving. The parent is known to be
// gone once its own removal was heard, or its deletion logged for one the database does not hold.
class ChildRemovalWatcher : public Ruviv::PDatabaseMonitor
{
public:
    ChildRemovalWatcher(Ruviv::PDatabase* database, RecordingNode* parent, std::vector<PObject*> children)
        : PDatabaseMonitor(database), parent(parent), children(std::move(children))
    {
    }
    void objectAdded(PObject*) override {}
    void objectRemoved(PObject* object) override
    {
        // Decided before anything else, because `parent` may be followed only while it stands.
        // Once true it stays true. A parent the database does not hold causes no removal, so its
        // deletion is read from the log, where it still goes by its own name.
        parentGone = parentGone || object == parent || deletions("parent") != 0;
        if (parentGone || std::find(children.begin(), children.end(), object) == children.end()) {
            return;
        }
        ++checked;
        for (PNode* child = parent->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            if (child == object) {
                faults.push_back("the parent still lists a child that left");
            }
        }
        // The test clears the parent's notifications before the teardown, so any entry found here
        // came from the teardown itself.
        for (const std::string& notification : parent->notifications) {
            faults.push_back("the parent heard " + notification);
        }
    }

    // Not owned by the watcher, and dangling once parentGone is true.
    RecordingNode* parent;
    std::vector<PObject*> children;
    bool parentGone = false;
    // Removals of the children seen while the parent stood.
    int checked = 0;
    Names faults;
};

// Children the database holds go on their own, without a word to their parent, wherever children it
// does not hold stand among them and whether or not it holds the parent; the others go with the
// parent. 'L' is a child the database holds, 'U' one it does not.
TEST_F(PNodeTest, DatabaseTeardownLetsGoOfHeldChildrenWhereverUnheldOnesStand)
{
    struct SiblingCase
    {
        bool parentHeld;
        const char* children;
    };
    // The patterns put the unheld child first, last, in the middle, on both sides or alone,
    // because unlinking a child takes a different path at the head, inside and at the end of the
    // list.
    constexpr SiblingCase kCases[] = {
        {true, "LLL"}, {true, "ULL"}, {true, "LLU"}, {true, "LUL"},  {true, "U"},
        {false, "LL"}, {false, "UL"}, {false, "LU"}, {false, "ULU"},
    };
    for (const SiblingCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << (c.parentHeld ? "held" : "unheld") << " parent, " << c.children);
        uint32_t id = 0;
        ASSERT_EQ(Ruviv::PDatabase::createDatabase("siblings", nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        Ruviv::PDatabase* scene = Ruviv::PDatabaseRegistry::getDatabase(id);
        auto makeUnheld = [&](const std::string& name) {
            PObject* made = nullptr;
            // EXPECT and not ASSERT, since the lambda returns a value and a failing ASSERT can
            // leave a void function only.
            EXPECT_EQ(scene->instantiateObject(&RecordingNode::classDescriptor, name.c_str(), made),
                      Ruviv::PE_RESULT_NO_ERROR);
            return static_cast<RecordingNode*>(made);
        };
        // Made first, so that the walk, which meets the objects of a class from the newest, meets it last.
        PNode* top = make<RecordingNode>("top", scene);
        RecordingNode* parent = c.parentHeld ? make<RecordingNode>("parent", scene) : makeUnheld("parent");
        ASSERT_EQ(top->appendChild(parent), Ruviv::PE_RESULT_NO_ERROR);
        std::vector<PObject*> held;
        Names unheld;
        for (size_t i = 0; c.children[i] != '\0'; ++i) {
            const std::string name = "child" + std::to_string(i);
            RecordingNode* child =
                c.children[i] == 'L' ? make<RecordingNode>(name.c_str(), scene) : makeUnheld(name);
            ASSERT_EQ(parent->appendChild(child), Ruviv::PE_RESULT_NO_ERROR);
            if (c.children[i] == 'L') {
                held.push_back(child);
            } else {
                unheld.push_back(name);
            }
        }
        // Appending the children was itself reported to the parent. Those entries are dropped so
        // that they are not taken for faults.
        parent->notifications.clear();

        ChildRemovalWatcher watcher(scene, parent, held);
        RecordingNode::log.clear();
        ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(id), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(watcher.faults, Names{});
        // Without this count the test could pass with nothing checked, for instance if the parent
        // went first and the watcher returned early each time.
        EXPECT_EQ(watcher.checked, static_cast<int>(held.size())) << "the children go before their parent";
        // For a held parent with "LUL" this is 2 + 2 = 4: two children, the parent and top. The
        // child in the middle is counted by its own name below.
        EXPECT_EQ(deletions(PObject::kObjectBeingLoaded),
                  static_cast<long>(held.size()) + (c.parentHeld ? 2 : 1))
            << "the held children, the parent when held, and top";
        // A held parent has been renamed before its deletion, so its own name must not turn up; an
        // unheld one is logged as "parent" once.
        EXPECT_EQ(deletions("parent"), c.parentHeld ? 0 : 1);
        for (const std::string& name : unheld) {
            EXPECT_EQ(deletions(name), 1) << name;
        }
    }
}

// A node held as user data goes with its holder, which the walk may meet before or after it; the
// child the node let go of at teardown goes on its own, and nothing is deleted twice.
TEST_F(PNodeTest, DatabaseTeardownDeletesANodeHeldAsUserDataOnce)
{
    // The holder is no scene node, so the owned node hangs on to it through user data and not
    // through a child list.
    auto* holder = make<Ruviv::PBinaryObject>("holder");
    auto* owned = make<RecordingNode>("owned");
    ASSERT_EQ(owned->appendChild(make<RecordingNode>("ownedChild")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->addUserData(owned), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(owned->setOwner(holder), Ruviv::PE_RESULT_NO_ERROR);

    RecordingNode::log.clear();
    ASSERT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(database->getId()), Ruviv::PE_RESULT_NO_ERROR);
    // Which name a node carries when it goes depends on whether the holder or the walk deletes it
    // first. Adding up all three names leaves that open and still demands exactly two deletions.
    EXPECT_EQ(deletions("owned") + deletions("ownedChild") + deletions(PObject::kObjectBeingLoaded), 2);
}

// What a teardown of logging nodes did: whether a deletion came before the last hook (the database
// tore down a window at a time, not in two whole walks), and the nodes deleted other than once.
struct TeardownOutcome
{
    bool deletedBeforeLastHook = false;
    std::vector<const PNode*> notDeletedOnce;
};

// Removes the database and reads the shared log afterwards. With hook, hook, delete, delete the
// last hook is entry 1 and no deletion comes before it, so the teardown was two whole walks. With
// hook, delete, hook, delete the last hook is entry 2 and the deletion at 1 shows windows.
TeardownOutcome tearDown(uint32_t id, const std::vector<PNode*>& nodes)
{
    TeardownLogNode::log.clear();
    EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(id), Ruviv::PE_RESULT_NO_ERROR);
    TeardownOutcome outcome;
    std::map<const PNode*, int> deletions;
    size_t lastHook = 0;
    for (size_t i = 0; i < TeardownLogNode::log.size(); ++i) {
        if (TeardownLogNode::log[i].deleted) {
            ++deletions[TeardownLogNode::log[i].node];
        } else {
            lastHook = i;
        }
    }
    for (size_t i = 0; i < lastHook; ++i) {
        outcome.deletedBeforeLastHook = outcome.deletedBeforeLastHook || TeardownLogNode::log[i].deleted;
    }
    for (const PNode* node : nodes) {
        // A node that was never logged is entered here with a count of 0, so a missing deletion is
        // reported as well as a double one. The pointers are dangling by now and are just
        // compared.
        if (deletions[node] != 1) {
            outcome.notDeletedOnce.push_back(node);
        }
    }
    return outcome;
}

// Does nothing with what it hears: for the teardown, the mere presence of a monitor is what
// counts.
class SilentMonitor : public Ruviv::PDatabaseMonitor
{
public:
    explicit SilentMonitor(Ruviv::PDatabase* database) : PDatabaseMonitor(database) {}
    void objectAdded(PObject*) override {}
    void objectRemoved(PObject*) override {}
};

// A database whose objects can reach each other only through the node tree is torn down a window of
// objects at a time; user data, a monitor or a listed object of a class that does not vouch for its
// teardown keep the two whole walks, until they are gone. Every node goes once either way.
TEST_F(PNodeTest, DatabaseTeardownTakesWindowsOnlyWhereOnlyTheTreeLinksObjects)
{
    enum class Extra {
        None,
        UserData,
        UserDataRemoved,
        Monitor,
        Unvouched,
        UnvouchedDeleted,
        UnvouchedUnheld
    };
    struct ModeCase
    {
        const char* name;
        Extra extra;
        bool windows;
    };
    constexpr ModeCase kCases[] = {
        {"only vouching nodes", Extra::None, true},
        {"one user-data entry", Extra::UserData, false},
        {"a user-data entry removed again", Extra::UserDataRemoved, true},
        {"a monitor", Extra::Monitor, false},
        {"an unvouched node", Extra::Unvouched, false},
        {"an unvouched node deleted before", Extra::UnvouchedDeleted, true},
        {"an unvouched node the database does not hold", Extra::UnvouchedUnheld, true},
    };
    for (const ModeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t id = 0;
        ASSERT_EQ(Ruviv::PDatabase::createDatabase("modes", nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        Ruviv::PDatabase* scene = Ruviv::PDatabaseRegistry::getDatabase(id);
        std::vector<PNode*> nodes{make<TeardownLogNode>("root", scene)};
        // Each node gets up to three children: n0 to n2 go under the root, n3 to n5 under n0. The
        // tree has to be larger than one window, or no deletion could come before the last hook.
        for (int i = 0; i < 200; ++i) {
            nodes.push_back(make<TeardownLogNode>(("n" + std::to_string(i)).c_str(), scene));
            ASSERT_EQ(nodes[static_cast<size_t>(i) / 3]->appendChild(nodes.back()),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
        // Declared outside the switch so that the monitor is still there when tearDown runs.
        std::unique_ptr<SilentMonitor> monitor;
        switch (c.extra) {
        case Extra::None:
            break;
        case Extra::UserData:
        case Extra::UserDataRemoved:
            // One link across the tree is enough to rule windows out, as a node could then be
            // reached from an object in another window. Removing the entry again must restore
            // them, so the state cannot be a flag that is set once and kept.
            ASSERT_EQ(nodes[150]->addUserData(nodes[3]), Ruviv::PE_RESULT_NO_ERROR);
            if (c.extra == Extra::UserDataRemoved) {
                ASSERT_EQ(nodes[150]->removeUserData(nodes[3]), Ruviv::PE_RESULT_NO_ERROR);
            }
            break;
        case Extra::Monitor:
            monitor = std::make_unique<SilentMonitor>(scene);
            break;
        case Extra::Unvouched:
        case Extra::UnvouchedDeleted:
        case Extra::UnvouchedUnheld: {
            PNode* unvouched = make<UnvouchedTeardownLogNode>("unvouched", scene);
            if (c.extra == Extra::UnvouchedDeleted) {
                // Deleted before the teardown, so it must not join `nodes`, whose members are each
                // expected in the log that tearDown starts afresh.
                delete unvouched;
                break;
            }
            ASSERT_EQ(nodes[40]->appendChild(unvouched), Ruviv::PE_RESULT_NO_ERROR);
            if (c.extra == Extra::UnvouchedUnheld) {
                // Out of the database but still a child of nodes[40], so it goes with its parent
                // and stays among the nodes expected to be deleted once.
                scene->removeObject(unvouched);
            }
            nodes.push_back(unvouched);
            break;
        }
        }
        const TeardownOutcome outcome = tearDown(id, nodes);
        EXPECT_EQ(outcome.deletedBeforeLastHook, c.windows);
        EXPECT_EQ(outcome.notDeletedOnce, std::vector<const PNode*>{});
    }
}

// Trees of nodes that vouch for their teardown, torn down a window at a time, in shapes whose parents
// and children the walk meets in either order and in windows apart: every node goes once, and the
// names go back to the pool.
TEST_F(PNodeTest, WindowedDatabaseTeardownDeletesEveryNodeOnceWhateverTheShape)
{
    enum class Shape { Appended, HeadFirst, Chain, Bushy, UnheldBetween, HeldBelowRemoved };
    struct ShapeCase
    {
        const char* name;
        Shape shape;
    };
    constexpr ShapeCase kCases[] = {
        {"300 children appended", Shape::Appended},
        {"300 children each put first", Shape::HeadFirst},
        {"a chain of 300", Shape::Chain},
        {"500 nodes, four children each", Shape::Bushy},
        {"a held node below an unheld parent, windows after its grandparent", Shape::UnheldBetween},
        {"held children below a node taken out of the database", Shape::HeldBelowRemoved},
    };
    // Taken before any database exists. The count has to return to this value after every shape,
    // so blocks kept back by one case are noticed there and not at the end.
    const uint32_t freeBlocksBefore = Ruviv::PSmallBlockPool::getFreeBlockCount();
    for (const ShapeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        uint32_t id = 0;
        ASSERT_EQ(Ruviv::PDatabase::createDatabase("shapes", nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
        Ruviv::PDatabase* scene = Ruviv::PDatabaseRegistry::getDatabase(id);
        std::vector<PNode*> nodes;
        auto add = [&](const std::string& name) {
            nodes.push_back(make<TeardownLogNode>(name.c_str(), scene));
            return nodes.back();
        };
        // Nodes on their own, met last by the walk: their windows go after every hook of the tree, so
        // that a deletion before the last hook tells that the teardown took windows.
        for (int i = 0; i < 100; ++i) {
            add("alone" + std::to_string(i));
        }
        auto link = [](PNode* parent, PNode* child, bool first) {
            ASSERT_EQ(first ? parent->addChild(child) : parent->appendChild(child),
                      Ruviv::PE_RESULT_NO_ERROR);
        };
        switch (c.shape) {
        case Shape::Appended:
        case Shape::HeadFirst:
        case Shape::Chain: {
            PNode* root = add("root");
            for (int i = 0; i < 300; ++i) {
                // For the chain the parent is the newest node, so it has to be read before `add`
                // appends the child to the same vector; otherwise the child would become its own
                // parent.
                PNode* parent = c.shape == Shape::Chain ? nodes.back() : root;
                link(parent, add("n" + std::to_string(i)), c.shape == Shape::HeadFirst);
            }
            break;
        }
        case Shape::Bushy: {
            // The lone nodes fill the first 100 places, so the tree's root is not at index 0 and
            // the parent index below is counted from here.
            const size_t first = nodes.size();
            add("root");
            for (size_t i = 1; i < 500; ++i) {
                // Nodes 1 to 4 go under the root, 5 to 8 under node 1, and so on. Even ones are
                // put first and odd ones last, so sibling order and creation order differ.
                link(nodes[first + (i - 1) / 4], add("n" + std::to_string(i)), i % 2 == 0);
            }
            break;
        }
        case Shape::UnheldBetween: {
            // The walk meets the newest first: the grandparent, then the fillers, then the node.
            PNode* held = add("held");
            link(held, add("heldChild"), false);
            PObject* made = nullptr;
            ASSERT_EQ(scene->instantiateObject(&TeardownLogNode::classDescriptor, "unheld", made),
                      Ruviv::PE_RESULT_NO_ERROR);
            auto* unheld = static_cast<PNode*>(made);
            // Added by hand because `add` would make a listed node. It still has to be deleted
            // once, here by its parent.
            nodes.push_back(unheld);
            link(unheld, held, false);
            // The fillers stand between the grandparent and the held node in the walk, which
            // pushes the two into different windows.
            for (int i = 0; i < 150; ++i) {
                add("filler" + std::to_string(i));
            }
            link(add("grandparent"), unheld, false);
            break;
        }
        case Shape::HeldBelowRemoved: {
            PNode* top = add("top");
            PNode* removed = add("removed");
            link(top, removed, false);
            for (int i = 0; i < 100; ++i) {
                link(removed, add("below" + std::to_string(i)), false);
            }
            // Done after the children are attached: they stay listed in the database while the
            // parent between them and `top` no longer is.
            scene->removeObject(removed);
            break;
        }
        }
        const TeardownOutcome outcome = tearDown(id, nodes);
        EXPECT_TRUE(outcome.deletedBeforeLastHook) << "the teardown took windows";
        EXPECT_EQ(outcome.notDeletedOnce, std::vector<const PNode*>{});
        EXPECT_EQ(Ruviv::PSmallBlockPool::getFreeBlockCount(), freeBlocksBefore);
    }
}

class PRootNodeTest : public SceneFixture
{
};

TEST_F(PRootNodeTest, ListsTheLightsOfItsSubtree)
{
    auto* root = make<PRootNode>("root");
    auto* otherRoot = make<PRootNode>("otherRoot");
    PNode* group = make("group");
    auto* lamp = make<Ruviv::PLightNode>("lamp");
    auto* torch = make<Ruviv::PLightNode>("torch");
    auto* sun = make<Ruviv::PLightNode>("sun");
    // The lights are joined to the group while it has no root above it, so the later append has to
    // search the whole subtree, including torch, which hangs below another light.
    ASSERT_EQ(group->appendChild(lamp), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(lamp->appendChild(torch), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(root->addChild(sun), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(root->appendChild(group), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(lightNames(root), (Names{"sun", "lamp", "torch"})) << "in the order they were found";

    // Through a node below the root too.
    auto* spot = make<Ruviv::PLightNode>("spot");
    ASSERT_EQ(group->appendChild(spot), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(lightNames(root), (Names{"sun", "lamp", "torch", "spot"}));

    // Moving a light's subtree under another root moves its lights to that root's list.
    ASSERT_EQ(otherRoot->addChild(lamp), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(lightNames(root), (Names{"sun", "spot"}));
    EXPECT_EQ(lightNames(otherRoot), (Names{"lamp", "torch"}));

    // A light already listed cannot be added again, and one listed elsewhere cannot be removed
    // here; both calls are refused.
    EXPECT_EQ(root->addLight(sun), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(root->removeLight(lamp), Ruviv::PE_RESULT_INVALID_ARGUMENT);

    // A deleted light leaves the list (ASan catches a dangling entry in the walk below).
    delete torch;
    EXPECT_EQ(lightNames(otherRoot), (Names{"lamp"}));
    // Takes spot along, the last light below the group. lamp had moved to the other root earlier
    // and is not affected.
    delete group;
    EXPECT_EQ(lightNames(root), (Names{"sun"}));
}

TEST_F(PRootNodeTest, ChildContextCarriesTheEnabledLights)
{
    auto* root = make<PRootNode>("root");
    PNode* holder = make("holder");
    auto* first = make<Ruviv::PLightNode>("first");
    auto* off = make<Ruviv::PLightNode>("off");
    auto* second = make<Ruviv::PLightNode>("second");
    ASSERT_EQ(root->appendChild(holder), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->appendChild(first), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->appendChild(off), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->appendChild(second), Ruviv::PE_RESULT_NO_ERROR);
    // A disabled light stays in the root's list but is left out of the context made from it.
    off->setEnabled(false);
    // The root carries a stamp the nodes below it lack, so the lights' ancestors are brought up to
    // date along with them.
    root->setTraversalStamp(5);
    holder->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 3.0f, 0.0f)));
    second->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f)));

    EXPECT_EQ(root->childContext(nullptr, 0), nullptr);

    // This fixture does not reset the scratch heap in its set-up, so the test empties it before
    // making contexts and again at the end, after which neither context may be used.
    Ruviv::getGlobalScratchHeap().reset();
    Ruviv::PTraversalContext* context = Ruviv::PTraversalContext::create();
    ASSERT_NE(context, nullptr);
    context->setLevel(2.5f);
    Ruviv::PTraversalContext* derived = root->childContext(context, 0);
    ASSERT_NE(derived, nullptr);
    EXPECT_NE(derived, context) << "a copy";
    EXPECT_EQ(derived->getLevel(), 2.5f);
    EXPECT_EQ(context->getLightCount(), 0u);
    ASSERT_EQ(derived->getLightCount(), 2u);
    EXPECT_EQ(derived->getLights()[0], first);
    EXPECT_EQ(derived->getLights()[1], second);
    // The holder's (0, 3, 0) and the light's own (1, 0, 0) add up to (1, 3, 0); no other call in
    // this test updates these matrices.
    EXPECT_NEAR(length(second->getGlobalMatrix().getTranslation() - Vector3(1.0f, 3.0f, 0.0f)), 0.0f, 1e-6f)
        << "lights are brought up to date";
    Ruviv::getGlobalScratchHeap().reset();
}

TEST_F(PRootNodeTest, LeavesTheSceneListWhenDeleted)
{
    auto* root = make<PRootNode>("root");
    auto* nested = make<PRootNode>("nested");
    auto* kept = make<PRootNode>("kept");
    ASSERT_EQ(database->addScene(root), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->addScene(nested), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->addScene(kept), Ruviv::PE_RESULT_NO_ERROR);
    // `nested` is now both a scene of its own and a child of another scene, so deleting the root
    // has to clear two entries from the list.
    ASSERT_EQ(root->addChild(nested), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->addScene(make("plain")), Ruviv::PE_RESULT_INVALID_ARGUMENT);

    // The nested root still has its parent when it goes; it leaves the list all the same, so the
    // list keeps no pointer to a deleted node.
    delete root;
    Ruviv::PPointerList::Iterator it(database->getScenes());
    ASSERT_TRUE(it.isValid());
    EXPECT_EQ(it.get(), kept);
    it.next();
    EXPECT_FALSE(it.isValid());
}

} // namespace
