#include "DatabaseFileTestSupport.h"

#include "core/PDatabaseClone.h"
#include "core/PDatabaseRegistry.h"
#include "core/PNode.h"
#include "core/PRootNode.h"
#include "core/PRuviv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DatabaseFileTest;
using Ruviv::PDatabase;
using Ruviv::PNode;
using Ruviv::PObject;
using Ruviv::PRootNode;

class SceneFile : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
        source = makeDatabase("scenes");
        PRootNode* root = nullptr;
        ASSERT_EQ(source->createObject("scene", root), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(source->addScene(root), Ruviv::PE_RESULT_NO_ERROR);
        PNode* loose = nullptr;
        ASSERT_EQ(source->createObject("loose", loose), Ruviv::PE_RESULT_NO_ERROR);
    }
    void TearDown() override { Ruviv::terminate(); }

    static PDatabase* makeDatabase(const char* name)
    {
        uint32_t id = 0;
        EXPECT_EQ(PDatabase::createDatabase(name, "memory:", id), Ruviv::PE_RESULT_NO_ERROR);
        return Ruviv::PDatabaseRegistry::getDatabase(id);
    }

    PDatabase* source = nullptr;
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

TEST_F(SceneFile, LoadedRootNodesBecomeScenesAndNodesShareOneLibrary)
{
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const std::vector<uint8_t> file = save(source, binary);
        PDatabase* target = makeDatabase(binary ? "loadedB" : "loadedX");
        ASSERT_EQ(load(target, file), Ruviv::PE_RESULT_NO_ERROR);
        EXPECT_EQ(sceneNames(target), "scene ");
        EXPECT_NE(target->findObject("loose"), nullptr);
    }
    const std::string text = textOf(save(source, false));
    EXPECT_NE(text.find("<LIBRARY type=\"NODE\" >"), std::string::npos);
    EXPECT_EQ(text.find("<LIBRARY type=\"NODE\" >"), text.rfind("<LIBRARY type=\"NODE\" >"));
    EXPECT_EQ(text.find("type=\"ROOTNODE\""), std::string::npos);
}

TEST_F(SceneFile, CloneDatabaseCopiesScenesButNoLooseNodes)
{
    Ruviv::PResult result = Ruviv::PE_RESULT_UNKNOWN_ERROR;
    const uint32_t plain = source->cloneDatabase(nullptr, "plain", "memory:", &result);
    ASSERT_NE(plain, 0u);
    PDatabase* plainCopy = Ruviv::PDatabaseRegistry::getDatabase(plain);
    EXPECT_NE(plainCopy->findObject("scene"), nullptr);
    EXPECT_EQ(plainCopy->findObject("loose"), nullptr);
    EXPECT_EQ(sceneNames(plainCopy), "scene ");

    Ruviv::PSceneCloner cloner(source, nullptr);
    const uint32_t cloned = source->cloneDatabase(&cloner, "cloned", "memory:", &result);
    ASSERT_NE(cloned, 0u);
    PDatabase* clonedCopy = Ruviv::PDatabaseRegistry::getDatabase(cloned);
    EXPECT_EQ(cloner.getTargetDatabase(), clonedCopy);
    EXPECT_EQ(cloner.resolveLinks(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(cloner.findClone(source->findObject("scene")), clonedCopy->findObject("scene"));
    EXPECT_EQ(sceneNames(clonedCopy), "scene ");
    EXPECT_TRUE(clonedCopy->isLoaded());
}

} // namespace
