/*
 * Tests a node that keeps its place under its parent but not the parent's rotation and scale, as a
 * sky box carried by a camera needs. The alignment is first called directly, with parents that can
 * and can't be inverted, then reached through a render walk, and last the node is saved and loaded
 * to see that its type survives. Called directly, the alignment reads the parent's world matrix,
 * so the tests update that first.
 */
#include "framework/PSkyBoxNode.h"

#include "FrameworkTestSupport.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PDatabaseConveniences.h"
#include "render/PVisibleTraversalRender.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"
#include "scene/PTraversalContext.h"
#include "support/MakeObject.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ruviv;
using FrameworkTest::expectMatrixNear;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// Gives each test a database named "sky", in which make() creates its nodes.
class PSkyBoxNodeTest : public FrameworkTest::FrameworkFixture
{
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("sky", nullptr, id), PE_RESULT_NO_ERROR);
        database = PDatabaseRegistry::getDatabase(id);
    }

    template <typename T> T* make(const std::string& name)
    {
        return TestSupport::makeObject<T>(database, name);
    }

    PDatabase* database = nullptr;
};

// One parent transform and the offset of the sky box below it.
struct AlignCase
{
    const char* name;
    Matrix4 parent;
    Vector3 localTranslation;
};

// Whatever the parent's rotation and scale, the sky box's world matrix is the translation to where
// the parent puts its local position.
TEST_F(PSkyBoxNodeTest, CancelsTheParentsRotationAndScale)
{
    const AlignCase kCases[] = {
        {"quarter turn about y at (5, 0, 0)",
         Matrix4::translation(Vector3(5.0f, 0.0f, 0.0f)) * Matrix4::rotationY(1.5707964f), Vector3(0.0f)},
        {"scaled by 2", Matrix4::scale(Vector3(2.0f, 2.0f, 2.0f)), Vector3(0.0f)},
        {"turned, unevenly scaled, with a local offset",
         Matrix4::translation(Vector3(-1.0f, 2.0f, 3.0f)) * Matrix4::rotationX(0.8f) *
             Matrix4::rotationZ(-0.3f) * Matrix4::scale(Vector3(3.0f, 0.5f, 1.5f)),
         Vector3(0.0f, 1.0f, 2.0f)},
    };
    int n = 0;
    for (const AlignCase& c : kCases) {
        SCOPED_TRACE(c.name);
        auto* parent = make<PNode>("parent" + std::to_string(n));
        // Parent and sky box share a number, which goes up here, after its second use. All rows
        // put their nodes in the same database, so the numbers keep the names apart.
        auto* sky = make<Extra::PSkyBoxNode>("sky" + std::to_string(n++));
        parent->setLocalMatrix(c.parent);
        // A rotation stored in the sky box's own matrix is replaced too.
        sky->setLocalMatrix(Matrix4::translation(c.localTranslation) * Matrix4::rotationY(0.5f));
        ASSERT_EQ(parent->addChild(sky), PE_RESULT_NO_ERROR);
        parent->updateGlobalMatrix();
        // Needs the parent's current world matrix from the line above. The sky box's own world
        // matrix is checked next without a further update, so this call must refresh it too.
        sky->alignToParent();
        // As a Point3 the offset also takes the parent's translation, which a Vector3 would not.
        // In the second row the zero offset scaled by 2 stays zero, so the expected matrix is the
        // identity.
        const Vector3 expected(c.parent * Vectormath::Aos::Point3(c.localTranslation));
        expectMatrixNear(sky->getGlobalMatrix(), Matrix4::translation(expected), 1e-5f);
        // The stored offset must survive, so that aligning again starts from the same place and
        // the node doesn't drift.
        EXPECT_TRUE(sky->getLocalMatrix().getTranslation().equals(c.localTranslation));
    }
}

// In both cases there is no parent transform that could be cancelled, so the local matrix must
// stay as it was, rotation included.
TEST_F(PSkyBoxNodeTest, WithoutParentOrWithASingularParentNothingChanges)
{
    const Matrix4 local = Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f)) * Matrix4::rotationZ(0.4f);
    auto* lone = make<Extra::PSkyBoxNode>("lone");
    lone->setLocalMatrix(local);
    lone->alignToParent();
    // A tolerance of zero: the matrix has to be untouched, not merely close.
    expectMatrixNear(lone->getLocalMatrix(), local, 0.0f);

    auto* flat = make<PNode>("flat");
    // A y scale of 0 flattens space, so the matrix has no inverse.
    flat->setLocalMatrix(Matrix4::scale(Vector3(1.0f, 0.0f, 1.0f)));
    auto* sky = make<Extra::PSkyBoxNode>("underFlat");
    sky->setLocalMatrix(local);
    ASSERT_EQ(flat->addChild(sky), PE_RESULT_NO_ERROR);
    flat->updateGlobalMatrix();
    sky->alignToParent();
    expectMatrixNear(sky->getLocalMatrix(), local, 0.0f);
}

// A render walk aligns the node before its instances are queued, and its children follow it.
TEST_F(PSkyBoxNodeTest, ARenderWalkAlignsItAndItsChildren)
{
    auto* root = make<PRootNode>("root");
    auto* camera = make<PCameraNode>("camera");
    // Position, turn and scale are all set, so a part that isn't cancelled changes the results
    // below.
    camera->setLocalMatrix(Matrix4::translation(Vector3(5.0f, 1.0f, 0.0f)) * Matrix4::rotationY(1.0f) *
                           Matrix4::scale(Vector3(3.0f, 3.0f, 3.0f)));
    ASSERT_EQ(root->addChild(camera), PE_RESULT_NO_ERROR);
    auto* sky = make<Extra::PSkyBoxNode>("walkedSky");
    ASSERT_EQ(camera->addChild(sky), PE_RESULT_NO_ERROR);
    auto* child = make<PNode>("skyChild");
    child->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 0.0f, -1.0f)));
    ASSERT_EQ(sky->addChild(child), PE_RESULT_NO_ERROR);
    // The view matrices depend on the camera's world matrix, so that is updated first.
    camera->updateGlobalMatrix();
    camera->updateViewMatrices();

    PVisibleTraversalTransformAndRender traversal(camera, PVisibleTraversalRender::kAllPasses);
    // Nothing in this test calls alignToParent(); the walk has to do it on reaching the node.
    traversal.traverseIterative(root, &PTraversalContext::create);
    expectMatrixNear(sky->getGlobalMatrix(), Matrix4::translation(Vector3(5.0f, 1.0f, 0.0f)), 1e-5f);
    // The child is one unit along -z from the sky box. Had the camera's turn and scale come
    // through, it would be near (2.48, 1, -1.62) instead.
    expectMatrixNear(child->getGlobalMatrix(), Matrix4::translation(Vector3(5.0f, 1.0f, -1.0f)), 1e-5f);
}

// Saves a sky box, removes the database and loads the file again, once for each form.
TEST_F(PSkyBoxNodeTest, LoadsBackAsASkyBoxFromBothFileForms)
{
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        // A new folder for each pass, so the second form can't pick up the first one's file under
        // the same name.
        TestSupport::TempDir folder;
        const std::string directory = "file:" + folder.path().string();
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("skyfile.ruvv", directory.c_str(), id), PE_RESULT_NO_ERROR);
        PDatabase* saved = PDatabaseRegistry::getDatabase(id);
        PRootNode* root = nullptr;
        Extra::PSkyBoxNode* sky = nullptr;
        ASSERT_EQ(saved->createObject("root", root), PE_RESULT_NO_ERROR);
        ASSERT_EQ(saved->createObject("fileSky", sky), PE_RESULT_NO_ERROR);
        ASSERT_EQ(saved->addScene(root), PE_RESULT_NO_ERROR);
        ASSERT_EQ(root->addChild(sky), PE_RESULT_NO_ERROR);
        sky->setLocalMatrix(Matrix4::translation(Vector3(0.0f, 4.0f, 0.0f)));
        ASSERT_EQ(Extra::saveDatabaseToFile(id, binary), PE_RESULT_NO_ERROR);
        // Removed before loading, so the object found afterwards comes from the file and not from
        // memory.
        ASSERT_EQ(PDatabaseRegistry::removeDatabase(id), PE_RESULT_NO_ERROR);

        Extra::loadDatabaseFile(folder.file("skyfile.ruvv").c_str(), &id, false, true);
        ASSERT_NE(id, 0u);
        PObject* loaded = PDatabaseRegistry::getDatabase(id)->findObject("fileSky");
        ASSERT_NE(loaded, nullptr);
        // Compares the exact class, so a node that came back as a plain PNode would fail even with
        // the right matrix.
        EXPECT_EQ(loaded->getType(), &Extra::PSkyBoxNode::classDescriptor);
        EXPECT_TRUE(
            static_cast<PNode*>(loaded)->getLocalMatrix().getTranslation().equals(Vector3(0.0f, 4.0f, 0.0f)));
        // Clears the way for the next pass, which creates a database of the same name.
        ASSERT_EQ(PDatabaseRegistry::removeDatabase(id), PE_RESULT_NO_ERROR);
    }
}

} // namespace
