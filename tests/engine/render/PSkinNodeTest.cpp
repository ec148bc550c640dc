/*
 * Tests skin nodes, which draw render instances deformed by linked joints and take their bounding
 * box from the boxes of those joints. Small scenes are built under one parent, global matrices are
 * updated by hand, and then the bounds, joint matrices, culling, child order, cloning and file
 * loading are checked. The number of matrices in a skeleton has to agree with the number of
 * joints, both when the skeleton is set and again when the node is cloned. Several tests run
 * tables of cases in one database, so each round puts its own prefix before the object names.
 */
#include "render/PSkinNode.h"

#include "RenderNodeTestSupport.h"

#include "core/PLinkHandler.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PBundleNode.h"
#include "scene/PJointNode.h"
#include "scene/PSkeleton.h"
#include "support/DatabaseFileTestSupport.h"
#include "support/PrintCapture.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace {

using namespace RenderNodeTest;
using Ruviv::getDefaultLinkHandler;
using Ruviv::PDatabase;
using Ruviv::PJointNode;
using Ruviv::PNode;
using Ruviv::PSkeleton;
using Ruviv::PSkinNode;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Point3;
using Vectormath::Aos::Vector3;

class PSkinNodeTest : public RenderNodeFixture
{
protected:
    // A joint below parent at the local matrix with the box (0, 0, 0) to (1, 1, 1).
    PJointNode* joint(const char* name, PNode* parent, const Matrix4& local)
    {
        auto* j = make<PJointNode>(name);
        j->setLocalMatrix(local);
        j->setBounds(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(parent->appendChild(j), Ruviv::PE_RESULT_NO_ERROR);
        return j;
    }
    // Makes a skin node below parent and links it to the joints in the order given. The count has
    // to be set before the links, since setJoint refuses an index at or past the count.
    PSkinNode* skin(const char* name, PNode* parent, const std::vector<PJointNode*>& joints)
    {
        auto* s = make<PSkinNode>(name);
        EXPECT_EQ(parent->appendChild(s), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(s->setJointCount(static_cast<uint32_t>(joints.size())), Ruviv::PE_RESULT_NO_ERROR);
        for (uint32_t i = 0; i < joints.size(); ++i) {
            EXPECT_EQ(s->setJoint(i, joints[i], getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
        }
        return s;
    }
    PSkeleton* skeleton(const char* name, uint32_t count)
    {
        auto* s = make<PSkeleton>(name);
        EXPECT_EQ(s->setMatrixCount(count), Ruviv::PE_RESULT_NO_ERROR);
        return s;
    }
    // Loads elements wrapped in a complete XML database. The result comes back by reference
    // because the database is returned even when loading fails, so a test can look at what was
    // left in it.
    PDatabase* loadText(const std::string& elements, Ruviv::PResult& result)
    {
        PDatabase* to = makeDatabase(("text" + std::to_string(++copies)).c_str());
        result =
            DatabaseFileTest::load(to, DatabaseFileTest::bytesOf(TestSupport::xmlDatabaseFile(elements)));
        return to;
    }

    // Numbers the databases made by loadText, so that repeated loads within a test get the names
    // text1, text2 and so on.
    int copies = 0;
};

TEST_F(PSkinNodeTest, BoundsComeFromTheJointBoxesInTheSkinNodesSpace)
{
    struct Case
    {
        const char* name;
        Matrix4 skinLocal;
        std::vector<Matrix4> jointLocals;
        // Joints left unlinked, by index.
        std::vector<uint32_t> unlinked;
        // The expected corners are in the skin node's space, not in the parent's.
        Point3 minimum;
        Point3 maximum;
    };
    const Matrix4 atOrigin = Matrix4::identity();
    // In the first case the unit boxes cover 0 to 1 and 5 to 6 along x, which join to 0 to 6. In
    // the second the joints and the skin node share an offset of (1, 2, 0), which cancels out, so
    // the box is the same. A quarter turn about z takes (x, y) to (-y, x), so the unit box then
    // covers -1 to 0 in x and 0 to 1 in y.
    const Case cases[] = {
        {"two joints along x",
         atOrigin,
         {atOrigin, Matrix4::translation(Vector3(5.0f, 0.0f, 0.0f))},
         {},
         Point3(0.0f, 0.0f, 0.0f),
         Point3(6.0f, 1.0f, 1.0f)},
        {"the skin node moved with them",
         Matrix4::translation(Vector3(1.0f, 2.0f, 0.0f)),
         {Matrix4::translation(Vector3(1.0f, 2.0f, 0.0f)), Matrix4::translation(Vector3(6.0f, 2.0f, 0.0f))},
         {},
         Point3(0.0f, 0.0f, 0.0f),
         Point3(6.0f, 1.0f, 1.0f)},
        {"a joint turned a quarter about z",
         atOrigin,
         {Matrix4::rotationZ(1.57079632679f)},
         {},
         Point3(-1.0f, 0.0f, 0.0f),
         Point3(0.0f, 1.0f, 1.0f)},
        {"an unlinked joint is passed over",
         atOrigin,
         {Matrix4::translation(Vector3(2.0f, 0.0f, 0.0f)), Matrix4::translation(Vector3(9.0f, 0.0f, 0.0f))},
         {1},
         Point3(2.0f, 0.0f, 0.0f),
         Point3(3.0f, 1.0f, 1.0f)},
        {"no linked joint leaves the box inverted",
         atOrigin,
         {atOrigin},
         {0},
         Point3(FLT_MAX, FLT_MAX, FLT_MAX),
         Point3(-FLT_MAX, -FLT_MAX, -FLT_MAX)},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prefix = "c" + std::to_string(++round);
        auto* top = make<Ruviv::PBundleNode>((prefix + "top").c_str());
        std::vector<PJointNode*> joints;
        for (size_t i = 0; i < c.jointLocals.size(); ++i) {
            joints.push_back(joint((prefix + "j" + std::to_string(i)).c_str(), top, c.jointLocals[i]));
        }
        // The skin node starts with every joint linked. The listed links are then cleared, which
        // leaves the joint count as it was and puts empty slots among the joints.
        PSkinNode* s = skin((prefix + "skin").c_str(), top, joints);
        for (uint32_t i : c.unlinked) {
            ASSERT_EQ(s->setJoint(i, nullptr, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
        }
        s->setLocalMatrix(c.skinLocal);
        // The scene has set local matrices so far. The box depends on where the joints and the
        // skin node stand globally, so both need their global matrices before
        // updateBoundsFromJoints.
        for (PJointNode* j : joints) {
            j->updateGlobalMatrix();
        }
        s->updateGlobalMatrix();
        s->updateBoundsFromJoints();
        // The quarter turn is not exact in floats, so the corners are compared with a tolerance.
        // The inverted box still passes, because equal FLT_MAX values differ by 0.
        const float tolerance = 1e-5f;
        EXPECT_NEAR(s->getBoundsMinimum().getX(), c.minimum.getX(), tolerance);
        EXPECT_NEAR(s->getBoundsMinimum().getY(), c.minimum.getY(), tolerance);
        EXPECT_NEAR(s->getBoundsMinimum().getZ(), c.minimum.getZ(), tolerance);
        EXPECT_NEAR(s->getBoundsMaximum().getX(), c.maximum.getX(), tolerance);
        EXPECT_NEAR(s->getBoundsMaximum().getY(), c.maximum.getY(), tolerance);
        EXPECT_NEAR(s->getBoundsMaximum().getZ(), c.maximum.getZ(), tolerance);
    }
}

TEST_F(PSkinNodeTest, JointToSkinMatricesPlaceEachJointInTheSkinsSpace)
{
    auto* top = make<Ruviv::PBundleNode>("top");
    PJointNode* a = joint("a", top, Matrix4::translation(Vector3(3.0f, 0.0f, 0.0f)));
    PJointNode* b = joint("b", top, Matrix4::translation(Vector3(0.0f, 4.0f, 0.0f)));
    PSkinNode* s = skin("skin", top, {a, b});
    s->setLocalMatrix(Matrix4::translation(Vector3(1.0f, 1.0f, 0.0f)));
    a->updateGlobalMatrix();
    b->updateGlobalMatrix();
    s->updateGlobalMatrix();
    // Called before the matrices are read, after the global matrices of both joints and the skin
    // node are current.
    s->updateBoundsFromJoints();
    ASSERT_NE(s->getJointToSkinMatrix(1), nullptr);
    // The skin node's offset (1, 1, 0) is taken from each joint's position: (3, 0, 0) becomes (2,
    // -1, 0), and (0, 4, 0) becomes (-1, 3, 0).
    EXPECT_TRUE(s->getJointToSkinMatrix(0)->getTranslation().equals(Vector3(2.0f, -1.0f, 0.0f)));
    EXPECT_TRUE(s->getJointToSkinMatrix(1)->getTranslation().equals(Vector3(-1.0f, 3.0f, 0.0f)));
    // An index equal to the joint count gives null.
    EXPECT_EQ(s->getJointToSkinMatrix(2), nullptr);
}

TEST_F(PSkinNodeTest, TheRenderWalkCullsTheBoxTheJointsGive)
{
    for (bool update : {true, false}) {
        SCOPED_TRACE(update ? "bounds from the joints" : "bounds as set");
        // The log is static and shared by both rounds, so a name left from the first would spoil
        // the second.
        TestRenderInstance::log.clear();
        const std::string prefix = update ? "u" : "f";
        auto* top = make<PNode>((prefix + "top").c_str());
        // The joint stands in front of the camera; the skin's own box lies behind it.
        PJointNode* j =
            joint((prefix + "joint").c_str(), top, Matrix4::translation(Vector3(0.0f, 0.0f, -10.0f)));
        PSkinNode* s = skin((prefix + "skin").c_str(), top, {j});
        // This box covers z from 50 to 51, while the joint's box, moved by -10, covers -10 to -9.
        // Which of the two the walk uses therefore decides whether the instance is drawn.
        s->setBounds(Point3(0.0f, 0.0f, 50.0f), Point3(1.0f, 1.0f, 51.0f));
        s->setUpdateBounds(update);
        // Only the global matrices are updated here. updateBoundsFromJoints is not called, so the
        // walk itself has to refresh the box when the flag is on.
        j->updateGlobalMatrix();
        s->updateGlobalMatrix();
        ASSERT_EQ(s->addRenderInstance(
                      instance((prefix + "drawn").c_str(), material((prefix + "m").c_str(), false))),
                  Ruviv::PE_RESULT_NO_ERROR);
        Ruviv::PVisibleTraversalRender traversal(camera, Ruviv::PVisibleTraversalRender::kAllPasses);
        traversal.traverse(top, nullptr);
        EXPECT_EQ(TestRenderInstance::log,
                  update ? std::vector<std::string>{prefix + "drawn"} : std::vector<std::string>{});
    }
}

TEST_F(PSkinNodeTest, IndexesAndSkeletonsAreChecked)
{
    auto* top = make<PNode>("top");
    PSkinNode* s =
        skin("skin", top, {joint("a", top, Matrix4::identity()), joint("b", top, Matrix4::identity())});
    // The index is checked even when the call would just clear a link: two joints allow indexes 0
    // and 1.
    EXPECT_EQ(s->setJoint(2, nullptr, getDefaultLinkHandler()), Ruviv::PE_RESULT_OUT_OF_RANGE);
    EXPECT_EQ(s->getJoint(2), nullptr);
    // Three matrices do not match two joints. The refused skeleton must not stay linked, which the
    // null check below confirms.
    EXPECT_EQ(s->setSkeleton(skeleton("three", 3), getDefaultLinkHandler()),
              Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(s->getSkeleton(), nullptr);
    PSkeleton* two = skeleton("two", 2);
    EXPECT_EQ(s->setSkeleton(two, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(s->getSkeleton(), two);
    // Null takes the skeleton off and is accepted although the node still has joints.
    EXPECT_EQ(s->setSkeleton(nullptr, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(s->getSkeleton(), nullptr);
}

TEST_F(PSkinNodeTest, SkinNodesStandAfterTheirSiblings)
{
    auto* top = make<PNode>("top");
    auto* a = make<PNode>("a");
    ASSERT_EQ(top->appendChild(a), Ruviv::PE_RESULT_NO_ERROR);
    auto* s = make<PSkinNode>("skin");
    // Put at the head of the children, the skin node moves behind them.
    ASSERT_EQ(top->addChild(s), Ruviv::PE_RESULT_NO_ERROR);
    // The children are now a and skin. Appending b puts it after the skin node, so appendChild
    // does not move skin nodes back to the end; addChild then puts the joint node at the head,
    // which gives joint, a, skin, b.
    ASSERT_EQ(top->appendChild(make<PNode>("b")), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(top->addChild(make<PJointNode>("joint")), Ruviv::PE_RESULT_NO_ERROR);
    std::vector<std::string> order;
    for (PNode* child = top->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        order.emplace_back(child->getName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"joint", "a", "skin", "b"}));
}

TEST_F(PSkinNodeTest, ACloneWhoseSkeletonDoesNotFitIsRefused)
{
    struct Case
    {
        const char* name;
        uint32_t joints;
        // Matrices of the skeleton when it is set (none: no skeleton), and after.
        int matrices;
        // Set on the skeleton after it has been linked. The skin node accepts the link while the
        // counts agree, and nothing reports the later change until the clone.
        uint32_t matricesAfter;
        Ruviv::PResult expected;
    };
    // In the second case two matrices match two joints when the skeleton is set, but it has three
    // by the time of the clone, which fails. Too few matrices fail in the same way, and so do
    // joints with no skeleton at all. With neither joints nor skeleton there is nothing to
    // disagree.
    const Case cases[] = {
        {"matching skeleton", 2, 2, 2, Ruviv::PE_RESULT_NO_ERROR},
        {"skeleton grown after it was set", 2, 2, 3, Ruviv::PE_RESULT_LINK_INVALIDATED},
        {"skeleton shrunk after it was set", 2, 2, 1, Ruviv::PE_RESULT_LINK_INVALIDATED},
        {"joints without skeleton", 2, -1, 0, Ruviv::PE_RESULT_LINK_INVALIDATED},
        {"neither joints nor skeleton", 0, -1, 0, Ruviv::PE_RESULT_NO_ERROR},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prefix = "c" + std::to_string(++round);
        auto* top = make<PNode>((prefix + "top").c_str());
        std::vector<PJointNode*> joints;
        for (uint32_t i = 0; i < c.joints; ++i) {
            joints.push_back(joint((prefix + "j" + std::to_string(i)).c_str(), top, Matrix4::identity()));
        }
        PSkinNode* s = skin((prefix + "skin").c_str(), top, joints);
        if (c.matrices >= 0) {
            PSkeleton* bones = skeleton((prefix + "bones").c_str(), static_cast<uint32_t>(c.matrices));
            ASSERT_EQ(s->setSkeleton(bones, getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
            ASSERT_EQ(bones->setMatrixCount(c.matricesAfter), Ruviv::PE_RESULT_NO_ERROR);
        }
        TestSupport::PrintCapture capture;
        Ruviv::PObject* copy = nullptr;
        // Cloning starts at the parent, so the joints are copied together with the skin node and
        // its links can lead to the copies.
        EXPECT_EQ(top->clone(nullptr, copy), c.expected);
        // A refused clone must hand back no object, not even a partly built one.
        EXPECT_EQ(copy != nullptr, c.expected == Ruviv::PE_RESULT_NO_ERROR);
        if (copy != nullptr) {
            // The skin node was appended after the joints, so it is the last child in the copy
            // too.
            auto* copiedSkin = Ruviv::linkCast<PSkinNode>(static_cast<PNode*>(copy)->getLastChild());
            ASSERT_NE(copiedSkin, nullptr);
            EXPECT_EQ(copiedSkin->getJointCount(), c.joints);
            for (uint32_t i = 0; i < c.joints; ++i) {
                // The joints were cloned with the subtree.
                ASSERT_NE(copiedSkin->getJoint(i), nullptr);
                EXPECT_EQ(copiedSkin->getJoint(i)->getParent(), copy);
            }
            // The skeleton stands outside the cloned subtree, so the copy links to the same one.
            // Where there is none, both sides are null.
            EXPECT_EQ(copiedSkin->getSkeleton(), s->getSkeleton());
        }
    }
}

TEST_F(PSkinNodeTest, SavesAndLoadsJointsSkeletonAndFlagInBothForms)
{
    auto* top = make<PNode>("top");
    PJointNode* a = joint("a", top, Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f)));
    PJointNode* b = joint("b", top, Matrix4::translation(Vector3(2.0f, 0.0f, 0.0f)));
    // The joints are linked in the opposite order to that of the scene, so a loader that took them
    // in tree order would fail the index checks below.
    PSkinNode* s = skin("skin", top, {b, a});
    ASSERT_EQ(s->setSkeleton(skeleton("bones", 2), getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    s->setUpdateBounds(false);
    ASSERT_EQ(s->addRenderInstance(instance("shape", material("m", false))), Ruviv::PE_RESULT_NO_ERROR);
    // Keeps the default flag and has no joints or skeleton, to show what loads when nothing was
    // set.
    PSkinNode* plain = skin("plain", top, {});

    const std::string text = DatabaseFileTest::textOf(DatabaseFileTest::save(database, false));
    // The default value is not written at all, yet the plain node must load with the flag on.
    EXPECT_EQ(text.find("updateBounds=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("updateBounds=\"0\""), std::string::npos) << text;
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        ASSERT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::save(database, binary)),
                  Ruviv::PE_RESULT_NO_ERROR);
        auto* loaded = Ruviv::linkCast<PSkinNode>(to->findObject("skin"));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->getJointCount(), 2u);
        // Looked up in the loaded database, so the links must lead to the loaded joints and not to
        // the ones that were saved.
        EXPECT_EQ(loaded->getJoint(0), to->findObject("b"));
        EXPECT_EQ(loaded->getJoint(1), to->findObject("a"));
        EXPECT_EQ(loaded->getSkeleton(), to->findObject("bones"));
        EXPECT_FALSE(loaded->getUpdateBounds());
        EXPECT_EQ(instanceNames(loaded), std::vector<std::string>{"shape"});
        auto* loadedPlain = Ruviv::linkCast<PSkinNode>(to->findObject("plain"));
        ASSERT_NE(loadedPlain, nullptr);
        EXPECT_TRUE(loadedPlain->getUpdateBounds());
        EXPECT_EQ(loadedPlain->getSkeleton(), nullptr);
    }
    (void)plain;
}

TEST_F(PSkinNodeTest, DamagedSkinElementsFailTheLoad)
{
    // An identity transform and an empty box, used by both the joint and the skin element, so that
    // a failure comes from the skin's own attributes or joints.
    const std::string body = "<TRANSFORM >\n1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 </TRANSFORM>\n"
                             "<BOUNDINGBOX >\n0 0 0 0 0 0 </BOUNDINGBOX>\n";
    // Inside this test the name hides the fixture's joint helper.
    const std::string joint = "<JOINTNODE id=\"j\" >\n" + body + "</JOINTNODE>\n";
    struct Case
    {
        const char* name;
        std::string attributes;
        std::string joints;
        Ruviv::PResult expected;
    };
    // The first case is whole and shows that the surrounding text loads, so the failures that
    // follow come from what each case changes. A count of 2 with a single SKINJOINT is corrupt,
    // since the elements have to supply as many joints as the attribute announces.
    const Case cases[] = {
        {"whole", "jointCount=\"1\" skeleton=\"\"", "<SKINJOINT joint=\"#j\" />\n",
         Ruviv::PE_RESULT_NO_ERROR},
        {"no joint count", "skeleton=\"\"", "", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"no skeleton", "jointCount=\"0\"", "", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"negative joint count", "jointCount=\"-2\" skeleton=\"\"", "", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"huge joint count", "jointCount=\"100000000\" skeleton=\"\"", "", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"a joint missing", "jointCount=\"2\" skeleton=\"\"", "<SKINJOINT joint=\"#j\" />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"a joint without link", "jointCount=\"1\" skeleton=\"\"", "<SKINJOINT />\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PrintCapture capture;
        Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
        PDatabase* to = loadText(joint + "<SKINNODE id=\"s\" " + c.attributes + " >\n" + body + c.joints +
                                     "</SKINNODE>\n",
                                 result);
        EXPECT_EQ(result, c.expected);
        auto* loaded = Ruviv::linkCast<PSkinNode>(to->findObject("s"));
        // After a failed load the skin node must not be found in the database.
        EXPECT_EQ(loaded != nullptr, c.expected == Ruviv::PE_RESULT_NO_ERROR);
        if (loaded != nullptr) {
            EXPECT_EQ(loaded->getJoint(0), to->findObject("j"));
        }
    }
}

} // namespace
