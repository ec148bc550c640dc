/*
 * Tests shaders and palette shaders on real engine databases. A test creates a database, puts a
 * Scene over it, asks the ContentManager singleton for a shader and reads the engine's groups,
 * instances and textures back. The palette tests register a recording manager, which hands its
 * pair to the shader, which in turn loads the textures into the database of the top scene.
 * Manager, scene stack and main render database are process-wide, so a test resets what it set
 * before it releases its databases.
 */
#include "PresentationGLEnvironment.h"

#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/PaletteShader.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"

#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A palette manager that tells each new listener the pair it holds, as the client world's does.
class RecordingPaletteManager : public IPaletteManager
{
public:
    void addListener(IPaletteListener* listener) override
    {
        // Recorded first and answered within the call, so a shader already holds its pair when
        // registration returns.
        added.push_back(listener);
        listener->onPaletteChanged(palette1, palette2, transition);
    }
    // Kept as a list of its own instead of erasing from added, so a test can compare the two for
    // members and order.
    void removeListener(IPaletteListener* listener) override { removed.push_back(listener); }

    std::string palette1 = "pal_a";
    std::string palette2 = "pal_b";
    float transition = 0.25f;
    std::vector<IPaletteListener*> added;
    std::vector<IPaletteListener*> removed;
};

// Uses EXPECT because the ASSERT macros need a function returning void. After a failure the test
// goes on with whatever id holds, which is 0 if the call left it alone.
uint32_t newDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(Ruviv::PDatabase::createDatabase(name, nullptr, id), Ruviv::PE_RESULT_NO_ERROR);
    return id;
}

size_t countTextures(uint32_t databaseId)
{
    Ruviv::PDatabase* database = lockDatabase(databaseId, kDatabaseShared);
    size_t count = 0;
    for (Ruviv::PDatabaseListableIterator<Ruviv::PTexture> it(database); it.isValid(); it.next()) {
        ++count;
    }
    unlockDatabase(databaseId);
    return count;
}

// Opens the log anew, so it counts what has reached the disk by then. The whole line must match: a
// prefix or, in binary mode, a trailing carriage return would make it differ.
size_t countLogLines(const std::string& line)
{
    std::ifstream in(Log::getInstance().getPath(), std::ios::binary);
    size_t count = 0;
    for (std::string read; std::getline(in, read);) {
        count += read == line ? 1 : 0;
    }
    return count;
}

TEST(Shader, InstancesOfOneShaderGetNamesOfTheirOwnAndBlendingSetsEveryPass)
{
    const uint32_t renderDatabase = newDatabase("shaderInstances");
    // The scene is not pushed on the stack, since the instances are expected in the main render
    // database set next and not in a top scene's.
    Scene scene(renderDatabase);
    setMainRenderDatabase(renderDatabase);
    Shader* shader = ContentManager::getInstance().getShader("sprite", "pal_vert", "pal_frag", false);
    ASSERT_NE(shader->getGroup(), nullptr);
    ASSERT_NE(shader->getFirstPass(), nullptr);
    Ruviv::PShaderInstance* first = shader->createShaderInstance();
    Ruviv::PShaderInstance* second = shader->createShaderInstance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Wrapping one name in std::string compares the characters; two bare pointers could differ
    // even for equal names.
    EXPECT_NE(std::string(first->getName()), second->getName());
    EXPECT_TRUE(startsWith(first->getName(), "sprite_shader"));
    EXPECT_TRUE(startsWith(second->getName(), "sprite_shader"));
    EXPECT_EQ(first->getDatabase()->getId(), renderDatabase);

    // A second shader of the same program pair under another name compiles a group of its own.
    Shader* other = ContentManager::getInstance().getShader("sprite2", "pal_vert", "pal_frag", false);
    EXPECT_NE(other->getGroup(), shader->getGroup());
    // Here the name comes last, while getShader takes it first. The same three strings have to
    // give back the group already compiled.
    EXPECT_EQ(ContentManager::getInstance().getShaderGroup("pal_vert", "pal_frag", "sprite"),
              shader->getGroup());

    shader->enableBlending();
    Ruviv::PShaderGroup* group = shader->getGroup();
    EXPECT_TRUE(group->getInstancesRequireSorting());
    EXPECT_EQ(group->getDefaultRenderSortPriority(), 0x80000000u);
    for (uint32_t pass = 0; pass < group->getPassCount(); ++pass) {
        const Ruviv::PPassState& state = group->getPass(pass)->getState();
        EXPECT_EQ(state.blendEnable, 1);
        EXPECT_EQ(state.blendSourceColor, 1u);
        EXPECT_EQ(state.blendDestColor, 7u);
    }
    // Id 0 stands for no main render database, and making an instance then yields null. Clearing
    // it first also keeps the global from naming a database that is released below.
    setMainRenderDatabase(0);
    EXPECT_EQ(shader->createShaderInstance(), nullptr);
    releaseDatabase(renderDatabase);
}

TEST(PaletteShader, FollowsThePaletteManagerAndLoadsOnlyChangedPalettes)
{
    // Two layers make it visible where a palette was loaded: the texture's database tells which
    // scene was on top at that moment.
    const uint32_t firstLayer = newDatabase("paletteLayerA");
    const uint32_t secondLayer = newDatabase("paletteLayerB");
    {
        Scene first(firstLayer);
        Scene second(secondLayer);
        SceneStack::getInstance().pushScene(&first);
        RecordingPaletteManager manager;

        // Made before the manager exists: it waits, and the manager takes it when registered.
        auto* shader = dynamic_cast<PaletteShader*>(
            ContentManager::getInstance().getPaletteShader("palettes", "pal_vert", "pal_frag", false));
        ASSERT_NE(shader, nullptr);
        Ruviv::PShaderGroup* group = shader->getGroup();
        ASSERT_NE(group, nullptr);
        const int32_t p1 = group->findParameter("palette1", 0);
        const int32_t p2 = group->findParameter("palette2", 0);
        const int32_t time = group->findParameter("transitionTime", 0);
        // The indices are signed because -1 means not found. They are checked before the casts
        // below, which would turn -1 into 4294967295.
        ASSERT_GE(p1, 0);
        ASSERT_GE(p2, 0);
        ASSERT_GE(time, 0);
        EXPECT_EQ(shader->getPalette1(), "");
        // The manager takes every palette shader the catalogue keeps, those of earlier users too.
        registerPaletteManager(&manager);
        ASSERT_EQ(std::count(manager.added.begin(), manager.added.end(), shader), 1);
        // Baseline for a later check: an absolute number would depend on which palette shaders
        // earlier tests left in the catalogue.
        const size_t added = manager.added.size();
        EXPECT_EQ(shader->getPalette1(), "pal_a");
        EXPECT_EQ(shader->getPalette2(), "pal_b");
        Ruviv::PTexture* a = group->getValue(static_cast<uint32_t>(p1))->texture;
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->getName(), "pal_a.png");
        EXPECT_EQ(a->getDatabase()->getId(), firstLayer);
        EXPECT_EQ(a->getMagFilter(), 0u);
        EXPECT_EQ(a->getWrapS(), 1u);
        EXPECT_FLOAT_EQ(group->getValue(static_cast<uint32_t>(time))->data[0], 0.25f);

        // The same names again: only the transition time changes, nothing is loaded into the new top.
        SceneStack::getInstance().pushScene(&second);
        // Called directly, as the manager keeps its own pair unchanged. With the second scene on
        // top a reload would put a texture into secondLayer, so a count of 0 shows there was none,
        // while the transition still moves from 0.25 to 0.75.
        shader->onPaletteChanged("pal_a", "pal_b", 0.75f);
        EXPECT_EQ(countTextures(secondLayer), 0u);
        EXPECT_EQ(group->getValue(static_cast<uint32_t>(p1))->texture, a);
        EXPECT_FLOAT_EQ(group->getValue(static_cast<uint32_t>(time))->data[0], 0.75f);

        // A pair of one name is loaded for each parameter and both hold the same texture.
        shader->onPaletteChanged("pal_c", "pal_c", 1.0f);
        Ruviv::PTexture* c1 = group->getValue(static_cast<uint32_t>(p1))->texture;
        ASSERT_NE(c1, nullptr);
        EXPECT_EQ(group->getValue(static_cast<uint32_t>(p2))->texture, c1);
        EXPECT_EQ(c1->getDatabase()->getId(), secondLayer);
        // Two parameters were set but one texture exists: the second request for pal_c is met by
        // the one already in the layer.
        EXPECT_EQ(countTextures(secondLayer), 1u);

        // Programs without the palette parameters: the pair is followed, no parameter is set.
        auto* plain = dynamic_cast<PaletteShader*>(
            ContentManager::getInstance().getPaletteShader("plainPalettes", "mesh_vert", "font_frag", false));
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(plain->getGroup(), nullptr);
        EXPECT_EQ(plain->getGroup()->findParameter("palette1", 0), -1);
        const uint32_t setValues = plain->getGroup()->getSetValueCount();
        // A manager is registered already, so a new palette shader is handed to it on creation and
        // not at the next registration.
        EXPECT_EQ(manager.added.size(), added + 1);
        EXPECT_EQ(manager.added.back(), plain);
        // The pair comes from the manager. The pal_c sent above went to the other shader alone and
        // left the manager's names as they were.
        EXPECT_EQ(plain->getPalette1(), "pal_a");
        EXPECT_EQ(plain->getGroup()->getSetValueCount(), setValues);

        // Registering null takes the listeners off, and the vector comparison also requires the
        // order in which they were added. This must happen before the block ends, because the
        // manager lives on its stack.
        registerPaletteManager(nullptr);
        EXPECT_EQ(manager.removed, manager.added);
        SceneStack::getInstance().popScene();
        SceneStack::getInstance().popScene();
    }
    releaseDatabase(firstLayer);
    releaseDatabase(secondLayer);
}

// A level or a peer may name a palette the game has no texture of: its materials would draw black, so
// the default palette stands in, and the log names the missing palette once for all the shaders told.
TEST(PaletteShader, TheDefaultPaletteStandsInForAMissingOne)
{
    // The catalogue's root holds the shipped default palette, as the game's does.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(PresentationTest::getCatalogueRootFolder()) /
                                        "content/textures" / (PALETTES_DEFAULT + ".png")));
    const uint32_t layer = newDatabase("paletteStandIn");
    {
        Scene scene(layer);
        SceneStack::getInstance().pushScene(&scene);
        RecordingPaletteManager manager;
        manager.palette1 = "no_such_palette";
        manager.palette2 = "pal_a";
        registerPaletteManager(&manager);
        // Two shaders are told of the same missing palette; with one, the single log line checked
        // below would not show that repeats are held back.
        for (const char* name : {"standInFirst", "standInSecond"}) {
            SCOPED_TRACE(name);
            auto* shader = dynamic_cast<PaletteShader*>(
                ContentManager::getInstance().getPaletteShader(name, "pal_vert", "pal_frag", false));
            ASSERT_NE(shader, nullptr);
            Ruviv::PShaderGroup* group = shader->getGroup();
            ASSERT_NE(group, nullptr);
            // The requested name is kept, so the stand-in is not tried again on every change.
            EXPECT_EQ(shader->getPalette1(), "no_such_palette");
            const Ruviv::PTexture* first =
                group->getValue(uint32_t(group->findParameter("palette1", 0)))->texture;
            const Ruviv::PTexture* second =
                group->getValue(uint32_t(group->findParameter("palette2", 0)))->texture;
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(std::string(first->getName()), PALETTES_DEFAULT + ".png");
            EXPECT_EQ(first->getMagFilter(), 0u);
            EXPECT_STREQ(second->getName(), "pal_a.png");
        }
        EXPECT_EQ(countLogLines("PALETTE SHADER: the palette \"no_such_palette\" cannot be loaded; " +
                                PALETTES_DEFAULT + " stands in for it"),
                  1u);
        registerPaletteManager(nullptr);
        SceneStack::getInstance().popScene();
    }
    releaseDatabase(layer);
}

} // namespace
