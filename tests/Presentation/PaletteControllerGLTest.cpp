/*
 * Draws palette-coloured models and text through the real renderer and checks both the shader
 * parameters the controllers set and the frames they produce. A quad stands in for a model; a
 * controller gives it a shader instance, and a broadcasting palette manager passes palette changes
 * on to the controllers. The fixture stages the shipped content, pushes a scene and registers the
 * manager before a controller is made, and undoes this afterwards. Whole frames are compared with
 * golden images within a small tolerance, while slots, wobbles and decoration kinds are checked by
 * value.
 */
#include "PresentationGLEnvironment.h"

#include "Presentation/BubblePaletteControllers.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/PaletteListeners.h"
#include "Presentation/PaletteTarget.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"
#include "Presentation/TextSprite.h"

#include "Foundation/DatabaseHolds.h"

#include "../engine/framework/SceneGLTestSupport.h"
#include "core/PDatabase.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;

// The tolerance handed to every golden comparison in these tests.
constexpr int kTolerance = 6;

// A palette manager that tells its listeners every pair it is given, as the client world's does.
class BroadcastingPaletteManager : public IPaletteManager
{
public:
    // A new listener is told the current pair at once, so a controller made after a change does
    // not wait for the next one. Listeners are kept as plain pointers and not owned; they must
    // remove themselves before they are destroyed.
    void addListener(IPaletteListener* listener) override
    {
        listeners.push_back(listener);
        listener->onPaletteChanged(palette1, palette2, transition);
    }
    void removeListener(IPaletteListener* listener) override { std::erase(listeners, listener); }
    // The values are stored before anyone is told, so a listener added later receives the same
    // pair. A listener must not add or remove listeners from within the call, because that would
    // invalidate the loop over the vector.
    void change(const std::string& first, const std::string& second, float time)
    {
        palette1 = first;
        palette2 = second;
        transition = time;
        for (IPaletteListener* listener : listeners) {
            listener->onPaletteChanged(palette1, palette2, transition);
        }
    }

    // Both palettes start the same with a transition of 0, so the first frame shows the base
    // colours alone.
    std::string palette1 = "color-base";
    std::string palette2 = "color-base";
    float transition = 0.0f;
    std::vector<IPaletteListener*> listeners;
};

// A model of the client world as the controllers see it: a quad's render node at a place.
class QuadModel : public PaletteTarget
{
public:
    // The quad is added without a shader instance, so what a controller later gives it is told
    // apart from what the scene chose. The record owns the node, and the scene must outlive the
    // model.
    QuadModel(Scene& scene, const Rectanglef& rectangle)
    {
        SceneGeometry geometry;
        geometry.fromRectangles({rectangle}, 0.0f);
        record.reset(scene.addGeometryAsNode(geometry, nullptr));
    }
    // A borrowed pointer, valid as long as the model's record.
    Ruviv::PNode* getRootNode() const override { return record->renderNode; }
    Vectormath::Aos::Vector3 getPosition() const override { return position; }

    std::unique_ptr<SceneGeometryNode> record;
    Vectormath::Aos::Vector3 position{0.0f, 0.0f, 0.0f};
};

// The staged programs, palettes, textures and font in the catalogue's root, once.
void stageContent()
{
    // The flag keeps the copying to the first test of the process; later tests find the files in
    // place.
    static bool staged = false;
    if (staged) {
        return;
    }
    staged = true;
    const std::filesystem::path from(PIMLOX_STAGED_ROOT);
    const std::filesystem::path to(PresentationTest::getCatalogueRootFolder());
    // Files from an earlier run or from other tests are replaced, so the tests use the current
    // build's content.
    const auto options = std::filesystem::copy_options::overwrite_existing;
    // The shader and texture folders must already exist in the catalogue's root, as copying a file
    // does not create them; only the font folder is made here.
    for (const auto& entry : std::filesystem::directory_iterator(from / "content/shaders")) {
        std::filesystem::copy_file(entry.path(), to / "content/shaders" / entry.path().filename(), options);
    }
    std::filesystem::create_directories(to / "content/fonts");
    for (const char* file : {"color-base.png", "color-night.png", "demo.png", "radial_gradient.png",
                             "pad_controller_icons.png", "menusemibold.png"}) {
        std::filesystem::copy_file(from / "content/textures" / file, to / "content/textures" / file, options);
    }
    std::filesystem::copy_file(from / "content/fonts/menusemibold.dat", to / "content/fonts/menusemibold.dat",
                               options);
}

// Gives each test a fresh database and scene as the main render target, with a palette manager of
// its own. Controllers are locals of the test bodies, so they are destroyed before TearDown takes
// away the manager and the scene.
class PaletteControllerGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override
    {
        // Staging comes first because controllers request their shaders from the catalogue as they
        // are built.
        stageContent();
        // The counter makes the database name differ from test to test: controllers0, controllers1
        // and so on.
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(("controllers" + std::to_string(counter++)).c_str(), nullptr,
                                                   layer),
                  Ruviv::PE_RESULT_NO_ERROR);
        scene = std::make_unique<Scene>(layer);
        SceneStack::getInstance().pushScene(scene.get());
        setMainRenderDatabase(layer);
        registerPaletteManager(&palettes);
    }
    void TearDown() override
    {
        // Undoes SetUp backwards: the manager is unregistered, the scene leaves the stack before
        // it is destroyed, and its database is released last.
        registerPaletteManager(nullptr);
        SceneStack::getInstance().popScene();
        scene.reset();
        releaseDatabase(layer);
    }

    // Renders the layer as it stands and returns the pixels. It changes none of the models, so a
    // test can draw, change the palette and draw again.
    GLTest::RgbImage draw()
    {
        Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
        renderInterface->setClearColour(0.08f, 0.07f, 0.12f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        backEnd.beginScene(renderInterface, 3);
        EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight, 0xFFFFFFFFu,
                                               nullptr, nullptr),
                  Ruviv::PE_RESULT_NO_ERROR);
        backEnd.endScene(renderInterface);
        return readFrame(renderInterface);
    }

    static int counter;
    uint32_t layer = 0;
    std::unique_ptr<Scene> scene;
    BroadcastingPaletteManager palettes;
};

int PaletteControllerGL::counter = 0;

TEST_F(PaletteControllerGL, EveryShippedProgramCompilesWithAPartner)
{
    ContentManager& content = ContentManager::getInstance();
    const std::filesystem::path shaders = std::filesystem::path(PIMLOX_STAGED_ROOT) / "content/shaders";
    size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(shaders)) {
        const std::string program = entry.path().stem().string();
        const bool vertex = program.ends_with("_vert");
        // A program cannot be linked alone, so a vertex program is paired with colorpalette_frag
        // and anything else with color_vert. The group name contains the program, which gives
        // every pairing a group of its own.
        const std::string vertexProgram = vertex ? program : "color_vert";
        const std::string fragmentProgram = vertex ? "colorpalette_frag" : program;
        EXPECT_NE(content.getShaderGroup(vertexProgram, fragmentProgram, "compile_" + program), nullptr) << program;
        ++programs;
    }
    // Without a lower bound, an empty shader folder would pass, as the loop would check nothing.
    EXPECT_GE(programs, 19u);
}

TEST_F(PaletteControllerGL, SwatchesNameTheirSlotAndFirstUseSetsAGroupOnce)
{
    // Slot names, by a controller of the gravity leak's program (it reads three swatch ids).
    QuadModel leak(*scene, Rectanglef(0, 0, 10, 10));
    GravityLeakPaletteController controller(leak, 0);
    Ruviv::PShaderInstance* instance = controller.getInstance();
    ASSERT_NE(instance, nullptr);
    Ruviv::PShaderGroup* group = instance->getShaderGroup();
    // Reads the first component of a parameter by name. A missing parameter has a negative index,
    // which is reported and answered with -1 instead of being used as an index.
    auto value = [&](const char* name) {
        const int32_t index = group->findParameter(name, 0);
        EXPECT_GE(index, 0) << name;
        return index >= 0 ? instance->getValue(static_cast<uint32_t>(index))->data[0] : -1.0f;
    };
    controller.setSwatch(0, 3, 2);
    // color-base is 32 x 16: (3, 2) has u = 2 / 32 and v = 14 / 16.
    EXPECT_FLOAT_EQ(value("swatchID1"), 14.0f / 16.0f);
    // Row 16 of a 16-row palette lands on the edge: (16 - 16) / 16 = 0.
    controller.setSwatch(1, 5, 16);
    EXPECT_FLOAT_EQ(value("swatchID2"), 0.0f);
    // Columns count from 1, so column 2 becomes (2 - 1) / 32.
    EXPECT_FLOAT_EQ(value("swatchType"), 1.0f / 32.0f) << "the background column 2";
    EXPECT_EQ(group->findParameter("swatchColumn1", 0), -1) << "a parameter the program lacks is passed over";

    // Level-select bubbles: the same part and stencil value share the group and its states; another value
    // makes its own.
    QuadModel first(*scene, Rectanglef(0, 0, 10, 10));
    QuadModel second(*scene, Rectanglef(0, 0, 10, 10));
    QuadModel third(*scene, Rectanglef(0, 0, 10, 10));
    LevelSelectBubblePaletteController a(first, 0, 3);
    ASSERT_NE(a.getInstance(), nullptr);
    Ruviv::PShaderGroup* bubbleGroup = a.getInstance()->getShaderGroup();
    const Ruviv::PPassState& state = bubbleGroup->getPass(0)->getState();
    EXPECT_TRUE(bubbleGroup->getInstancesRequireSorting());
    EXPECT_EQ(a.getInstance()->getRenderSortPriority(), 0xFFFFFFFFu);
    // The state is altered on purpose to something a controller would not set. Since "state"
    // refers to the live object, a copy is taken for comparison; had the next controller set the
    // group's states again, the alteration would be gone and the bytes would differ.
    bubbleGroup->getPass(0)->setDepthTestState(true, 3);
    const Ruviv::PPassState changed = state;
    LevelSelectBubblePaletteController b(second, 0, 3);
    EXPECT_EQ(b.getInstance()->getShaderGroup(), bubbleGroup);
    EXPECT_EQ(std::memcmp(&changed, &bubbleGroup->getPass(0)->getState(), sizeof changed), 0)
        << "a later controller of the name leaves the group's states alone";
    // Only the stencil value differs from the first two, 4 instead of 3, and that alone must lead
    // to another group, as the states belong to the group and not to the instance.
    LevelSelectBubblePaletteController c(third, 0, 4);
    EXPECT_NE(c.getInstance()->getShaderGroup(), bubbleGroup);
}

TEST_F(PaletteControllerGL, BubblesKeepThreeWobblesAndRebaseTheirTimes)
{
    QuadModel model(*scene, Rectanglef(0, 0, 10, 10));
    GravityLeakPaletteController bubble(model, 1);
    EXPECT_EQ(bubble.getWobbles().size(), 3u);
    bubble.setWobbles(20.0f, {{5.0f, 0.1f}, {12.0f, 0.2f}, {14.0f, 0.3f}});
    // A step of zero adds no time, so the changes seen below come from replacing the ended wobble
    // and rebasing, not from the clock.
    bubble.update(0.0f);
    const auto& wobbles = bubble.getWobbles();
    ASSERT_EQ(wobbles.size(), 3u);
    // 5 + 9 ends at 20; the others move down by the earliest start, 12, and the new one starts between
    // 14 + 9 - 4.5 and the time.
    EXPECT_FLOAT_EQ(wobbles[0].start, 0.0f);
    EXPECT_FLOAT_EQ(wobbles[0].origin, 0.2f);
    EXPECT_FLOAT_EQ(wobbles[1].start, 2.0f);
    // The time moves down by the same 12 as the starts, 20 - 12 = 8, so every wobble keeps its
    // age.
    EXPECT_FLOAT_EQ(bubble.getTime(), 8.0f);
    // The new start is not fixed, so only its range is checked: 14 + 9 - 4.5 = 18.5 becomes 6.5
    // after rebasing, and the upper end is the rebased time, 8. The small margin allows for float
    // rounding.
    EXPECT_GE(wobbles[2].start, 6.5f - 1e-4f);
    EXPECT_LE(wobbles[2].start, 8.0f + 1e-4f);
    // The origin is an angle within about pi either way.
    EXPECT_LE(std::abs(wobbles[2].origin), 3.1416f);

    // Without a part the bubble has no material, and its model keeps its own.
    QuadModel other(*scene, Rectanglef(0, 0, 10, 10));
    // Taken before the controller is made, to compare with afterwards.
    Ruviv::PShaderInstance* own = other.record->shader;
    GravityLeakPaletteController none(other, 2);
    EXPECT_EQ(none.getInstance(), nullptr);
    // Updating a controller that has no instance must be harmless.
    none.update(0.5f);
    EXPECT_EQ(other.getRootNode()->isVisibleRenderNode() ? other.record->shader : nullptr, own);
}

TEST(DecorationPaletteController, KindsFollowDepthAndCaveAndColourShiftsClampTheDepth)
{
    // Up to depth 1 the kind is "Front" whether or not there is a cave; beyond it the cave flag
    // picks "Back" or "BackSansCave". The shifts fit (depth - 1) / 1.5 with the depth held between
    // 1 and 2.5: 1.5 gives 0.5 / 1.5 = 1/3, 0.5 counts as 1 and gives 0, and 4.0 counts as 2.5 and
    // gives 1.
    const struct
    {
        float depth;
        bool cave;
        const char* kind;
        float shift;
    } cases[] = {{0.5f, true, "Front", 0.0f},        {1.0f, false, "Front", 0.0f},
                 {1.5f, false, "BackSansCave", 1.0f / 3.0f}, {1.5f, true, "Back", 1.0f / 3.0f},
                 {2.5f, true, "Back", 1.0f},         {4.0f, false, "BackSansCave", 1.0f}};
    for (const auto& c : cases) {
        EXPECT_STREQ(DecorationPaletteController::getKind(c.depth, c.cave), c.kind) << c.depth;
        EXPECT_FLOAT_EQ(DecorationPaletteController::getColorShift(c.depth), c.shift) << c.depth;
    }
}

TEST_F(PaletteControllerGL, ColourControllersDrawTheirSwatchesAndFollowAPaletteChange)
{
    Ruviv::PTexture* demo = scene->loadTexture("demo", 1);
    ASSERT_NE(demo, nullptr);
    // Six quads in two columns, the game's y downwards: one colour, two colour, brightness, shadow,
    // decoration front and decoration back.
    std::vector<std::unique_ptr<QuadModel>> models;
    // Even indices go left and odd ones right, and i / 2 is the row. Rows start at y = -26, 12 and
    // 50; with a height of 32 and a step of 38 they stay 6 apart, so no quad covers another in the
    // golden image.
    for (int i = 0; i < 6; ++i) {
        models.push_back(std::make_unique<QuadModel>(
            *scene, Rectanglef(i % 2 == 0 ? -46.0f : 4.0f, -26.0f + 38.0f * static_cast<float>(i / 2), 42, 32)));
    }
    // Declared after the models, the controllers are destroyed before the models they refer to.
    OneColorPaletteController one(*models[0], 10, 1);
    TwoColorPaletteController two(*models[1], demo, 10, 1, 11, 1, 0, false);
    ColorBrightnessPaletteController bright(*models[2], 8, 1);
    bright.setBrightness(0.6f);
    ColorShadowPaletteController shadow(*models[3], demo, 11, 1, 7, 1, false, 0);
    DecorationPaletteController front(*models[4], demo, 2, 4, 7, 1, true, 1.0f, true);
    DecorationPaletteController back(*models[5], demo, 2, 4, 7, 1, true, 2.5f, true);
    for (const PaletteController* controller :
         std::initializer_list<const PaletteController*>{&one, &two, &bright, &shadow, &front, &back}) {
        EXPECT_NE(controller->getInstance(), nullptr);
    }
    // The comparison answers with an empty string on a match and otherwise with a description,
    // which becomes the failure message.
    std::string verdict = GLTest::compareWithGolden("palette_controllers_base", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;

    // The same controllers are drawn again without being rebuilt, so the second image can differ
    // only through the broadcast change, here half way from the base to the night palette.
    palettes.change("color-base", "color-night", 0.5f);
    verdict = GLTest::compareWithGolden("palette_controllers_night_half", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

TEST_F(PaletteControllerGL, TextSpritesDrawCentredTintedTextWithAnIconAtTwoHeights)
{
    // The literal holds the characters AB\XC, in which \X stands for an icon. Icons come from a
    // texture of their own, so each sprite needs two nodes, one per texture.
    TextSprite small("menusemibold", L"AB\\XC", 2.0f, 1, 1);
    TextSprite large("menusemibold", L"AB\\XC", 2.0f, 1, 1);
    for (TextSprite* text : {&small, &large}) {
        text->setColor(0.95f, 0.25f, 0.3f, 1.0f);
        EXPECT_EQ(text->getNodes().size(), 2u) << "the font's texture and the icons'";
    }
    small.setHeight(14.0f);
    small.setPosition(0.0f, -12.0f);
    // Both sprites have the same text and scale argument, and only the height differs, 28 against
    // 14, so the image shows whether letters and icon grow together.
    large.setHeight(28.0f);
    large.setPosition(0.0f, 40.0f);
    // The scaled size must report exactly the height that was set.
    EXPECT_FLOAT_EQ(large.getScaledSize().y, 28.0f);
    const std::string verdict = GLTest::compareWithGolden("text_sprites_two_heights", draw(), kTolerance);
    EXPECT_TRUE(verdict.empty()) << verdict;
}

} // namespace
