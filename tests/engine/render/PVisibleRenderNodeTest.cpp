/*
 * Checks how render nodes keep their lists of render instances through saving and loading, list
 * edits, moves between nodes, deletion and cloning. Adding puts an instance at the front of the
 * list, so a list reads in reverse order of adding, and anything that rebuilds a list by walking
 * another one turns it round again. Most expected name lists below follow from that rule. Two
 * links are watched separately: an instance's owner and its owning node, which agree until
 * instances are moved. The fixture's database holds the source objects, and further databases
 * stand in as load targets or as a foreign home.
 */
#include "RenderNodeTestSupport.h"
#include "RenderTestSupport.h"

#include "render/PRenderNode.h"
#include "render/PVisibleRenderNode.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace RenderNodeTest;
using Ruviv::PDatabase;
using Ruviv::PNode;
using Ruviv::PObject;
using Ruviv::PRenderInstance;
using Ruviv::PRenderNode;
using Ruviv::PVisibleRenderNode;
using Vectormath::Aos::Vector3;

using Names = std::vector<std::string>;

class PVisibleRenderNodeTest : public RenderNodeFixture
{
protected:
    // Saves the fixture's database and loads the bytes into a new database. A failed load is
    // recorded with EXPECT and the database still comes back, so the caller sees missing objects
    // as further failures rather than a null database.
    PDatabase* reload(bool binary)
    {
        PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        EXPECT_EQ(RenderTest::load(to, RenderTest::save(database, binary)), Ruviv::PE_RESULT_NO_ERROR);
        return to;
    }
    // Looks up by name and checks the type through the class descriptor, not through C++ RTTI. A
    // missing object is recorded as a failure and returned as null, so a test that goes on to
    // dereference the result needs its own ASSERT_NE.
    template <typename T> static T* find(PDatabase* in, const char* name)
    {
        PObject* object = in->findObject(name);
        EXPECT_NE(object, nullptr) << name;
        EXPECT_TRUE(object == nullptr || object->isA(&T::classDescriptor)) << name;
        return static_cast<T*>(object);
    }
};

// One round trip turns the list round and two restore it. The list B, A is written in that order;
// loading adds B, then A in front of it, which gives A, B.
TEST_F(PVisibleRenderNodeTest, InstancesLoadInReverseOrderAfterTheChildNodes)
{
    Ruviv::PShaderInstance* shader = material("material", false);
    auto* n =
        node<PRenderNode>("n", nullptr, Vector3(1, 2, 3), {instance("A", shader), instance("B", shader)});
    auto* visible = node<PVisibleRenderNode>("v", n, Vector3(0, 0, 0), {instance("C", shader)});
    node<PNode>("plain", n, Vector3(0, 0, 0));
    // Pins the starting order: A was added first and B went in front of it. Without this check a
    // change in the support code could make the later expectations pass or fail for the wrong
    // reason.
    ASSERT_EQ(instanceNames(n), (Names{"B", "A"}));
    (void)visible;

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* once = reload(binary);
        auto* loaded = find<PRenderNode>(once, "n");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(instanceNames(loaded), (Names{"A", "B"}));
        for (const PRenderInstance* i = loaded->getFirstRenderInstance(); i != nullptr;
             i = i->getNextRenderInstance()) {
            EXPECT_EQ(i->getOwner(), loaded);
            EXPECT_EQ(i->getOwningNode(), loaded);
            EXPECT_NE(i->getShaderInstance(), nullptr);
        }
        // The child nodes come back too (in reverse, as children do).
        ASSERT_NE(loaded->getFirstChild(), nullptr);
        // The child "v" was made before "plain", so finding "plain" first shows that the children
        // were turned round by the load.
        EXPECT_STREQ(loaded->getFirstChild()->getName(), "plain");
        auto* loadedVisible = find<PVisibleRenderNode>(once, "v");
        ASSERT_NE(loadedVisible, nullptr);
        // A visible render node is not a kind of PRenderNode, so code that looks for PRenderNode
        // by descriptor does not match it, although both carry instance lists.
        EXPECT_FALSE(loadedVisible->isA(&PRenderNode::classDescriptor));
        EXPECT_EQ(loadedVisible->getParent(), loaded);
        EXPECT_EQ(instanceNames(loadedVisible), (Names{"C"}));
        // Saving the loaded node writes its list order, so a second round trip restores the first.
        PDatabase* twice = makeDatabase(binary ? "binary2" : "xml2");
        ASSERT_EQ(RenderTest::load(twice, RenderTest::save(once, binary)), Ruviv::PE_RESULT_NO_ERROR);
        // The input here is the once-loaded list A, B, so the second load ends with B, A, the
        // order the fixture's own node has.
        EXPECT_EQ(instanceNames(find<PRenderNode>(twice, "n")), (Names{"B", "A"}));
    }
}

// Loading must succeed and simply leave out the abstract element. The database text is built by
// hand because the element has to sit inside a node, between two instances that do load.
TEST_F(PVisibleRenderNodeTest, AnAbstractInstanceElementIsPassedOver)
{
    ASSERT_NE(material("material", false), nullptr);
    const std::string text = RenderTest::textOf(RenderTest::save(database, false));
    // The saved material, then a render node holding an abstract RENDERINSTANCE between two
    // test instances.
    const size_t end = text.find("</RUVVDATABASE>");
    // The position is used to cut the text in two, and substr throws when given npos as its start,
    // so a missing closing tag has to stop the test here.
    ASSERT_NE(end, std::string::npos);
    const std::string instanceTail = " streamCount=\"0\" shader=\"material\" >\n</TESTRENDERINSTANCE>\n";
    const std::string nodeText = "<RENDERNODE id=\"n\" stopTraversal=\"0\" >\n"
                                 "<TRANSFORM >\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 </TRANSFORM>\n"
                                 "<BOUNDINGBOX >\n0 0 0 1 1 1 </BOUNDINGBOX>\n"
                                 "<TESTRENDERINSTANCE id=\"first\"" +
                                 instanceTail +
                                 "<RENDERINSTANCE id=\"abstract\" streamCount=\"0\" shader=\"material\" >\n"
                                 "<RISTREAM id=\"0\" stream=\"\" />\n</RENDERINSTANCE>\n"
                                 "<TESTRENDERINSTANCE id=\"second\"" +
                                 instanceTail + "</RENDERNODE>\n";
    PDatabase* to = makeDatabase("text");
    // The node goes in just before the closing tag, after the saved material, so the material its
    // instances name by id stands earlier in the text.
    ASSERT_EQ(RenderTest::load(to, RenderTest::bytesOf(text.substr(0, end) + nodeText + text.substr(end))),
              Ruviv::PE_RESULT_NO_ERROR);
    auto* n = find<PRenderNode>(to, "n");
    ASSERT_NE(n, nullptr);
    // Both neighbours of the skipped element are present, in reverse of their order in the text.
    // Finding "second" proves that reading went on past the abstract element and its nested
    // stream.
    EXPECT_EQ(instanceNames(n), (Names{"second", "first"}));
    EXPECT_EQ(to->findObject("abstract"), nullptr);
}

// Runs one set of three instances through adding, refused calls, removal, reuse and deletion.
// After each step the list and the instance's back links must tell the same story.
TEST_F(PVisibleRenderNodeTest, ListOperationsKeepOwnersAndListsInStep)
{
    auto* n = make<PRenderNode>("n");
    auto* other = make<PRenderNode>("other");
    TestRenderInstance* a = instance("a", nullptr);
    TestRenderInstance* b = instance("b", nullptr);
    TestRenderInstance* c = instance("c", nullptr);
    ASSERT_EQ(n->addRenderInstance(a), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(n->addRenderInstance(b), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(other->addRenderInstance(c), Ruviv::PE_RESULT_NO_ERROR);

    // Owned by another node; listed already (here or there); null.
    EXPECT_EQ(n->addRenderInstance(c), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(n->addRenderInstance(a), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(n->addRenderInstance(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    // The refused calls must leave the list as it was: a was added before b, so b is in front.
    EXPECT_EQ(instanceNames(n), (Names{"b", "a"}));
    // Not on the list.
    EXPECT_EQ(n->removeRenderInstance(c), Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(instanceNames(other), (Names{"c"}));

    // Takes out the last entry of b, a. The removed instance must lose its owner, its owning node
    // and its next link, because a leftover link would tie it to a list it no longer belongs to.
    EXPECT_EQ(n->removeRenderInstance(a), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(instanceNames(n), (Names{"b"}));
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(a->getOwningNode(), nullptr);
    EXPECT_EQ(a->getNextRenderInstance(), nullptr);
    // Free again, it can join the other node.
    ASSERT_EQ(other->addRenderInstance(a), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(instanceNames(other), (Names{"a", "c"}));

    // Removing detaches the instances without destroying them, which is why a and c can still be
    // read in the loop below and a can be added again.
    EXPECT_EQ(other->removeAllRenderInstances(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(other->getFirstRenderInstance(), nullptr);
    for (TestRenderInstance* i : {a, c}) {
        EXPECT_EQ(i->getOwner(), nullptr);
        EXPECT_EQ(i->getOwningNode(), nullptr);
        EXPECT_EQ(i->getNextRenderInstance(), nullptr);
    }
    // An instance deleted while listed leaves the list.
    ASSERT_EQ(n->addRenderInstance(a), Ruviv::PE_RESULT_NO_ERROR);
    // The list is a, b at this point, so the deleted instance is the tail and a must become the
    // last entry.
    delete b;
    EXPECT_EQ(instanceNames(n), (Names{"a"}));
}

// The source list a, b keeps its order and goes ahead of the target's c, giving a, b, c. The move
// crosses from a PRenderNode to a PVisibleRenderNode, so the two types must share the list
// handling.
TEST_F(PVisibleRenderNodeTest, MovingInstancesPutsThemInFrontOfTheTargetsOwn)
{
    auto* from = make<PRenderNode>("from");
    auto* to = make<PVisibleRenderNode>("to");
    ASSERT_EQ(from->addRenderInstance(instance("b", nullptr)), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(from->addRenderInstance(instance("a", nullptr)), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(to->addRenderInstance(instance("c", nullptr)), Ruviv::PE_RESULT_NO_ERROR);

    PDatabase* elsewhere = makeDatabase("elsewhere");
    auto* foreign = make<PRenderNode>("foreign", elsewhere);
    // A target in another database is refused, and the refusal must come before anything is
    // unlinked: the source keeps both instances and the target stays empty.
    EXPECT_EQ(from->moveRenderInstancesTo(foreign), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(instanceNames(from), (Names{"a", "b"}));
    EXPECT_EQ(foreign->getFirstRenderInstance(), nullptr);

    ASSERT_EQ(from->moveRenderInstancesTo(to), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(from->getFirstRenderInstance(), nullptr);
    EXPECT_EQ(instanceNames(to), (Names{"a", "b", "c"}));
    for (const PRenderInstance* i = to->getFirstRenderInstance(); i != nullptr;
         i = i->getNextRenderInstance()) {
        EXPECT_EQ(i->getOwningNode(), to) << i->getName();
    }
    // The moved instances keep their owner.
    EXPECT_EQ(database->findObject("a")->getOwner(), from);
    // After a move, owner and owning node differ for a and b: the owner is still the source node
    // while the owning node is the target. For c, which was added to the target directly, both are
    // the target.
    EXPECT_EQ(database->findObject("c")->getOwner(), to);
    // A moved instance deleted later leaves the list it is on now.
    delete database->findObject("b");
    // The deleted b stood in the middle, so a has to be linked on to c. Its owner is the source
    // node, whose list is empty, so unlinking must go by the owning node instead.
    EXPECT_EQ(instanceNames(to), (Names{"a", "c"}));
}

TEST_F(PVisibleRenderNodeTest, DeletingTheNodeDeletesItsInstances)
{
    auto* n = make<PRenderNode>("n");
    ASSERT_EQ(n->addRenderInstance(instance("a", nullptr)), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(n->addRenderInstance(instance("b", nullptr)), Ruviv::PE_RESULT_NO_ERROR);
    // Unlike removeAllRenderInstances, this destroys the instances, so they can no longer be found
    // in the database. The node itself stays usable and takes another instance before it is
    // deleted.
    n->deleteRenderInstances();
    EXPECT_EQ(n->getFirstRenderInstance(), nullptr);
    EXPECT_EQ(database->findObject("a"), nullptr);
    ASSERT_EQ(n->addRenderInstance(instance("c", nullptr)), Ruviv::PE_RESULT_NO_ERROR);
    delete n;
    EXPECT_EQ(database->findObject("c"), nullptr);
}

TEST_F(PVisibleRenderNodeTest, ACloneHoldsCopiesInReverseOrder)
{
    Ruviv::PShaderInstance* shader = material("material", false);
    auto* n =
        node<PRenderNode>("n", nullptr, Vector3(0, 0, 0), {instance("a", shader), instance("b", shader)});
    ASSERT_EQ(instanceNames(n), (Names{"b", "a"}));
    PObject* object = nullptr;
    ASSERT_EQ(n->clone(nullptr, object), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(object->isA(&PRenderNode::classDescriptor));
    auto* copy = static_cast<PRenderNode*>(object);
    std::vector<const PRenderInstance*> copies;
    for (const PRenderInstance* i = copy->getFirstRenderInstance(); i != nullptr;
         i = i->getNextRenderInstance()) {
        copies.push_back(i);
        EXPECT_EQ(i->getOwner(), copy);
        EXPECT_EQ(i->getOwningNode(), copy);
        // The clone's instances are new objects, but they refer to the same shader instance as the
        // originals; the material is shared, not copied.
        EXPECT_EQ(i->getShaderInstance(), shader);
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_NE(copies[0], database->findObject("a"));
    // The source lists b, a; the clone took b's copy first and so lists a's copy first.
    EXPECT_EQ(std::string(copies[0]->getName()).substr(0, 1), "a");
    // Only the first letter is compared, so the test does not depend on how the rest of a copy's
    // name is formed.
    EXPECT_EQ(std::string(copies[1]->getName()).substr(0, 1), "b");
    EXPECT_EQ(instanceNames(n), (Names{"b", "a"}));
}

} // namespace
