/*
 * Checks the inverse bind matrices of skeletons and the place of joints among their siblings. The
 * matrix tests resize a skeleton, write through its setter and read back through a getter that
 * answers null past the count. Saving, loading and cloning must then reproduce the same matrices,
 * and damaged XML must be refused. The last test leaves skeletons aside and builds small node
 * trees, comparing the order of the children with the order in which they were added.
 */
#include "scene/PSkeleton.h"

#include "core/PDatabase.h"
#include "scene/PBundleNode.h"
#include "scene/PJointNode.h"
#include "support/DatabaseFileTestSupport.h"
#include "support/PrintCapture.h"
#include "support/SceneTestClasses.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::PBundleNode;
using Ruviv::PDatabase;
using Ruviv::PJointNode;
using Ruviv::PNode;
using Ruviv::PSkeleton;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

// make is redeclared public because the build functions in the last test call it on a
// PSkeletonTest reference. Code inside a TEST_F body belongs to a class derived from this one, and
// protected access would not let it reach the member through a reference to the base.
class PSkeletonTest : public SceneFixture
{
public:
    using SceneFixture::make;

protected:
    // Wraps the elements in a database file and loads that into a new database. The outcome goes
    // into result, and the database is returned even when the load failed, so that the caller can
    // check what it holds.
    PDatabase* loadText(const std::string& elements, Ruviv::PResult& result)
    {
        PDatabase* to = makeDatabase(("text" + std::to_string(++copies)).c_str());
        result =
            DatabaseFileTest::load(to, DatabaseFileTest::bytesOf(TestSupport::xmlDatabaseFile(elements)));
        return to;
    }

    // Numbers the databases of loadText within one test: text1, text2 and so on.
    int copies = 0;
};

// Compares column by column. A null pointer counts as different, so a matrix missing from the
// skeleton makes an expectation fail instead of crashing the test.
bool same(const Matrix4* a, const Matrix4& b)
{
    if (a == nullptr) {
        return false;
    }
    for (int c = 0; c < 4; ++c) {
        if (!a->getCol(c).equals(b.getCol(c))) {
            return false;
        }
    }
    return true;
}

bool isIdentity(const Matrix4* m)
{
    return same(m, Matrix4::identity());
}

// Index 2 is the telling one: it is set to a translation, dropped by shrinking to 1, and must be
// identity after growing back to 3. Growth therefore has to fill each slot it brings back, not
// just those in new storage, while index 0 stays in use throughout and keeps its translation.
TEST_F(PSkeletonTest, GrowingFillsNewMatricesWithIdentityAndKeepsTheOldOnes)
{
    auto* skeleton = make<PSkeleton>("skeleton");
    ASSERT_EQ(skeleton->setMatrixCount(3), Ruviv::PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(isIdentity(skeleton->getInverseBindMatrix(i))) << i;
    }
    const Matrix4 moved = Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(skeleton->setInverseBindMatrix(0, moved), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(skeleton->setInverseBindMatrix(2, moved), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(skeleton->setMatrixCount(1), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(skeleton->getInverseBindMatrix(1), nullptr);
    ASSERT_EQ(skeleton->setMatrixCount(3), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(same(skeleton->getInverseBindMatrix(0), moved));
    EXPECT_TRUE(isIdentity(skeleton->getInverseBindMatrix(1)));
    EXPECT_TRUE(isIdentity(skeleton->getInverseBindMatrix(2)));
    // Growing past the storage keeps the matrices in use.
    ASSERT_EQ(skeleton->setMatrixCount(40), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_TRUE(same(skeleton->getInverseBindMatrix(0), moved));
    EXPECT_TRUE(isIdentity(skeleton->getInverseBindMatrix(39)));
}

// With a count of 2 the valid indices are 0 and 1. Writing at 2 must report the error and leave
// the matrix at 1 untouched, and reading at 2 answers null.
TEST_F(PSkeletonTest, AnIndexAtTheCountIsOutOfRange)
{
    auto* skeleton = make<PSkeleton>("skeleton");
    ASSERT_EQ(skeleton->setMatrixCount(2), Ruviv::PE_RESULT_NO_ERROR);
    const Matrix4 moved = Matrix4::translation(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(skeleton->setInverseBindMatrix(2, moved), Ruviv::PE_RESULT_OUT_OF_RANGE);
    EXPECT_TRUE(isIdentity(skeleton->getInverseBindMatrix(1)));
    EXPECT_EQ(skeleton->getInverseBindMatrix(2), nullptr);
}

TEST_F(PSkeletonTest, SavesLoadsAndClonesItsMatricesInBothForms)
{
    auto* skeleton = make<PSkeleton>("skeleton");
    ASSERT_EQ(skeleton->setMatrixCount(2), Ruviv::PE_RESULT_NO_ERROR);
    const Matrix4 first = Matrix4::translation(Vector3(1.0f, 2.0f, 3.0f));
    // The two matrices differ, so loading them in the wrong order would be noticed. The sine and
    // cosine of 0.5 are not short decimals, which makes the XML form carry more digits than the
    // whole numbers of the first matrix.
    const Matrix4 second = Matrix4::rotationZ(0.5f);
    ASSERT_EQ(skeleton->setInverseBindMatrix(0, first), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(skeleton->setInverseBindMatrix(1, second), Ruviv::PE_RESULT_NO_ERROR);
    // A skeleton whose count was never set must come back with a count of 0, not fail the load.
    make<PSkeleton>("empty");
    auto* bundle = make<PBundleNode>("bundle");
    ASSERT_EQ(bundle->addChild(make<PJointNode>("joint")), Ruviv::PE_RESULT_NO_ERROR);

    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        ASSERT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::save(database, binary)),
                  Ruviv::PE_RESULT_NO_ERROR);
        auto* loaded = Ruviv::linkCast<PSkeleton>(to->findObject("skeleton"));
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->getMatrixCount(), 2u);
        EXPECT_TRUE(same(loaded->getInverseBindMatrix(0), first));
        EXPECT_TRUE(same(loaded->getInverseBindMatrix(1), second));
        auto* empty = Ruviv::linkCast<PSkeleton>(to->findObject("empty"));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getMatrixCount(), 0u);
        auto* loadedBundle = Ruviv::linkCast<PBundleNode>(to->findObject("bundle"));
        ASSERT_NE(loadedBundle, nullptr);
        // The joint must return as a child of the bundle and still be a joint.
        EXPECT_NE(Ruviv::linkCast<PJointNode>(loadedBundle->getFirstChild()), nullptr);
    }

    // Cloning comes after both saves, so the copy cannot be in the saved files.
    Ruviv::PObject* object = nullptr;
    ASSERT_EQ(skeleton->clone(nullptr, object), Ruviv::PE_RESULT_NO_ERROR);
    auto* copy = Ruviv::linkCast<PSkeleton>(object);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getMatrixCount(), 2u);
    EXPECT_TRUE(same(copy->getInverseBindMatrix(1), second));
}

TEST_F(PSkeletonTest, DamagedElementsFailTheLoad)
{
    const std::string matrix = "<INVERSEBINDMATRIX >1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 </INVERSEBINDMATRIX>\n";
    struct Case
    {
        const char* name;
        std::string elements;
        Ruviv::PResult expected;
    };
    // The first case is well formed and shows that the envelope and the matrix text load as they
    // stand. The huge count still fits a signed 32-bit integer, but at 64 bytes a matrix it would
    // need 128 GB, so it must be refused as corrupt data. A count of 2 with one matrix shows that
    // the count and the elements have to agree.
    const Case cases[] = {
        {"one matrix", "<SKELETON id=\"s\" matrixCount=\"1\" >\n" + matrix + "</SKELETON>\n",
         Ruviv::PE_RESULT_NO_ERROR},
        {"no count", "<SKELETON id=\"s\" >\n" + matrix + "</SKELETON>\n", Ruviv::PE_RESULT_CORRUPT_DATA},
        {"negative count", "<SKELETON id=\"s\" matrixCount=\"-1\" >\n</SKELETON>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"huge count", "<SKELETON id=\"s\" matrixCount=\"2000000000\" >\n</SKELETON>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"a matrix missing", "<SKELETON id=\"s\" matrixCount=\"2\" >\n" + matrix + "</SKELETON>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"short matrix",
         "<SKELETON id=\"s\" matrixCount=\"1\" >\n<INVERSEBINDMATRIX >1 0 0 "
         "</INVERSEBINDMATRIX>\n</SKELETON>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PrintCapture capture;
        Ruviv::PResult result = Ruviv::PE_RESULT_NO_ERROR;
        PDatabase* to = loadText(c.elements, result);
        EXPECT_EQ(result, c.expected);
        // The skeleton must be found exactly when the load succeeds: a damaged one may not stay
        // behind in the database under its id.
        EXPECT_EQ(to->findObject("s") != nullptr, c.expected == Ruviv::PE_RESULT_NO_ERROR);
    }
}

// Joints move to the front of their parent's children whatever way they are added; other children
// keep their places.
TEST_F(PSkeletonTest, JointsStandBeforeTheirSiblings)
{
    struct Case
    {
        const char* name;
        // Builds the children of parent and answers the expected order.
        std::vector<std::string> expected;
        // A plain function pointer, so the lambdas below can capture nothing; the fixture and the
        // parent reach them as arguments.
        void (*build)(PSkeletonTest& test, PNode* parent);
    };
    // In the case with two joints the list grows as a, then first a, then second first a: each new
    // joint goes before the joints already there. The insertion case asks for the place after a
    // and still gets the front. A bundle is not moved, so it remains behind a.
    const Case cases[] = {
        {"appended third",
         {"joint", "a", "b"},
         [](PSkeletonTest& t, PNode* p) {
             ASSERT_EQ(p->appendChild(t.make<PNode>("a")), Ruviv::PE_RESULT_NO_ERROR);
             ASSERT_EQ(p->appendChild(t.make<PNode>("b")), Ruviv::PE_RESULT_NO_ERROR);
             ASSERT_EQ(p->appendChild(t.make<PJointNode>("joint")), Ruviv::PE_RESULT_NO_ERROR);
         }},
        {"inserted after the first",
         {"joint", "a", "b"},
         [](PSkeletonTest& t, PNode* p) {
             PNode* a = t.make<PNode>("a");
             ASSERT_EQ(p->appendChild(a), Ruviv::PE_RESULT_NO_ERROR);
             ASSERT_EQ(p->appendChild(t.make<PNode>("b")), Ruviv::PE_RESULT_NO_ERROR);
             ASSERT_EQ(p->insertChildAfter(a, t.make<PJointNode>("joint")), Ruviv::PE_RESULT_NO_ERROR);
         }},
        {"two joints, the later one first",
         {"second", "first", "a"},
         [](PSkeletonTest& t, PNode* p) {
             ASSERT_EQ(p->appendChild(t.make<PNode>("a")), Ruviv::PE_RESULT_NO_ERROR);
             ASSERT_EQ(p->appendChild(t.make<PJointNode>("first")), Ruviv::PE_RESULT_NO_ERROR);
             ASSERT_EQ(p->appendChild(t.make<PJointNode>("second")), Ruviv::PE_RESULT_NO_ERROR);
         }},
        {"bundles stay where they are put",
         {"a", "bundle"},
         [](PSkeletonTest& t, PNode* p) {
             ASSERT_EQ(p->appendChild(t.make<PNode>("a")), Ruviv::PE_RESULT_NO_ERROR);
             ASSERT_EQ(p->appendChild(t.make<PBundleNode>("bundle")), Ruviv::PE_RESULT_NO_ERROR);
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDatabase* in = makeDatabase(("order" + std::to_string(++round)).c_str());
        // make creates its objects in the fixture's database, so the member is switched for the
        // time of building. That lets each case use names such as "a" and "joint" again in a
        // database of its own.
        PDatabase* saved = database;
        database = in;
        PNode* parent = make<PNode>("parent");
        // A failed assertion inside build returns from the lambda alone, so the database is still
        // switched back and the order is still compared.
        c.build(*this, parent);
        database = saved;
        EXPECT_EQ(childNames(parent), c.expected);
    }
}

} // namespace
