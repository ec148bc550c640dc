/*
 * Builds node trees in memory, saves them in the binary or the XML form, loads the bytes into
 * fresh databases and compares the result with the source. Other tests feed hand-written XML to
 * the loader to reach defaults, damaged elements and children that are no nodes. The fixture
 * registers the test classes, starts the engine and makes the source database before a test body
 * runs; its helpers then save, load and look nodes up by name. For the binary layout, a small
 * reader decodes the saved bytes by itself, first the schema and then the element tree that refers
 * to it by index, so that the check does not lean on the engine's own parser.
 */
#include "core/PElementClasses.h"
#include "core/PRuviv.h"
#include "support/DatabaseFileTestSupport.h"
#include "support/PrintCapture.h"
#include "support/SceneTestClasses.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::PCameraNode;
using Ruviv::PClassDescriptor;
using Ruviv::PDatabase;
using Ruviv::PNode;
using Ruviv::PObject;
using Ruviv::PResult;
using Ruviv::PRootNode;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

using Bytes = std::vector<uint8_t>;
using Names = std::vector<std::string>;

// A class below "NODE" whose factory makes an object that is no node, and one that cannot be
// created from a file: what a node's load passes over among its children.
PClassDescriptor strangerNodeClass("TESTSTRANGERNODE", &Ruviv::createInstance<TestTexture>,
                                   &PNode::classDescriptor, nullptr, 0);
PClassDescriptor abstractNodeClass("TESTABSTRACTNODE", nullptr, &PNode::classDescriptor, nullptr, 0);

// A node class whose element holds only the object's part: its load reads no transform, so it forms
// no global matrix as it is loaded.
class BareNode : public PNode
{
public:
    // The descriptor ties the element name TESTBARENODE to this class and stands below PNode's, so
    // isA(&PNode::classDescriptor) holds and a parent links the object as a child.
    static PClassDescriptor classDescriptor;
    using PNode::PNode;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // Goes straight to PObject::load and so steps around PNode::load, which fails with corrupt
    // data when TRANSFORM or BOUNDINGBOX is absent. That is why <TESTBARENODE id="bare" /> loads
    // although it is empty.
    PResult load(Ruviv::PParser& parser) override { return PObject::load(parser); }
};
PClassDescriptor BareNode::classDescriptor("TESTBARENODE", &Ruviv::createInstance<BareNode>, &PNode::classDescriptor,
                                           nullptr, 0);

// SetUp hands this function to the engine. The element names used in the hand-written XML below,
// such as TESTBARENODE, come from the descriptors prepared here.
void registerFileTestClasses()
{
    registerSceneTestClasses();
    strangerNodeClass.setObjectSize(sizeof(TestTexture));
    BareNode::classDescriptor.setObjectSize(sizeof(BareNode));
    abstractNodeClass.registerClass();
}

// The sixteen numbers run column by column, so the last four, 2 3 4 1, are the translation column.
// Tests rely on this matrix being exactly translation(2, 3, 4).
const char kTransform[] = "<TRANSFORM >\n1 0 0 0 0 1 0 0 0 0 1 0 2 3 4 1 </TRANSFORM>\n";
// The minimum corner comes first, then the maximum: (-1, -2, -3) and (1, 2, 3).
const char kBounds[] = "<BOUNDINGBOX >\n-1 -2 -3 1 2 3 </BOUNDINGBOX>\n";

// An XML database file holding `elements`.
Bytes xmlFile(const std::string& elements)
{
    return DatabaseFileTest::bytesOf(TestSupport::xmlDatabaseFile(elements));
}

// A complete node element of `element` with the given attributes and children.
std::string nodeElement(const char* element, const std::string& attributes, const std::string& children = "")
{
    // The order is fixed: transform, bounds, then children. PNode's load rejects a node whose
    // parts are missing or stand otherwise. The attributes and children are pasted in unchanged,
    // so a caller passes text that is already valid XML.
    return std::string("<") + element + " " + attributes + " >\n" + kTransform + kBounds + children + "</" +
           element + ">\n";
}

// Compares without tolerance. It suits values that must survive a file bit for bit, or products of
// small whole numbers that floats hold exactly.
void expectMatrixEq(const Matrix4& actual, const Matrix4& expected)
{
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(actual.getElem(column, row), expected.getElem(column, row))
                << "column " << column << " row " << row;
        }
    }
}

// `database` is the source that tests fill and save; loads go into further databases, so the
// source stays unchanged and can be saved again in the other form.
class PNodeFile : public SceneFixture
{
protected:
    void SetUp() override
    {
        // The log is static and outlives a test, so entries left by an earlier one are dropped
        // here.
        RecordingNode::log.clear();
        // The callback is set before initialise(), so that it is in place when the engine sets up
        // its classes.
        Ruviv::setApplicationClassRegistration(&registerFileTestClasses);
        ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
        database = makeDatabase("scene");
    }

    // `from` saved in one form and loaded into a new database.
    PDatabase* reload(PDatabase* from, bool binary)
    {
        // Only the save is told which form to use. The load receives nothing but the bytes and has
        // to recognise the form from them.
        const Bytes bytes = DatabaseFileTest::save(from, binary);
        // The counter is shared with loadInto, so database names stay distinct within a test: a
        // first reload makes "copy1" and a loadInto after it makes "loaded2".
        PDatabase* to = makeDatabase(("copy" + std::to_string(++copies)).c_str());
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion can only stand in a function
        // returning void.
        EXPECT_EQ(DatabaseFileTest::load(to, bytes), Ruviv::PE_RESULT_NO_ERROR);
        return to;
    }

    // The bytes loaded into a new database; the load's result.
    PResult loadInto(const Bytes& bytes, PDatabase*& to)
    {
        // The caller's pointer is set before the load runs, so a test can still look into the
        // database, or remove it, after the load has failed.
        to = makeDatabase(("loaded" + std::to_string(++copies)).c_str());
        return DatabaseFileTest::load(to, bytes);
    }

    // A missing name records a failure and yields null without ending the test, so the calling
    // test has to assert on the result if it wants to stop there.
    template <typename T = PNode> static T* find(PDatabase* in, const char* name)
    {
        PObject* object = in->findObject(name);
        EXPECT_NE(object, nullptr) << name;
        EXPECT_TRUE(object == nullptr || object->isA(&T::classDescriptor)) << name;
        return static_cast<T*>(object);
    }

    // GoogleTest makes a new fixture object per test, so the count starts at 0 again in each one.
    int copies = 0;
};

// A load turns round the sibling order at every level, not just below the root: a(a1,a2) becomes
// a(a2,a1) as well. A second load turns it back, so an even number of round trips gives the
// original order.
TEST_F(PNodeFile, ChildrenLoadInReverseOrderAndASecondRoundTripRestoresIt)
{
    auto* r = make<PRootNode>("r");
    PNode* a = make("a");
    for (const char* name : {"a", "b", "c"}) {
        // `a` is made ahead of the loop because it gets children of its own afterwards; the loop
        // only puts it in its place before b and c.
        PNode* child = name[0] == 'a' ? a : make(name);
        ASSERT_EQ(r->appendChild(child), Ruviv::PE_RESULT_NO_ERROR);
    }
    ASSERT_EQ(a->appendChild(make("a1")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(a->appendChild(make("a2")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(shape(r), "r(a(a1,a2),b,c)");

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* once = reload(database, binary);
        EXPECT_EQ(shape(find(once, "r")), "r(c,b,a(a2,a1))");
        // The second trip starts from the first copy and not from the source, otherwise the order
        // would be reversed once again instead of restored.
        PDatabase* twice = reload(once, binary);
        EXPECT_EQ(shape(find(twice, "r")), "r(a(a1,a2),b,c)");
    }
}

// Every node of `names` in `in` carries the product of the local matrices from the top down to it.
void expectProductsOfLocalMatrices(PDatabase* in, const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const PObject* object = in->findObject(name.c_str());
        // A fatal assertion leaves only this helper. The calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(object != nullptr && object->isA(&PNode::classDescriptor));
        const auto* node = static_cast<const PNode*>(object);
        // Starts at the node and multiplies each ancestor on from the left. For a11 below a1, a
        // and r this gives L(r) * L(a) * L(a1) * L(a11), which for a top node is just its own
        // local matrix.
        Matrix4 expected = node->getLocalMatrix();
        for (const PNode* above = node->getParent(); above != nullptr; above = above->getParent()) {
            expected = above->getLocalMatrix() * expected;
        }
        for (int column = 0; column < 4; ++column) {
            for (int row = 0; row < 4; ++row) {
                // A small tolerance is needed because float products depend on how they are
                // grouped, and this loop multiplies from the bottom up, which need not be the
                // grouping used for the stored matrix.
                EXPECT_NEAR(node->getGlobalMatrix().getElem(column, row), expected.getElem(column, row), 1e-5f)
                    << "column " << column << " row " << row;
            }
        }
    }
}

// Trees of several node classes (the classes with loads of their own among them) and a loose node,
// loaded from both forms: every node ends with the product of the local matrices from the top down
// to it, whether the load formed it or a later walk did. A walk asked for again after a local matrix
// changed forms the new products.
TEST_F(PNodeFile, LoadedNodesCarryTheProductOfTheLocalMatricesAboveThem)
{
    enum class Kind { Node, Camera, Light, Root };
    struct Placed
    {
        const char* name;
        const char* parent;
        Kind kind;
    };
    // A parent has to stand before its children, since it is looked up by name as soon as the
    // child is made. Null as parent marks a top: r and s head two separate trees, and loose stands
    // alone.
    const Placed tree[] = {
        {"r", nullptr, Kind::Root},     {"a", "r", Kind::Node},       {"a1", "a", Kind::Camera},
        {"a11", "a1", Kind::Node},      {"a12", "a1", Kind::Light},   {"a2", "a", Kind::Node},
        {"b", "r", Kind::Light},        {"c", "r", Kind::Node},       {"c1", "c", Kind::Node},
        {"c11", "c1", Kind::Node},      {"c111", "c11", Kind::Camera}, {"s", nullptr, Kind::Node},
        {"s1", "s", Kind::Node},        {"s2", "s", Kind::Node},      {"s21", "s2", Kind::Light},
        {"loose", nullptr, Kind::Camera},
    };
    std::vector<std::string> names;
    float angle = 0.25f;
    for (const Placed& placed : tree) {
        PNode* node = nullptr;
        switch (placed.kind) {
        case Kind::Node:
            node = make(placed.name);
            break;
        case Kind::Camera:
            node = make<PCameraNode>(placed.name);
            break;
        case Kind::Light:
            node = make<Ruviv::PLightNode>(placed.name);
            break;
        case Kind::Root:
            node = make<PRootNode>(placed.name);
            break;
        }
        ASSERT_NE(node, nullptr);
        // The angle grows by 0.25 with each node, so no two local matrices agree: r is moved by
        // (0.25, -0.5, 0.5) and a by (0.5, -1, 0.5). With rotations in them the products do not
        // commute either, so a skipped ancestor or a swapped order shows up.
        node->setLocalMatrix(Matrix4::translation(Vector3(angle, -2.0f * angle, 0.5f)) *
                             Matrix4::rotationZYX(Vector3(angle, 2.0f * angle, -angle)));
        angle += 0.25f;
        if (placed.parent != nullptr) {
            ASSERT_EQ(find(database, placed.parent)->appendChild(node), Ruviv::PE_RESULT_NO_ERROR) << placed.name;
        }
        names.emplace_back(placed.name);
    }
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* loaded = reload(database, binary);
        expectProductsOfLocalMatrices(loaded, names);

        // c1 lies in the middle of its tree, so the change must reach c1, c11 and c111 and leave
        // the rest of r's tree as it was. s is a top, so there the whole tree moves.
        find(loaded, "c1")->setLocalMatrix(Matrix4::rotationX(1.0f));
        find(loaded, "s")->setLocalMatrix(Matrix4::translation(Vector3(5.0f, 0.0f, 0.0f)));
        // r and s belong to separate trees, so each needs its own walk from the top. loose was not
        // changed and still has to pass the check below without one.
        ASSERT_EQ(find(loaded, "r")->afterLoad(), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(find(loaded, "s")->afterLoad(), Ruviv::PE_RESULT_NO_ERROR);
        expectProductsOfLocalMatrices(loaded, names);
    }
}

// A child whose load forms no global matrix (its class reads no transform) still ends with its
// parent's global matrix times its own local one, as do the nodes loaded after it.
TEST_F(PNodeFile, NodesLoadedWithoutATransformStillGetTheirParentsGlobalMatrix)
{
    // The bare node stands between two ordinary siblings, another is the sole child of middle, and
    // a third has no parent at all. This covers a node without a transform among siblings, deeper
    // down and at the top.
    const std::string elements =
        nodeElement("NODE", "id=\"top\"",
                    nodeElement("NODE", "id=\"first\"") + "<TESTBARENODE id=\"bare\" />\n" +
                        nodeElement("NODE", "id=\"middle\"", "<TESTBARENODE id=\"deepBare\" />\n") +
                        nodeElement("NODE", "id=\"last\"")) +
        "<TESTBARENODE id=\"alone\" />\n";
    PDatabase* loaded = nullptr;
    ASSERT_EQ(loadInto(xmlFile(elements), loaded), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(shape(find(loaded, "top")), "top(last,middle(deepBare),bare,first)");
    expectProductsOfLocalMatrices(loaded, {"top", "first", "bare", "middle", "deepBare", "last", "alone"});
    // bare reads no transform and keeps an identity local matrix, so its global matrix equals that
    // of top, translation (2, 3, 4).
    expectMatrixEq(find(loaded, "bare")->getGlobalMatrix(), Matrix4::translation(Vector3(2.0f, 3.0f, 4.0f)));
    // top and middle each move by (2, 3, 4), which adds up to (4, 6, 8); deepBare adds nothing of
    // its own.
    expectMatrixEq(find(loaded, "deepBare")->getGlobalMatrix(), Matrix4::translation(Vector3(4.0f, 6.0f, 8.0f)));
}

TEST_F(PNodeFile, AttributesAreWrittenOnlyWhenTheyDifferFromTheirLoadDefaults)
{
    struct AttributeCase
    {
        const char* name;
        bool stopTraversal;
        uint32_t nodeMask;
        const char* nickname;
        bool enabled;
        const char* startTag;
    };
    // Each row after the first changes one property of the plain node. stopTraversal is written in
    // every row, even when 0, while the other attributes appear only when set. The mask is written
    // as a signed number, so 0xFFFFFFFF becomes -1, and the nickname holds %s to show that it is
    // treated as text and not as a format.
    const AttributeCase cases[] = {
        {"plain", false, 0, nullptr, true, "<NODE stopTraversal=\"0\" id=\"plain\" >"},
        {"stopped", true, 0, nullptr, true, "<NODE stopTraversal=\"1\" id=\"stopped\" >"},
        {"masked", false, 1, nullptr, true, "<NODE stopTraversal=\"0\" nodeMask=\"1\" id=\"masked\" >"},
        {"allbits", false, 0xFFFFFFFFu, nullptr, true,
         "<NODE stopTraversal=\"0\" nodeMask=\"-1\" id=\"allbits\" >"},
        {"nicked", false, 0, "n%sx", true, "<NODE stopTraversal=\"0\" nickname=\"n%sx\" id=\"nicked\" >"},
        {"disabled", false, 0, nullptr, false, "<NODE stopTraversal=\"0\" isEnabled=\"0\" id=\"disabled\" >"},
    };
    for (const AttributeCase& c : cases) {
        PNode* node = make(c.name);
        node->setStopTraversal(c.stopTraversal);
        node->setNodeMask(c.nodeMask);
        ASSERT_EQ(node->setNickname(c.nickname), Ruviv::PE_RESULT_NO_ERROR);
        node->setEnabled(c.enabled);
    }
    const std::string text = DatabaseFileTest::textOf(DatabaseFileTest::save(database, false));
    for (const AttributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The tag is matched up to its closing mark, so an attribute written without need, or in
        // another order, would make the search fail.
        EXPECT_NE(text.find(c.startTag), std::string::npos) << text;
    }
    for (bool binary : {true, false}) {
        PDatabase* copy = reload(database, binary);
        for (const AttributeCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (binary ? " binary" : " XML"));
            PNode* node = find(copy, c.name);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->getStopTraversal(), c.stopTraversal);
            EXPECT_EQ(node->getNodeMask(), c.nodeMask);
            // Null is mapped to "-" because a std::string must not be built from a null pointer.
            // No case uses "-" as a nickname, so null cannot be confused with a real one.
            EXPECT_EQ(std::string(node->getNickname() != nullptr ? node->getNickname() : "-"),
                      std::string(c.nickname != nullptr ? c.nickname : "-"));
            EXPECT_EQ(node->isEnabled(), c.enabled);
        }
    }
}

TEST_F(PNodeFile, TransformBoundsAndAbsentAttributesLoad)
{
    PDatabase* in = nullptr;
    // The first node leaves out even stopTraversal, which a save writes every time, to reach its
    // default. The second gives it as 7, which has to read as true just like 1.
    ASSERT_EQ(loadInto(xmlFile(nodeElement("NODE", "id=\"bare\"") +
                               nodeElement("NODE", "id=\"off\" isEnabled=\"0\" stopTraversal=\"7\"")),
                       in),
              Ruviv::PE_RESULT_NO_ERROR);
    PNode* bare = find(in, "bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(bare->isEnabled());
    EXPECT_FALSE(bare->getStopTraversal());
    EXPECT_EQ(bare->getNodeMask(), 0u);
    EXPECT_EQ(bare->getNickname(), nullptr);
    expectMatrixEq(bare->getLocalMatrix(), Matrix4::translation(Vector3(2.0f, 3.0f, 4.0f)));
    // One coordinate from each corner is enough to tell the corners apart: z is -3 in the minimum
    // and 3 in the maximum, y is -2 and 2.
    EXPECT_EQ(bare->getBoundsMinimum().getZ(), -3.0f);
    EXPECT_EQ(bare->getBoundsMaximum().getY(), 2.0f);
    PNode* off = find(in, "off");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->isEnabled());
    EXPECT_TRUE(off->getStopTraversal());
}

TEST_F(PNodeFile, MissingOrMisplacedTransformOrBoundsFailsWithCorruptData)
{
    struct BrokenCase
    {
        const char* what;
        std::string element;
    };
    // The "swapped" and "child before BOUNDINGBOX" rows contain both parts, so they show that the
    // position counts and not just the presence.
    const BrokenCase cases[] = {
        {"no TRANSFORM", std::string("<NODE id=\"n\" >\n") + kBounds + "</NODE>\n"},
        {"no BOUNDINGBOX", std::string("<NODE id=\"n\" >\n") + kTransform + "</NODE>\n"},
        {"swapped", std::string("<NODE id=\"n\" >\n") + kBounds + kTransform + "</NODE>\n"},
        {"empty", "<NODE id=\"n\" />\n"},
        {"child before BOUNDINGBOX", std::string("<NODE id=\"n\" >\n") + kTransform +
                                         nodeElement("NODE", "id=\"c\"") + kBounds + "</NODE>\n"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture per case, so the message looked for below cannot come from an earlier one.
        TestSupport::PrintCapture capture;
        PDatabase* in = nullptr;
        EXPECT_EQ(loadInto(xmlFile(c.element), in), Ruviv::PE_RESULT_CORRUPT_DATA);
        // The message names the node, which shows that its id was read before its parts were found
        // wanting.
        EXPECT_NE(capture.text().find("PNode::load : n: "), std::string::npos) << capture.text();
        // The database itself remains after the failed load, but the node that failed must no
        // longer be found in it.
        EXPECT_EQ(in->findObject("n"), nullptr);
    }
}

TEST_F(PNodeFile, ObjectsBelowANodeThatAreNoNodesAreReportedAndLeftUnlinked)
{
    // Both odd elements stand between two good nodes, so the test also shows that loading carries
    // on after them. The name with %s and %n has to come through as plain text.
    const std::string children =
        nodeElement("NODE", "id=\"first\"") + "<TESTSTRANGERNODE id=\"odd%s%n\" />\n" +
        nodeElement("TESTABSTRACTNODE", "id=\"abstract\"", nodeElement("NODE", "id=\"inner\"")) +
        nodeElement("NODE", "id=\"last\"");
    TestSupport::PrintCapture capture;
    PDatabase* in = nullptr;
    ASSERT_EQ(loadInto(xmlFile(nodeElement("ROOTNODE", "id=\"r\"", children)), in), Ruviv::PE_RESULT_NO_ERROR)
        << capture.text();
    // The whole output is compared, so the abstract element must pass without a message. The text
    // names TESTTEXTURE, the type of the object made, and not TESTSTRANGERNODE, the element it was
    // read from.
    EXPECT_EQ(capture.text(),
              "PNode::load : Expected PNode, found TESTTEXTURE whilst loading node children\n");
    EXPECT_EQ(shape(find<PRootNode>(in, "r")), "r(last,first)");
    // The stranger stays in the database, owned by nobody; the element of the class without
    // factory is passed over with everything inside it.
    PObject* odd = in->findObject("odd%s%n");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->getOwner(), nullptr);
    EXPECT_EQ(in->findObject("inner"), nullptr);
    EXPECT_EQ(in->findObject("abstract"), nullptr);
}

TEST_F(PNodeFile, LoadedRootNodeListsTheLightsOfItsSubtree)
{
    auto* r = make<PRootNode>("r");
    PNode* a = make("a");
    ASSERT_EQ(r->appendChild(a), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(r->appendChild(make<Ruviv::PLightNode>("outer")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(a->appendChild(make<Ruviv::PLightNode>("inner")), Ruviv::PE_RESULT_NO_ERROR);

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        auto* loaded = find<PRootNode>(reload(database, binary), "r");
        ASSERT_NE(loaded, nullptr);
        // Found in pre-order of the loaded tree, whose children stand reversed.
        Names lights;
        for (Ruviv::PPointerList::Iterator it(loaded->getLights()); it.isValid(); it.next()) {
            lights.push_back(static_cast<PNode*>(it.get())->getName());
        }
        // The source is r(a(inner),outer), which would list inner first. After one load the tree
        // is r(outer,a(inner)), so pre-order meets outer first.
        EXPECT_EQ(lights, (Names{"outer", "inner"}));
    }
}

TEST_F(PNodeFile, CameraNeedsItsRequiredAttributes)
{
    struct CameraCase
    {
        const char* attributes;
        PResult expected;
    };
    // The two complete rows show what is needed: isPerspective, nearPlane and farPlane in both
    // modes, then FOV and aspect for a perspective camera or the four sides for an orthographic
    // one. Each failing row drops a single attribute, in turn aspect, FOV, isPerspective,
    // nearPlane, farPlane, top and right.
    const CameraCase cases[] = {
        {"isPerspective=\"1\" nearPlane=\"1\" farPlane=\"100\" FOV=\"60\" aspect=\"2\"",
         Ruviv::PE_RESULT_NO_ERROR},
        {"isPerspective=\"0\" nearPlane=\"1\" farPlane=\"100\" top=\"2\" bottom=\"-2\" left=\"-3\" "
         "right=\"3\"",
         Ruviv::PE_RESULT_NO_ERROR},
        {"isPerspective=\"1\" nearPlane=\"1\" farPlane=\"100\" FOV=\"60\"", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"isPerspective=\"1\" nearPlane=\"1\" farPlane=\"100\" aspect=\"2\"", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"nearPlane=\"1\" farPlane=\"100\" FOV=\"60\" aspect=\"2\"", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"isPerspective=\"1\" farPlane=\"100\" FOV=\"60\" aspect=\"2\"", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"isPerspective=\"1\" nearPlane=\"1\" FOV=\"60\" aspect=\"2\"", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"isPerspective=\"0\" nearPlane=\"1\" farPlane=\"100\" bottom=\"-2\" left=\"-3\" right=\"3\"",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"isPerspective=\"0\" nearPlane=\"1\" farPlane=\"100\" top=\"2\" bottom=\"-2\" left=\"-3\"",
         Ruviv::PE_RESULT_CORRUPT_DATA},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.attributes);
        TestSupport::PrintCapture capture;
        PDatabase* in = nullptr;
        ASSERT_EQ(loadInto(xmlFile(nodeElement("CAMERANODE", std::string("id=\"cam\" ") + c.attributes)), in),
                  c.expected);
        if (c.expected != Ruviv::PE_RESULT_NO_ERROR) {
            EXPECT_NE(capture.text().find("PCameraNode::load : missing attribute"), std::string::npos);
            EXPECT_EQ(in->findObject("cam"), nullptr);
        }
    }
    // The loaded values are the camera's and its projection follows them.
    PDatabase* in = nullptr;
    // Row 1 is the complete orthographic camera. It gives no aspect, so the value 1 checked below
    // is the one a camera has when the file is silent.
    ASSERT_EQ(
        loadInto(xmlFile(nodeElement("CAMERANODE", std::string("id=\"cam\" ") + cases[1].attributes)), in),
        Ruviv::PE_RESULT_NO_ERROR);
    auto* loaded = find<PCameraNode>(in, "cam");
    ASSERT_NE(loaded, nullptr);
    auto* expected = make<PCameraNode>("expected");
    expected->setIsPerspective(false);
    expected->setNearPlane(1.0f);
    expected->setFarPlane(100.0f);
    // The arguments run left, right, bottom, top, unlike the attributes in the row, which start
    // with top and bottom.
    expected->setOrthographic(-3.0f, 3.0f, -2.0f, 2.0f);
    EXPECT_FALSE(loaded->isPerspective());
    EXPECT_EQ(loaded->getAspect(), 1.0f);
    expectMatrixEq(loaded->getProjection(), expected->getProjection());
    expectMatrixEq(loaded->getLocalMatrix(), Matrix4::translation(Vector3(2.0f, 3.0f, 4.0f)));
}

TEST_F(PNodeFile, CamerasKeepTheirProjectionThroughBothForms)
{
    auto* perspective = make<PCameraNode>("perspective");
    perspective->setFOV(60.0f);
    perspective->setAspect(1.5f);
    perspective->setNearPlane(0.5f);
    perspective->setFarPlane(500.0f);
    // The orthographic projection depends on the aspect too.
    auto* orthographic = make<PCameraNode>("orthographic");
    orthographic->setIsPerspective(false);
    orthographic->setOrthographic(-3.0f, 3.0f, -2.0f, 2.0f);
    orthographic->setAspect(2.0f);

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* copy = reload(database, binary);
        for (const PCameraNode* source : {perspective, orthographic}) {
            SCOPED_TRACE(source->getName());
            auto* loaded = find<PCameraNode>(copy, source->getName());
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->isPerspective(), source->isPerspective());
            EXPECT_EQ(loaded->getAspect(), source->getAspect());
            // The comparison is exact in the XML form too, so the numbers must be written with
            // enough digits to be read back as the same floats.
            expectMatrixEq(loaded->getProjection(), source->getProjection());
        }
    }
}

TEST_F(PNodeFile, NodeTreeRoundTripBinaryXMLBinaryGivesIdenticalFiles)
{
    auto* r = make<PRootNode>("world");
    // Contains characters that have a meaning in XML, so they must be escaped when written and
    // restored when read, and a %s that must stay literal.
    ASSERT_EQ(r->setNickname("the world & <more> %s"), Ruviv::PE_RESULT_NO_ERROR);
    // The top bit is set, so the signed text form is negative: -2147483647 has to come back as
    // 0x80000001.
    r->setNodeMask(0x80000001u);
    auto* camera = make<PCameraNode>("camera");
    camera->setFOV(33.3f);
    camera->setAspect(16.0f / 9.0f);
    camera->lookAt(Point3(1.0f, 2.0f, 3.0f), Point3(0.1f, 0.2f, 0.3f), Vector3(0.0f, 1.0f, 0.0f));
    auto* flat = make<PCameraNode>("flat");
    flat->setIsPerspective(false);
    // Values such as 0.7 and -1/3 have no exact short decimal form, so a text with too few digits
    // would change the bytes compared at the end.
    flat->setOrthographic(-0.1f, 0.7f, -1.0f / 3.0f, 2.0f / 3.0f);
    PNode* group = make("group");
    group->setEnabled(false);
    group->setStopTraversal(true);
    // The scale runs from 1e-7 to 1e7, so the matrix holds very small and very large elements side
    // by side and tests the text form across a wide range of exponents.
    group->setLocalMatrix(Matrix4::rotationZYX(Vector3(0.3f, -1.1f, 2.5f)) *
                          Matrix4::scale(Vector3(1e-7f, 3.0f, 1e7f)));
    group->setBounds(Point3(-1e-3f, -0.5f, -7.25f), Point3(1e-3f, 0.5f, 1e30f));
    // The casts give the braced list a single element type; without them the compiler could not
    // deduce one from camera and node pointers.
    for (PNode* child : {static_cast<PNode*>(camera), static_cast<PNode*>(flat), group}) {
        ASSERT_EQ(r->appendChild(child), Ruviv::PE_RESULT_NO_ERROR);
    }
    ASSERT_EQ(group->appendChild(make<Ruviv::PLightNode>("light")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(group->appendChild(make("leaf")), Ruviv::PE_RESULT_NO_ERROR);

    const Bytes first = DatabaseFileTest::save(database, true);
    PDatabase* fromBinary = nullptr;
    ASSERT_EQ(loadInto(first, fromBinary), Ruviv::PE_RESULT_NO_ERROR);
    PDatabase* fromXML = nullptr;
    ASSERT_EQ(loadInto(DatabaseFileTest::save(fromBinary, false), fromXML), Ruviv::PE_RESULT_NO_ERROR);
    // Two loads reversed the children twice.
    EXPECT_EQ(shape(find(fromXML, "world")), "world(camera,flat,group(light,leaf))");
    // Whole files are compared byte by byte, which can hold only because the two loads bring the
    // children back to their first order.
    EXPECT_EQ(DatabaseFileTest::save(fromXML, true), first);
}

TEST_F(PNodeFile, EveryTruncatedNodeTreeFails)
{
    auto* r = make<PRootNode>("r");
    PNode* a = make("a");
    ASSERT_EQ(r->appendChild(a), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(r->appendChild(make<PCameraNode>("camera")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(a->appendChild(make<Ruviv::PLightNode>("light")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(a->setNickname("nick"), Ruviv::PE_RESULT_NO_ERROR);

    // The failing loads may print messages; the capture keeps them out of the test output and
    // nothing looks at its text.
    TestSupport::PrintCapture quiet;
    for (bool binary : {true, false}) {
        const Bytes bytes = DatabaseFileTest::save(database, binary);
        const std::string text = DatabaseFileTest::textOf(bytes);
        // In XML the file is complete once its end tag, 11 characters long, has been read. Bytes
        // after it may be cut off without harm, so prefixes reaching that far are not tried.
        const size_t complete = binary ? bytes.size() : text.rfind("</RUVVFILE>") + 11;
        // Prefixes start at 8 bytes, which in the binary form is the signature and the size field.
        // Binary files are cut at every length from there; for XML the step grows with the length,
        // 1 at 8 bytes and 11 at 640, to keep the number of loads down.
        for (size_t length = 8; length < complete; length += binary ? 1 : 1 + length / 64) {
            SCOPED_TRACE(testing::Message() << (binary ? "binary" : "XML") << " prefix " << length);
            PDatabase* into = nullptr;
            const PResult result =
                loadInto(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)), into);
            EXPECT_TRUE(result == Ruviv::PE_RESULT_INSUFFICIENT_DATA ||
                        result == Ruviv::PE_RESULT_CORRUPT_DATA)
                << result;
            // Each prefix gets a database of its own, so it is removed at once instead of piling
            // up. The removal also has to work on a database whose load failed.
            EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(into->getId()), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
}

// The schema of a binary file: its classes in file order, each "NAME[attribute,...]", and the
// file index of every attribute name.
struct Schema
{
    uint32_t attributeTableSize = 0;
    std::vector<std::string> classes;
    std::map<std::string, uint32_t> attributeIndexes;
    // Holds the bare class name, while `classes` holds it with its attribute list.
    std::map<uint32_t, std::string> classByIndex;
    std::map<uint32_t, std::string> attributeByIndex;
    // Offset of the first byte after the schema, which is where the element tree begins.
    size_t end = 0;
};

// Reads big-endian numbers and counted strings from a byte vector. It keeps a reference, so the
// vector must outlive the reader. A read past the end records a failure and moves to the end, so
// that loops which watch the position come to a stop.
class ByteReader
{
public:
    explicit ByteReader(const Bytes& bytes, size_t at = 0) : bytes(bytes), at(at) {}

    uint32_t u32()
    {
        if (at + 4 > bytes.size()) {
            ADD_FAILURE() << "read past the end at " << at;
            at = bytes.size();
            return 0;
        }
        // The highest byte comes first: 00 00 00 0B gives 11. The bytes are widened to unsigned
        // before the shift, because a promoted int shifted by 24 could run into the sign bit.
        const uint32_t value = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                               (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        at += 4;
        return value;
    }
    std::string text()
    {
        // A string is a four-byte length followed by that many characters, with no terminator
        // counted on: "NODE" takes 8 bytes in all.
        const uint32_t length = u32();
        if (at + length > bytes.size()) {
            ADD_FAILURE() << "text past the end at " << at;
            at = bytes.size();
            return {};
        }
        std::string value(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
        return value;
    }
    // Stops at the end of the data without recording a failure, unlike the reads above.
    void skip(size_t count) { at = std::min(bytes.size(), at + count); }
    size_t position() const { return at; }

private:
    const Bytes& bytes;
    size_t at;
};

Schema readSchema(const Bytes& bytes)
{
    Schema schema;
    // Starts behind the four-byte signature and the four-byte size.
    ByteReader reader(bytes, 8);
    schema.attributeTableSize = reader.u32();
    const uint32_t classCount = reader.u32();
    // The position is checked beside the count, so a count that is too large ends with the data
    // instead of looping on.
    for (uint32_t i = 0; i < classCount && reader.position() < bytes.size(); ++i) {
        const uint32_t index = reader.u32();
        std::string entry = reader.text();
        // Stored before the attribute list is added to the entry, since the tree reader needs the
        // plain name to recognise TRANSFORM and BOUNDINGBOX.
        schema.classByIndex[index] = entry;
        const uint32_t attributes = reader.u32();
        entry += "[";
        for (uint32_t j = 0; j < attributes && reader.position() < bytes.size(); ++j) {
            const uint32_t attributeIndex = reader.u32();
            const std::string name = reader.text();
            schema.attributeIndexes[name] = attributeIndex;
            schema.attributeByIndex[attributeIndex] = name;
            entry += (j > 0 ? "," : "") + name;
        }
        schema.classes.push_back(entry + "]");
    }
    schema.end = reader.position();
    return schema;
}

// The element tree from `reader` up to `end`: "NAME[attributes](children)"; the data of
// "TRANSFORM" and "BOUNDINGBOX" as "{bytes}".
std::string readTree(const Schema& schema, ByteReader& reader, size_t end)
{
    std::string tree;
    while (reader.position() < end) {
        const auto name = schema.classByIndex.find(reader.u32());
        const uint32_t elementSize = reader.u32();
        // The size counts from behind its own field, so it takes in the attribute block's size
        // field, the attributes and all that is nested. The end has to be worked out here, before
        // the reader moves on.
        const size_t elementEnd = reader.position() + elementSize;
        const uint32_t blockSize = reader.u32();
        const size_t blockEnd = reader.position() + blockSize;
        // An index that the schema does not list appears as "?", so it shows up in the compared
        // text instead of stopping the reader.
        tree += (tree.empty() ? "" : ",") + (name != schema.classByIndex.end() ? name->second : "?") + "[";
        bool firstAttribute = true;
        while (reader.position() < blockEnd) {
            const auto attribute = schema.attributeByIndex.find(reader.u32());
            const uint32_t valueSize = reader.u32();
            reader.skip(valueSize);
            tree += (firstAttribute ? "" : ",") +
                    (attribute != schema.attributeByIndex.end() ? attribute->second : "?");
            firstAttribute = false;
        }
        tree += "]";
        // These two hold raw numbers and no child elements; going down into them would take floats
        // for class indexes.
        if (name != schema.classByIndex.end() &&
            (name->second == "TRANSFORM" || name->second == "BOUNDINGBOX")) {
            tree += "{" + std::to_string(elementEnd - reader.position()) + "}";
            reader.skip(elementEnd - reader.position());
        } else if (reader.position() < elementEnd) {
            // The recursion moves the same reader on to the end of the element, so the loop
            // continues with the next sibling. An element without children gets no parentheses.
            tree += "(" + readTree(schema, reader, elementEnd) + ")";
        }
    }
    return tree;
}

TEST_F(PNodeFile, OneRootNodeDatabaseHasTheEightClassSchema)
{
    (void)make<PRootNode>("root");
    const Bytes bytes = DatabaseFileTest::save(database, true);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RUVV");
    ByteReader header(bytes, 4);
    // The size field leaves out the eight bytes of signature and size before the data.
    EXPECT_EQ(header.u32(), bytes.size() - 8);

    const Schema schema = readSchema(bytes);
    // Ten attributes are used and their numbers start at 1, so the table size is one more than the
    // highest number.
    EXPECT_EQ(schema.attributeTableSize, 11u);
    // Classes stand sorted by element name, attributes in declaration order.
    EXPECT_EQ(schema.classes, (Names{"BOUNDINGBOX[]", "LIBRARY[type]", "NODE[stopTraversal]", "ROOTNODE[]",
                                     "RUVVDATABASE[creator,creationMachine,creationDate,scale,up]",
                                     "TRANSFORM[]", "TYPEINFO[typeName,typeCount]", "XXX[id]"}));
    // Class indexes start at 1 as well and run without gaps, here from 1 to 8.
    for (uint32_t i = 1; i <= schema.classes.size(); ++i) {
        EXPECT_EQ(schema.classByIndex.count(i), 1u) << i;
    }
    // The used attributes are numbered from 1 in the order of their registered ids.
    struct Attribute
    {
        const char* element;
        const char* name;
    };
    // Pairs each attribute with the element whose class declares it. stopTraversal belongs to NODE
    // and id to XXX, although the tree below shows both on the ROOTNODE element, which inherits
    // them.
    const Attribute used[] = {
        {"RUVVDATABASE", "creator"},      {"RUVVDATABASE", "creationMachine"},
        {"RUVVDATABASE", "creationDate"}, {"RUVVDATABASE", "scale"},
        {"RUVVDATABASE", "up"},           {"LIBRARY", "type"},
        {"TYPEINFO", "typeName"},         {"TYPEINFO", "typeCount"},
        {"NODE", "stopTraversal"},        {"XXX", "id"},
    };
    std::vector<std::pair<uint32_t, std::string>> byId;
    for (const Attribute& attribute : used) {
        const PClassDescriptor* descriptor = PClassDescriptor::findByElementName(attribute.element);
        ASSERT_NE(descriptor, nullptr) << attribute.element;
        const Ruviv::PAttributeDescriptor* record = descriptor->findAttribute(attribute.name);
        ASSERT_NE(record, nullptr) << attribute.name;
        // The ids are read from the live descriptors and not written into the test, so the
        // expected order follows the registration.
        byId.emplace_back(*record->id, attribute.name);
    }
    // Pairs compare by their first member, so this puts the names in the order of their ids;
    // position i then has to carry file number i + 1.
    std::sort(byId.begin(), byId.end());
    for (uint32_t i = 0; i < byId.size(); ++i) {
        EXPECT_EQ(schema.attributeIndexes.at(byId[i].second), i + 1) << byId[i].second;
    }

    ByteReader tree(bytes, schema.end);
    // The transform is 16 floats of 4 bytes, which makes 64, and the bounds are two corners of 3
    // floats, which makes 24. ROOTNODE lists its own class's attributes before the id.
    EXPECT_EQ(readTree(schema, tree, bytes.size()),
              "RUVVDATABASE[creator,creationMachine,creationDate,scale,up](TYPEINFO[typeName,typeCount],"
              "LIBRARY[type](ROOTNODE[stopTraversal,id](TRANSFORM[]{64},BOUNDINGBOX[]{24})))");
}

} // namespace
