/*
 * Tests text sprites and font textures with live engine objects. writeFont puts a font description
 * on disk and the matching textures into a database; the tests then inspect the nodes, shader
 * instances and parameters that come of them. One test drives a single sprite through text,
 * transform, parent and colour changes, the other follows a font past the end of the scene it was
 * made in. The main render database must be set before a font is made, since its texture is taken
 * from there.
 */
#include "PresentationGLEnvironment.h"

#include "Presentation/MainRenderDatabase.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/SpriteFont.h"
#include "Presentation/SpriteFontShader.h"
#include "Presentation/TextSprite.h"

#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "render/PRenderNode.h"
#include "render/PShaderInstance.h"
#include "render/PShaderGroup.h"
#include "render/PTexture.h"
#include "scene/PRootNode.h"
#include "support/MakeObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>

namespace {

using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Lowest byte first. The value is made unsigned before the shift, so a negative one has a defined
// bit pattern too.
void putInt(std::ofstream& out, int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.put(static_cast<char>(static_cast<uint32_t>(value) >> shift));
    }
}

// "textfont": glyphs A (10 x 20), B (12 x 20) and * (8 x 20) over a 32 x 32 texture made in the layer,
// and a 384 x 128 icon texture.
void writeFont(uint32_t layer)
{
    const std::filesystem::path fonts = std::filesystem::path(PresentationTest::getCatalogueRootFolder()) / "content/fonts";
    std::filesystem::create_directories(fonts);
    std::ofstream out(fonts / "textfont.dat", std::ios::binary);
    putInt(out, 3);
    // The glyphs lie side by side, each starting where the one before ends: 0 + 10 = 10, 10 + 12 =
    // 22, and 22 + 8 = 30 still fits the 32 texels.
    for (const auto& [code, x, width] : {std::tuple<int, int, int>{'A', 0, 10}, {'B', 10, 12}, {'*', 22, 8}}) {
        out.put(static_cast<char>(code));
        out.put(0);
        putInt(out, x);
        putInt(out, 0);
        putInt(out, width);
        putInt(out, 20);
    }
    out.close();
    Ruviv::PDatabase* database = lockDatabase(layer, kDatabaseExclusive);
    for (const auto& [name, width, height] :
         {std::tuple<const char*, uint32_t, uint32_t>{"textfont.png", 32, 32}, {"pad_controller_icons.png", 384, 128}}) {
        auto* texture = TestSupport::makeObject<Ruviv::PTexture>(database, name);
        texture->setAutomipmap(false);
        EXPECT_EQ(texture->initialise2D(width, height, Ruviv::kTexelFormatU8x4, 0), Ruviv::PE_RESULT_NO_ERROR);
        // Four bytes a texel, all 255, make both textures opaque white.
        std::memset(texture->getImageData(0), 255, width * height * 4);
    }
    unlockDatabase(layer);
}

// Render nodes and shader instances of the layer.
size_t countObjects(uint32_t layer)
{
    Ruviv::PDatabase* database = lockDatabase(layer, kDatabaseShared);
    size_t count = 0;
    for (Ruviv::PDatabaseListableIterator<Ruviv::PRenderNode> it(database); it.isValid(); it.next()) {
        ++count;
    }
    for (Ruviv::PDatabaseListableIterator<Ruviv::PShaderInstance> it(database); it.isValid(); it.next()) {
        ++count;
    }
    unlockDatabase(layer);
    return count;
}

// The parameter's index comes from the group and its value from the instance, so this reads the
// colour of one part of the sprite. The group must have a tint parameter.
Vector4 tintOf(const SpriteFontShader* shader)
{
    Ruviv::PShaderInstance* instance = shader->getInstance();
    const int32_t index = instance->getShaderGroup()->findParameter("tint", 0);
    const float* data = instance->getValue(static_cast<uint32_t>(index))->data;
    return Vector4(data[0], data[1], data[2], data[3]);
}

TEST(TextSprite, KeepsTransformColourAndParentAcrossNewTextsAndRebuildsOnlyOnChange)
{
    uint32_t layer = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("textLayer", nullptr, layer), Ruviv::PE_RESULT_NO_ERROR);
    {
        Scene scene(layer);
        SceneStack::getInstance().pushScene(&scene);
        setMainRenderDatabase(layer);
        writeFont(layer);

        TextSprite text("textfont", L"AB", 2.0f, 0, 0);
        ASSERT_EQ(text.getNodes().size(), 1u) << "one node per texture";
        EXPECT_EQ(text.getNodes()[0]->renderNode->getParent(), scene.getRootNode());
        // A is 10 wide, the spacing 2 and B 12, which makes 24; the scale is still 1.
        EXPECT_EQ(text.getScaledSize(), Vector2(24, 20));

        // The same text builds nothing: no engine object is made or destroyed.
        const SceneGeometryNode* before = text.getNodes()[0];
        // A rebuild that destroys as much as it makes would leave this count alone, so the node's
        // address is compared as well.
        const size_t objects = countObjects(layer);
        EXPECT_GE(objects, 2u) << "the node and its material";
        text.setText(std::wstring(L"AB"));
        text.setText(std::string("AB"));
        EXPECT_EQ(text.getNodes()[0], before);
        EXPECT_EQ(countObjects(layer), objects);

        text.setHeight(0.05f);
        // The text is 20 high unscaled, and 0.05 / 20 = 0.0025.
        EXPECT_FLOAT_EQ(text.getScale(), 0.0025f);
        EXPECT_FLOAT_EQ(text.getScaledSize().y, 0.05f);
        text.setPosition(3, 4);
        text.setDepth(1);
        const Vector3 translation = text.getNodes()[0]->renderNode->getLocalMatrix().getTranslation();
        EXPECT_FLOAT_EQ(translation.getX(), 3.0f);
        // The sprite's y is negated on its way into the node's matrix, so 4 becomes -4, while the
        // depth goes to z unchanged.
        EXPECT_FLOAT_EQ(translation.getY(), -4.0f);
        EXPECT_FLOAT_EQ(translation.getZ(), 1.0f);

        // A new text under the attached parent, red, with an icon that keeps its own colours.
        Ruviv::PDatabase* database = lockDatabase(layer, kDatabaseExclusive);
        auto* holder = TestSupport::makeObject<Ruviv::PNode>(database, "holder");
        (void)scene.getRootNode()->addChild(holder);
        unlockDatabase(layer);
        text.attachTo(holder);
        // Parent, position and colour are set before the new text, whose nodes are made afresh and
        // must therefore take them from the sprite itself and not from the old nodes.
        text.setColor(1, 0, 0, 1);
        text.setText(std::string("A\\XB\xC3\xA9"));
        // The bytes C3 A9 are UTF-8 for one character, U+00E9. The font has no glyph for it, so
        // the asterisk stands in, while \X asks for an icon and so brings in the second texture.
        EXPECT_EQ(text.getText(), L"A\\XB\u00e9");
        ASSERT_EQ(text.getNodes().size(), 2u) << "font texture and icon texture";
        ASSERT_EQ(text.getShaders().size(), 2u);
        EXPECT_FLOAT_EQ(text.getScale(), 0.0025f) << "the scale survives the new text";
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(text.getNodes()[i]->renderNode->getParent(), holder);
            const Vector3 moved = text.getNodes()[i]->renderNode->getLocalMatrix().getTranslation();
            EXPECT_FLOAT_EQ(moved.getY(), -4.0f);
        }
        // Groups in name order: "pad_controller_icons.png" before "textfont.png".
        EXPECT_FALSE(text.getShaders()[0]->isTintEnabled());
        // Green tells the two apart: the icons keep 1 as in white, the letters get 0 from the red
        // set above.
        EXPECT_EQ(tintOf(text.getShaders()[0]).getY(), 1.0f);
        EXPECT_EQ(tintOf(text.getShaders()[1]).getY(), 0.0f);
        EXPECT_EQ(tintOf(text.getShaders()[1]).getX(), 1.0f);

        // An empty text keeps the scale it had.
        text.setText(std::wstring());
        EXPECT_TRUE(text.getNodes().empty());
        // An empty text has no height to divide by, so the request leaves the scale as it is.
        text.setHeight(0.05f);
        EXPECT_FLOAT_EQ(text.getScale(), 0.0025f);
        SceneStack::getInstance().popScene();
    }
    releaseDatabase(layer);
}

// A font outlives the scene it was first used in: its texture is the main render database's, not the
// top scene's, so releasing the scene's database leaves the font whole.
TEST(SpriteFont, TakesItsTextureFromTheMainRenderDatabase)
{
    uint32_t sceneLayer = 0;
    uint32_t mainLayer = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("menuLayer", nullptr, sceneLayer), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("mainLayer", nullptr, mainLayer), Ruviv::PE_RESULT_NO_ERROR);
    // The main database's scene only makes the database usable; it is never on the stack.
    auto mainScene = std::make_unique<Scene>(mainLayer);
    setMainRenderDatabase(mainLayer);
    // Written to the main layer alone: a font that looked in the top scene's database would not
    // find its texture there.
    writeFont(mainLayer);
    // Declared outside the block so that it outlives the scene that is on top when it is made.
    std::unique_ptr<SpriteFont> font;
    {
        Scene scene(sceneLayer);
        SceneStack::getInstance().pushScene(&scene);
        font = std::make_unique<SpriteFont>("textfont");
        SceneStack::getInstance().popScene();
    }
    releaseDatabase(sceneLayer);
    ASSERT_NE(font->texture, nullptr);
    Ruviv::PDatabase* database = lockDatabase(mainLayer, kDatabaseShared);
    EXPECT_EQ(font->texture->getDatabase(), database);
    EXPECT_EQ(font->texture->getWidth(), 32u);
    unlockDatabase(mainLayer);
    // The font goes before the database that owns its texture, and the scene before the database
    // it stands on.
    font.reset();
    setMainRenderDatabase(0);
    mainScene.reset();
    releaseDatabase(mainLayer);
}

} // namespace
