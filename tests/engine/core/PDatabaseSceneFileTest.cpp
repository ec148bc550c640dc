#include "DatabaseFileTestSupport.h"

#include "core/PDatabaseClone.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PRuviv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DatabaseFileTest;
using Ruviv::PDatabase;
using Ruviv::PObject;

// Stand-ins for the scene graph's classes under their element names: "NODE" below PObject and
// "ROOTNODE" below it, which is what loads and clones look for.
class StandInNode : public PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using PObject::PObject;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

class StandInRoot : public StandInNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using StandInNode::StandInNode;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

Ruviv::PClassDescriptor StandInNode::classDescriptor("NODE", &Ruviv::createInstance<StandInNode>,
                                                     &PObject::classDescriptor, nullptr, 0);
Ruviv::PClassDescriptor StandInRoot::classDescriptor("ROOTNODE", &Ruviv::createInstance<StandInRoot>,
                                                     &StandInNode::classDescriptor, nullptr, 0);

class SceneFile : public testing::Test
{
protected:
    void SetUp() override
    {
        Ruviv::setApplicationClassRegistration([] {
            StandInNode::classDescriptor.setObjectSize(sizeof(StandInNode));
            StandInRoot::classDescriptor.setObjectSize(sizeof(StandInRoot));
        });
        ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
        uint32_t id = 0;
        ASSERT_EQ(PDatabase::createDatabase("scenes", "memory:", id), Ruviv::PE_RESULT_NO_ERROR);
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
    }
    void TearDown() override
    {
        Ruviv::terminate();
        Ruviv::setApplicationClassRegistration(nullptr);
    }

    PDatabase* database = nullptr;
};

// The scenes of a database in list order, by name.
std::string sceneNames(PDatabase* in)
{
    std::string names;
    for (Ruviv::PPointerList::Iterator it(in->getScenes()); it.isValid(); it.next()) {
        names += static_cast<PObject*>(it.get())->getName() + std::string(" ");
    }
    return names;
}

const char kFile[] =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n"
    "<RUVVFILE version=\"2.7.0.0\" >\n<RUVVDATABASE >\n<LIBRARY type=\"NODE\" >\n"
    "<ROOTNODE id=\"scene\"  />\n<NODE id=\"loose\"  />\n</LIBRARY>\n</RUVVDATABASE>\n</RUVVFILE>\n";

TEST_F(SceneFile, LoadedRootNodesBecomeScenes)
{
    ASSERT_EQ(load(database, bytesOf(kFile)), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(sceneNames(database), "scene ");
    // Both nodes share the library of the class below PObject.
    const std::string text = textOf(save(database, false));
    EXPECT_EQ(text.find("<LIBRARY type=\"NODE\" >"), text.rfind("<LIBRARY type=\"NODE\" >"));
    EXPECT_EQ(text.find("type=\"ROOTNODE\""), std::string::npos);
}

TEST_F(SceneFile, CloneDatabaseCopiesScenesButNoLooseNodes)
{
    ASSERT_EQ(load(database, bytesOf(kFile)), Ruviv::PE_RESULT_NO_ERROR);
    Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    const uint32_t plain = database->cloneDatabase(nullptr, "plain", "memory:", &result);
    ASSERT_NE(plain, 0u);
    PDatabase* plainCopy = Ruviv::PDatabaseRegistry::getDatabase(plain);
    EXPECT_NE(plainCopy->findObject("scene"), nullptr);
    EXPECT_EQ(plainCopy->findObject("loose"), nullptr);
    EXPECT_EQ(sceneNames(plainCopy), "scene ");

    Ruviv::PSceneCloner cloner(database, nullptr);
    const uint32_t cloned = database->cloneDatabase(&cloner, "cloned", "memory:", &result);
    ASSERT_NE(cloned, 0u);
    PDatabase* clonedCopy = Ruviv::PDatabaseRegistry::getDatabase(cloned);
    EXPECT_EQ(cloner.getTargetDatabase(), clonedCopy);
    EXPECT_EQ(cloner.resolveLinks(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(cloner.findClone(database->findObject("scene")), clonedCopy->findObject("scene"));
    EXPECT_EQ(sceneNames(clonedCopy), "scene ");
    EXPECT_TRUE(clonedCopy->isLoaded());
}

} // namespace
