/*
 * Checks that placeholders keep their class, transform and sizes when they are saved, loaded and
 * cloned. The tests build objects in the fixture's database, and place gives each one values
 * derived from a single number. The round trip saves that database once in each form, loads the
 * bytes into a second database and looks the objects up there by name. The last test skips saving
 * and feeds hand-written XML to the loader, to show which parts of an element are required.
 */
#include "scene/PPlaceHolder.h"

#include "core/PDatabase.h"
#include "support/DatabaseFileTestSupport.h"
#include "support/PrintCapture.h"
#include "support/SceneTestClasses.h"
#include "support/XmlFileEnvelope.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace EngineTest;
using Ruviv::PDatabase;
using Ruviv::PPlaceHolder;
using Ruviv::PPlaceHolderCube;
using Ruviv::PPlaceHolderPoint;
using Ruviv::PPlaceHolderSphere;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

using PPlaceHolderTest = SceneFixture;

// Puts x in both the translation and sizeX, so one number tells the objects of a test apart. The
// other values are the same for each object, and the tests repeat them as literals, so a change
// here must be made there too.
void place(PPlaceHolder* p, float x)
{
    p->setTransform(Matrix4::translation(Vector3(x, 2.0f, 3.0f)));
    p->setSizeX(x);
    p->setSizeY(0.5f);
    p->setSizeZ(0.25f);
}

TEST_F(PPlaceHolderTest, EveryKindSavesAndLoadsInBothForms)
{
    place(make<PPlaceHolder>("plain"), 1.0f);
    place(make<PPlaceHolderPoint>("point"), 2.0f);
    place(make<PPlaceHolderCube>("cube"), 3.0f);
    place(make<PPlaceHolderSphere>("sphere"), 4.0f);
    // The x values repeat those passed to place above; as all four differ, two objects that
    // swapped their data would show up.
    const struct
    {
        const char* name;
        const Ruviv::PClassDescriptor* type;
        float x;
    } expected[] = {{"plain", &PPlaceHolder::classDescriptor, 1.0f},
                    {"point", &PPlaceHolderPoint::classDescriptor, 2.0f},
                    {"cube", &PPlaceHolderCube::classDescriptor, 3.0f},
                    {"sphere", &PPlaceHolderSphere::classDescriptor, 4.0f}};
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        // Each form loads into its own database, so findObject cannot answer with a source object
        // or with one left by the other round.
        PDatabase* to = makeDatabase(binary ? "binary" : "xml");
        ASSERT_EQ(DatabaseFileTest::load(to, DatabaseFileTest::save(database, binary)),
                  Ruviv::PE_RESULT_NO_ERROR);
        for (const auto& e : expected) {
            SCOPED_TRACE(e.name);
            Ruviv::PObject* object = to->findObject(e.name);
            ASSERT_NE(object, nullptr);
            // Compares descriptor addresses, so the exact class counts: a cube that came back as a
            // plain placeholder would fail here.
            EXPECT_EQ(object->getType(), e.type);
            auto* p = static_cast<PPlaceHolder*>(object);
            EXPECT_TRUE(p->getTransform().getTranslation().equals(Vector3(e.x, 2.0f, 3.0f)));
            EXPECT_EQ(p->getSizeX(), e.x);
            EXPECT_EQ(p->getSizeY(), 0.5f);
            EXPECT_EQ(p->getSizeZ(), 0.25f);
        }
    }
}

TEST_F(PPlaceHolderTest, ACloneKeepsTransformSizesAndOneUserDataEntry)
{
    auto* point = make<PPlaceHolderPoint>("point");
    place(point, 7.0f);
    ASSERT_EQ(point->addUserData(make<PPlaceHolder>("note")), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PObject* object = nullptr;
    ASSERT_EQ(point->clone(nullptr, object), Ruviv::PE_RESULT_NO_ERROR);
    // Must be an assertion that ends the test, because the static_cast below relies on the type.
    ASSERT_EQ(object->getType(), &PPlaceHolderPoint::classDescriptor);
    auto* copy = static_cast<PPlaceHolderPoint*>(object);
    EXPECT_TRUE(copy->getTransform().getTranslation().equals(Vector3(7.0f, 2.0f, 3.0f)));
    EXPECT_EQ(copy->getSizeX(), 7.0f);
    EXPECT_EQ(copy->getSizeZ(), 0.25f);
    ASSERT_NE(copy->getFirstUserData(), nullptr);
    // No second entry may follow the first: a clone that added the note twice would fail here.
    EXPECT_EQ(copy->getNextUserData(copy->getFirstUserData()), nullptr);
}

TEST_F(PPlaceHolderTest, MissingSizesOrTransformFailTheLoad)
{
    const std::string transform =
        "<PLACEHOLDERTRANSFORM >1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 </PLACEHOLDERTRANSFORM>\n";
    struct Case
    {
        const char* name;
        std::string element;
        Ruviv::PResult expected;
    };
    // The first case is the control: the other two differ from it by one missing part each, so
    // their failure comes from that part.
    const Case cases[] = {
        {"whole",
         "<PLACEHOLDERCUBE id=\"p\" sizeX=\"1\" sizeY=\"2\" sizeZ=\"3\" >\n" + transform +
             "</PLACEHOLDERCUBE>\n",
         Ruviv::PE_RESULT_NO_ERROR},
        {"no sizeY",
         "<PLACEHOLDERCUBE id=\"p\" sizeX=\"1\" sizeZ=\"3\" >\n" + transform + "</PLACEHOLDERCUBE>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
        {"no transform",
         "<PLACEHOLDERCUBE id=\"p\" sizeX=\"1\" sizeY=\"2\" sizeZ=\"3\" >\n</PLACEHOLDERCUBE>\n",
         Ruviv::PE_RESULT_CORRUPT_DATA},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::PrintCapture capture;
        // The cases reuse the ids "p" and "after", so each loads into a new database: text1,
        // text2, text3.
        PDatabase* to = makeDatabase(("text" + std::to_string(++round)).c_str());
        // An object after the placeholder shows the load ends where the next element starts.
        const Ruviv::PResult result = DatabaseFileTest::load(
            to, DatabaseFileTest::bytesOf(TestSupport::xmlDatabaseFile(
                    c.element + "<PLACEHOLDERPOINT id=\"after\" sizeX=\"0\" sizeY=\"0\" sizeZ=\"0\" >\n" +
                    transform + "</PLACEHOLDERPOINT>\n")));
        EXPECT_EQ(result, c.expected);
        // Contents are checked just for the load that should succeed; the test says nothing about
        // what a failed load leaves behind.
        if (c.expected == Ruviv::PE_RESULT_NO_ERROR) {
            auto* p = Ruviv::linkCast<PPlaceHolderCube>(to->findObject("p"));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->getSizeZ(), 3.0f);
            EXPECT_NE(to->findObject("after"), nullptr);
        }
    }
}

} // namespace
