/*
 * Checks Menu from its layouts to its drawn pixels: selection by pad and by pointer, activation,
 * texts, sprites, models and credit lines. Most tests load a small layout, feed input records or
 * pointer positions, and compare the selected index with the recorded sounds, where 0 marks a move
 * and 1 an activation. Input is judged against the previous frame's record, so tests must pass
 * both. Menu changes go through the recording host and happen only while the menu state is
 * current. The fixture clears its hooks after each test.
 */
#include "MenuGLFixture.h"

#include "MenusGLEnvironment.h"

#include "Menus/CreditLine.h"
#include "Menus/Menu.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/WidgetSlider.h"
#include "Menus/WidgetToggle.h"

#include "Client/Model.h"
#include "Client/PaletteManager.h"
#include "Client/Sprite.h"

#include "Application/StateManager.h"

#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/NodeDeconstructor.h"
#include "Presentation/PaletteListeners.h"
#include "Presentation/TextSprite.h"

#include "Foundation/Constants.h"

#include "scene/PNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using MenusTest::menuHost;
using MenusTest::menuInput;
using MenuGLTest = MenusTest::MenuGL;

// The text is returned as displayed, so for the selected button it includes the marker dots.
std::wstring textOf(const Menu& menu, size_t item)
{
    return menu.getItems()[item].text->getText();
}

// Disabling and enabling find an item by its tag, so the other fields may keep their defaults.
MenuItem tagged(const std::string& tag)
{
    MenuItem item;
    item.tag = tag;
    return item;
}

// The fourth button selected, then the layout's buttons replaced by "a" and "b", those of the tags
// given disabled.
void rebuildWithTwoButtons(Menu& menu, std::vector<std::string> disabled)
{
    // Index 3 is selected while four items exist, and clear() leaves it as it is, so afterwards
    // the selection points past the two new buttons.
    menu.selectItem(3);
    menu.clear();
    for (const char* tag : {"a", "b"}) {
        MenuXmlAttributes button = MenuXmlAttributes::documentDefaults();
        button.text = tag;
        button.tag = tag;
        menu.onButton(button);
    }
    for (const std::string& tag : disabled) {
        menu.disableItem(tagged(tag));
    }
}

TEST_F(MenuGLTest, NavigationWrapsAndSkipsWhatCannotBeSelected)
{
    // Each string is the input of one frame, and an empty one is a frame at rest that makes the
    // next press a new edge. In the axis row the selection goes 0, 1, 1, 2, 1: the change from 0.5
    // to -1 counts as an edge without a rest between.
    const struct
    {
        const char* what;
        std::function<void(Menu&)> setUp;
        std::vector<std::string> frames;
        int32_t selected;
        std::vector<int32_t> sounds;
    } cases[] = {
        {"down from the last selects the first", [](Menu& m) { m.selectItem(3); }, {"down"}, 0, {0}},
        {"up from the first selects the last", [](Menu&) {}, {"up"}, 3, {0}},
        {"a held button steps once", [](Menu&) {}, {"down", "down", "down"}, 1, {0}},
        {"the axis steps on its edge",
         [](Menu&) {},
         {"axis 1 0", "", "axis 0.5 0", "axis -1 0"},
         1,
         {0, 0, 0}},
        {"a disabled item is skipped", [](Menu& m) { m.disableItem(tagged("two")); }, {"down"}, 2, {0}},
        {"the one selectable item is selected again, with the sound",
         [](Menu& m) {
             // With only "two" selectable, the search goes all the way round and comes back to it,
             // so both presses sound although the index does not change.
             m.selectItem(1);
             for (const char* tag : {"one", "three", "four"}) {
                 m.disableItem(tagged(tag));
             }
         },
         {"down", "", "up"},
         1,
         {0, 0}},
        {"nothing selectable: the selection stays, silent",
         [](Menu& m) {
             // When the search finds no selectable item, the index stays and no sound is played.
             for (const char* tag : {"one", "two", "three", "four"}) {
                 m.disableItem(tagged(tag));
             }
         },
         {"down", "", "up"},
         0,
         {}},
        {"an enabled item can be selected again",
         [](Menu& m) {
             m.disableItem(tagged("two"));
             m.enableItem(tagged("two"));
         },
         {"down"},
         1,
         {0}},
        {"left and right move nothing", [](Menu&) {}, {"left", "right", "axis 0 1", "axis 0 -1"}, 0, {}},
        {"the edge items",
         [](Menu& m) {
             // With "four" disabled, the last selectable item is "three" at index 2; the argument
             // true asks for the end of the list.
             m.disableItem(tagged("four"));
             m.selectEdgeItem(true);
         },
         {},
         2,
         {}},
        {"by tag",
         [](Menu& m) {
             // A tag that no item carries leaves the selection where the previous call put it.
             m.selectItemByTag("three");
             m.selectItemByTag("none");
         },
         {},
         2,
         {}},
        {"a selection the items no longer reach moves on from the start",
         [](Menu& m) { rebuildWithTwoButtons(m, {"a"}); },
         {"down", "", "confirm"},
         1,
         {0, 1}},
        {"a selection the items no longer reach, nothing selectable: no move, no activation",
         [](Menu& m) {
             // Both new buttons are disabled, so the index stays at 3, beyond the end, and confirm
             // must not use it to reach an item.
             rebuildWithTwoButtons(m, {"a", "b"});
         },
         {"down", "", "up", "", "confirm"},
         3,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Menu> menu = load("buttons");
        ASSERT_EQ(menu->getItems().size(), 4u);
        c.setUp(*menu);
        // Setting up may have played sounds, and only those of the frames are compared.
        sounds.clear();
        PlayerInputState before;
        for (const std::string& frame : c.frames) {
            const PlayerInputState now = menuInput(frame);
            menu->applyInput(now, before, 0.016f);
            // Carrying the record over is what makes a button held for three frames count as a
            // single press.
            before = now;
        }
        EXPECT_EQ(menu->getSelectedIndex(), c.selected);
        EXPECT_EQ(sounds, c.sounds);
    }
}

TEST_F(MenuGLTest, HoldingTheVerticalAxisRepeats)
{
    const struct
    {
        // The strength of the axis does not change the rate: -0.4 repeats on the same frames as 1.
        // The horizontal axis steps nothing.
        const char* held;
        std::vector<int32_t> stepFrames;
    } cases[] = {
        // At once, after 0.3 s (frame 6), then every 0.15 s.
        {"axis 1 0", {0, 6, 9, 12, 15, 18}},
        {"axis -0.4 0", {0, 6, 9, 12, 15, 18}},
        {"axis 0 1", {}},
        {"axis 0 -1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        std::unique_ptr<Menu> menu = load("buttons");
        std::vector<int32_t> stepFrames;
        PlayerInputState before;
        for (int32_t frame = 0; frame < 20; ++frame) {
            sounds.clear();
            const PlayerInputState now = menuInput(c.held);
            // From frame 1 on both records are equal, so there is no edge and any further step
            // comes from the repeat timer. At 0.05 s a frame, 0.3 s is 6 frames and 0.15 s is 3,
            // giving frames 6, 9, 12, 15 and 18.
            menu->applyInput(now, before, 0.05f);
            before = now;
            if (!sounds.empty()) {
                // Sounds are cleared at the start of each frame, so a non-empty list means that
                // this very frame moved the selection.
                stepFrames.push_back(frame);
            }
        }
        EXPECT_EQ(stepFrames, c.stepFrames);
    }
}

TEST_F(MenuGLTest, TheSelectedButtonIsMarkedWithoutPileUp)
{
    const struct
    {
        int32_t style;
        std::wstring selected;
    } cases[] = {{0, L"\u00b7 Two \u00b7"}, {1, L"\u00b7 Two"}, {2, L"Two"}};
    // Style 0 puts a dot on both sides, style 1 only in front and style 2 none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        Menu menu("buttons");
        // The menu is built by hand instead of with the fixture's load(), so that the style is set
        // before the layout is read.
        menu.setSelectionMarkerStyle(c.style);
        menu.load();
        menu.selectItem(1);
        // Selecting the same item again, and moving by zero, mark it anew. The marker must replace
        // the old one, or the text would collect a dot at each call.
        menu.selectItem(1);
        menu.moveSelection(0);
        EXPECT_EQ(textOf(menu, 1), c.selected);
        EXPECT_EQ(textOf(menu, 0), L"One");
        const Vectormath::Aos::Vector4 highlight = menu.getItems()[1].text->getColor();
        EXPECT_EQ(highlight.getX(), MENU_DEFAULTS_HIGHLIGHT_R);
        // Moving on gives the item its plain text and normal colour back.
        menu.selectNext();
        EXPECT_EQ(textOf(menu, 1), L"Two");
        EXPECT_EQ(menu.getItems()[1].text->getColor().getY(), MENU_DEFAULTS_COLOR_G);
    }
}

TEST_F(MenuGLTest, ActivationSoundsAndActsOnlyInTheMenuState)
{
    // For a tag beginning with gotoMenu the rest is the menu's name, so "gotoMenuplay" asks the
    // host for "play". In the other state the same tags reach no host.
    const struct
    {
        const char* what;
        int32_t state;
        std::string tag;
        std::string frame;
        bool canGoBack;
        std::vector<std::string> calls;
    } cases[] = {
        {"gotoMenu opens the named menu", kMenuStateId, "gotoMenuplay", "confirm", true, {"show play"}},
        {"back returns", kMenuStateId, "back", "confirm", true, {"back"}},
        {"the back button returns", kMenuStateId, "one", "back", true, {"back"}},
        {"the back button does nothing when the menu may not go back",
         kMenuStateId,
         "one",
         "back",
         false,
         {}},
        {"a plain tag only sounds", kMenuStateId, "options", "confirm", true, {}},
        {"gotoMenu outside the menu state", kGameStateId, "gotoMenuplay", "confirm", true, {}},
        {"back outside the menu state", kGameStateId, "back", "confirm", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Menu> menu = load("buttons");
        menu->setCanGoBack(c.canGoBack);
        MenuItem item = menu->getItems()[0];
        enterState(c.state);
        menuHost().calls.clear();
        sounds.clear();
        if (c.frame == "confirm") {
            // A copy of the first item with its tag replaced is activated directly, so one layout
            // serves all the tags. The sound is expected in both states; only the call to the host
            // depends on the state.
            menu->onItemActivated(MenuItem{item.text, c.tag, item.color, item.highlight, true, item.halign});
            EXPECT_EQ(sounds, std::vector<int32_t>{1});
        } else {
            // The previous record is empty, so the back button counts as newly pressed.
            menu->applyInput(menuInput(c.frame), PlayerInputState(), 0.016f);
        }
        EXPECT_EQ(menuHost().calls, c.calls);
    }
    // The last cases ran in the other state, so the menu state is made current again.
    enterState(kMenuStateId);
}

TEST_F(MenuGLTest, ConfirmActivatesTheSelectedItemEvenWhenItCannotBeSelected)
{
    std::unique_ptr<Menu> menu = load("buttons");
    menu->disableItem(tagged("one"));
    sounds.clear();
    // Confirm is set in both records, which means it is still held from the frame before, and
    // nothing is activated.
    menu->applyInput(menuInput("confirm"), menuInput("confirm"), 0.016f);
    EXPECT_TRUE(sounds.empty());
    // Disabling the selected item does not move the selection, and confirm acts on the index
    // without asking whether the item can be selected.
    menu->applyInput(menuInput("confirm"), PlayerInputState(), 0.016f);
    EXPECT_EQ(sounds, std::vector<int32_t>{1});

    Menu empty("nosuchmenu");
    empty.load();
    // This name yields a menu with no items, so neither the move nor the confirm has a target. The
    // sound list keeps its single earlier entry, and the selected position is the default vector.
    empty.applyInput(menuInput("confirm down"), PlayerInputState(), 0.016f);
    EXPECT_EQ(sounds, std::vector<int32_t>{1});
    EXPECT_EQ(empty.getSelectedItemPosition(), Vector2());
}

TEST_F(MenuGLTest, MusicTracksThemesAndTexts)
{
    std::unique_ptr<Menu> menu = load("music");
    EXPECT_EQ(menu->getMusicName(), "w2l1");
    EXPECT_EQ(menu->getTrackVolumes(), (std::vector<int32_t>{1, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(menu->getThemes(), (std::vector<std::string>{"disco", "retro"}));
    ASSERT_EQ(menu->getTexts().size(), 1u);
    menu->setText(L"Changed");
    EXPECT_EQ(menu->getTexts()[0]->getText(), L"Changed");
    // A reload builds everything again and collects the themes once more.
    menu->reload();
    EXPECT_EQ(menu->getTexts()[0]->getText(), L"Only text");
    // Texts are replaced by a reload, but the theme list is not emptied, so the two names are
    // added to the two already there.
    EXPECT_EQ(menu->getThemes().size(), 4u);

    std::unique_ptr<Menu> stray = load("stray");
    // The volumes have seven places, and a track the layout does not name stays at 0.
    EXPECT_EQ(stray->getTrackVolumes(), (std::vector<int32_t>{0, 0, 1, 0, 0, 0, 0}));
    // Without a static text setText does nothing.
    stray->setText(L"nowhere");
    EXPECT_TRUE(stray->getTexts().empty());
}

TEST_F(MenuGLTest, TextsAreOneItemHeightPerLine)
{
    std::unique_ptr<Menu> menu = load("fixture");
    ASSERT_EQ(menu->getTexts().size(), 1u);
    ASSERT_EQ(menu->getItems().size(), 3u);
    EXPECT_NEAR(menu->getTexts()[0]->getScaledSize().y, 0.22f, 1e-5f);
    EXPECT_NEAR(menu->getItems()[0].text->getScaledSize().y, 0.14f, 1e-5f);
    // Each button line is one item height, 0.14, below the previous one; y grows downwards, so the
    // second lies at -0.35 + 0.14 = -0.21.
    EXPECT_EQ(menu->getItems()[1].text->getPosition(), Vector2(0.0f, -0.35f + 0.14f));
    ASSERT_EQ(menu->getSprites().size(), 1u);
    // The layout's scale of 2 counts pixels of a 720-high screen, and 2 / 720 turns a pixel into
    // menu units: 2 * 2 / 720 is about 0.0056.
    EXPECT_EQ(menu->getSprites()[0]->getScale(), Vector2(2.0f * 2.0f / 720.0f));
    EXPECT_EQ(menu->getSprites()[0]->getNode()->getParent(), menu->getRoot());
}

// Models are tinted by two palette cells only when color1 and color2 both name one; they keep their
// own shading otherwise.
TEST_F(MenuGLTest, AModelTakesItsPaletteCellsOnlyWhenBothColoursHoldTwoNumbers)
{
    std::unique_ptr<Menu> menu = load("music");
    ASSERT_EQ(menu->getModels().size(), 1u);
    EXPECT_EQ(menu->getModels()[0]->getPaletteController(), nullptr) << "color1 holds one number";
    // Two numbers name a cell, and further ones are ignored, as in {4, 1, 9}. One short list is
    // enough to leave the model untinted.
    const struct
    {
        std::vector<int32_t> color1;
        std::vector<int32_t> color2;
        bool tinted;
    } cases[] = {{{4, 1}, {4, 2}, true}, {{4, 1, 9}, {4, 2}, true}, {{4}, {4, 2}, false},
                 {{4, 1}, {2}, false},   {{}, {4, 2}, false},       {{}, {}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color1.size() << " and " << c.color2.size() << " numbers");
        MenuXmlAttributes model = MenuXmlAttributes::documentDefaults();
        model.name = "menutree_round";
        model.color1 = c.color1;
        model.color2 = c.color2;
        const Model* made = menu->addModel(model);
        // The cast gives null both for a model without a controller and for a controller of
        // another type, so one comparison covers both.
        EXPECT_EQ(dynamic_cast<const TwoColorPaletteController*>(made->getPaletteController()) != nullptr,
                  c.tinted);
    }
    // A reload deletes the models with the rest and builds the layout's one again.
    menu->reload();
    // The loop added six models to the layout's one, and after the reload only the layout's own is
    // left.
    EXPECT_EQ(menu->getModels().size(), 1u);
}

// A model's y grows upwards where a sprite's grows downwards: at the same layout position the tree
// stands above the window's centre and the sprite lies below it. Both go with the menu.
TEST_F(MenuGLTest, AModelStandsAboveASpriteOfTheSamePositionAndGoesWithTheMenu)
{
    // The model's colours come from the palettes, which the client's manager shows while the test runs.
    struct ShownPalettes
    {
        // Registering in the constructor and undoing it in the destructor removes the pointer even
        // when an assertion ends the test early. The object is declared before the menu, so it
        // also outlives the menu's models.
        ShownPalettes() { registerPaletteManager(&manager); }
        ~ShownPalettes() { registerPaletteManager(nullptr); }
        PaletteManager manager;
    } palettes;
    auto menu = std::make_unique<Menu>("nosuchmenu");
    MenuXmlAttributes tree = MenuXmlAttributes::documentDefaults();
    tree.name = "menutree_round";
    tree.position = Vector2(0.25f, 0.5f);
    tree.scale = Vector2(8.0f, 10.0f);
    // Two of the default palette's darkest cells.
    tree.color1 = {6, 2};
    tree.color2 = {5, 1};
    const Model* model = menu->addModel(tree);
    ASSERT_NE(model->getRootNode(), nullptr);
    EXPECT_EQ(model->getRootNode()->getParent(), menu->getRoot());
    const Vectormath::Aos::Matrix4 matrix = model->getRootNode()->getLocalMatrix();
    // The matrix keeps the layout's y unchanged at 0.5; the opposite direction shows only when the
    // frame is drawn.
    EXPECT_FLOAT_EQ(matrix.getTranslation().getX(), 0.25f);
    EXPECT_FLOAT_EQ(matrix.getTranslation().getY(), 0.5f);
    EXPECT_FLOAT_EQ(matrix.getTranslation().getZ(), 0.0f);
    // Model scales count world units: 8 * 2 / 70 is about 0.229 across and 10 * 2 / 70 about 0.286
    // up.
    EXPECT_FLOAT_EQ(matrix.getCol0().getX(), 8.0f * 2.0f / 70.0f);
    EXPECT_FLOAT_EQ(matrix.getCol1().getY(), 10.0f * 2.0f / 70.0f);
    MenuXmlAttributes bar = MenuXmlAttributes::documentDefaults();
    bar.name = "slider_bar";
    bar.position = tree.position;
    bar.scale = Vector2(2.0f, 2.0f);
    // Centred both ways, the bar covers its own position, so the pixel sampled there belongs to
    // it.
    bar.halign = kAlignCenter;
    bar.valign = kAlignMiddle;
    (void)menu->addSprite(bar, true);
    menu->show();

    // The frame's pixel at a point in menu units is far from the clear colour (237, 230, 214).
    const auto drawn = [](const GLTest::RgbImage& frame, float x, float y) {
        // Menu units become pixels as for the pointer, from the middle and by half the height. On
        // a 1280 by 720 frame, (0.25, -0.5) is column 640 + 90 = 730 and row 360 - 180 = 180,
        // counted from the top.
        const float halfHeight = static_cast<float>(MenusTest::kFrameHeight) / 2.0f;
        const auto column =
            static_cast<size_t>(static_cast<float>(MenusTest::kFrameWidth) / 2.0f + x * halfHeight);
        const auto row = static_cast<size_t>(halfHeight + y * halfHeight);
        // The image is stored row by row with three bytes a pixel, hence the factor of 3.
        const uint8_t* pixel = &frame.pixels[(row * frame.width + column) * 3];
        return std::abs(pixel[0] - 237) + std::abs(pixel[1] - 230) + std::abs(pixel[2] - 214) > 150;
    };
    const GLTest::RgbImage both = draw();
    EXPECT_TRUE(drawn(both, 0.25f, -0.5f)) << "the tree above the centre";
    EXPECT_TRUE(drawn(both, 0.25f, 0.5f)) << "the sprite below it";

    // The queue is shared by the whole program, so the test compares with the length it finds
    // instead of expecting an empty queue.
    const size_t queued = NodeDeconstructor::getInstance().getQueuedCount();
    menu.reset();
    EXPECT_EQ(NodeDeconstructor::getInstance().getQueuedCount(), queued + 1) << "the model's node";
    // The node still waits in the queue here, yet it must already be gone from the picture.
    const GLTest::RgbImage none = draw();
    EXPECT_FALSE(drawn(none, 0.25f, -0.5f));
    EXPECT_FALSE(drawn(none, 0.25f, 0.5f));
    // Deconstruction is spread over updates, so the queue is worked off to its earlier length and
    // no node is left for the next test.
    while (NodeDeconstructor::getInstance().getQueuedCount() > queued) {
        NodeDeconstructor::getInstance().update();
    }
}

// The box of each alignment reaches 0.4 of the text's height beyond the text on every side.
TEST_F(MenuGLTest, TheMouseBoxOfEachAlignmentEndsAtItsBuffer)
{
    std::unique_ptr<Menu> menu = load("buttons");
    menu->show();
    const struct
    {
        size_t item;
        const char* alignment;
    } cases[] = {{0, "centre"}, {1, "left"}, {2, "right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        menu->selectItem(3);
        const TextSprite* text = menu->getItems()[c.item].text;
        const Vector2 size = text->getScaledSize();
        const Vector2 at = text->getPosition();
        // The buffer is a share of the text's height and is used for both directions. For a text
        // 0.1 high it is 0.04 on every side, however long the text is.
        const float b = size.y * MENU_MOUSE_HOVER_SIZE_BUFFER;
        // Where the box begins depends on the alignment: a centred text reaches half its width to
        // either side of its position, a left-aligned one starts there and a right-aligned one
        // ends there.
        float left = at.x - size.x / 2.0f;
        if (c.item == 1) {
            left = at.x;
        } else if (c.item == 2) {
            left = at.x - size.x;
        }
        // The frame is 2 menu units high, so this is the size of one pixel.
        const float pixel = 2.0f / static_cast<float>(MenusTest::kFrameHeight);
        // Probes lie one pixel inside or two outside an edge. The outer margin is wider because
        // cutting to whole pixels can shift the pointer towards the middle of the screen.
        const struct
        {
            float x;
            float y;
            bool inside;
        } points[] = {
            {left - b + pixel, at.y, true},
            {left - b - 2 * pixel, at.y, false},
            {left + size.x + b - pixel, at.y, true},
            {left + size.x + b + 2 * pixel, at.y, false},
            {left + size.x / 2.0f, at.y - size.y / 2.0f - b + pixel, true},
            {left + size.x / 2.0f, at.y + size.y / 2.0f + b + 2 * pixel, false},
        };
        for (const auto& p : points) {
            SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
            // The fourth item is selected again before each probe; otherwise a hit by the previous
            // probe would look like a hit by this one.
            menu->selectItem(3);
            // The button must be up, since a pointer moved with the button held selects nothing.
            pointAt(p.x, p.y, false);
            sounds.clear();
            menu->updateMouse();
            // The pointer rounds to whole pixels, so each probe lies a pixel or two from the edge.
            EXPECT_EQ(menu->getSelectedIndex() == static_cast<int32_t>(c.item), p.inside);
        }
    }
}

TEST_F(MenuGLTest, ThePointerSelectsAndClicks)
{
    std::unique_ptr<Menu> menu = load("buttons");
    menu->show();
    // The second button is left-aligned and the third right-aligned, so the offsets of +0.05 and
    // -0.05 below put the pointer inside their texts.
    const Vector2 two = menu->getItems()[1].text->getPosition();
    const Vector2 three = menu->getItems()[2].text->getPosition();

    // Hover selects with the move sound; resting there does nothing more.
    pointAt(two.x + 0.05f, two.y, false);
    sounds.clear();
    menu->updateMouse();
    // The second call finds the item already selected, so it must not add another move sound.
    menu->updateMouse();
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_EQ(sounds, std::vector<int32_t>{0});

    // A press activates once.
    enterState(kMenuStateId);
    sounds.clear();
    pointAt(two.x + 0.05f, two.y, true);
    menu->updateMouse();
    // Calling pointAt again with the button down turns the press into a hold, and the second
    // update must not activate again.
    pointAt(two.x + 0.05f, two.y, true);
    menu->updateMouse();
    EXPECT_EQ(sounds, std::vector<int32_t>{1});

    // Moving with the button held does not select, and the press is no new click.
    sounds.clear();
    // wasDown is still set from the call before, so this is a drag onto the third button and not a
    // press there.
    pointAt(three.x - 0.05f, three.y, true);
    menu->updateMouse();
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_TRUE(sounds.empty());

    // A click while the pointer rests on an unselectable (but shown) button does nothing.
    MenuItem unselectable = menu->getItems()[2];
    // The copy taken above keeps the text pointer. Disabling takes the text off the menu's root,
    // and attaching it again makes it visible while it stays unselectable.
    menu->disableItem(unselectable);
    unselectable.text->attachTo(menu->getRoot());
    // The button is released for one update, so that the press that follows is a real edge over
    // the unselectable item.
    pointAt(three.x - 0.05f, three.y, false);
    menu->updateMouse();
    pointAt(three.x - 0.05f, three.y, true);
    menu->updateMouse();
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(MenuGLTest, AHiddenButtonCannotTakeTheClickOfAVisibleOne)
{
    std::unique_ptr<Menu> menu = load("buttons");
    menu->show();
    const Vector2 one = menu->getItems()[0].text->getPosition();
    menu->disableItem(tagged("one"));
    // The last button is moved onto the hidden first one.
    menu->getItems()[3].text->setPosition(one.x, one.y);
    // A different item is selected first, so that hovering is a change and gives the move sound.
    menu->selectItem(1);
    sounds.clear();
    pointAt(one.x, one.y, false);
    menu->updateMouse();
    EXPECT_EQ(menu->getSelectedIndex(), 3);
    pointAt(one.x, one.y, true);
    menu->updateMouse();
    // One move sound from the hover and one activation sound from the press show that the visible
    // button took both.
    EXPECT_EQ(sounds, (std::vector<int32_t>{0, 1}));
}

TEST_F(MenuGLTest, ShowHangsTheRootUnderTheSceneAndHideTakesItOff)
{
    std::unique_ptr<Menu> menu = load("fixture");
    // Loading builds the menu's nodes under its own root but does not attach that root to the
    // scene, so nothing is drawn before show().
    EXPECT_EQ(menu->getRoot()->getParent(), nullptr);
    EXPECT_FALSE(menu->isActive());
    menu->show();
    EXPECT_TRUE(menu->isActive());
    EXPECT_EQ(menu->getRoot()->getParent(), static_cast<Ruviv::PNode*>(scene->getRootNode()));
    menu->hide();
    EXPECT_FALSE(menu->isActive());
    EXPECT_EQ(menu->getRoot()->getParent(), nullptr);
    EXPECT_NE(menu->getRoot()->getParent(), static_cast<Ruviv::PNode*>(scene->getRootNode()));
}

TEST_F(MenuGLTest, CreditLinesMeetAtTheirPositionAndReturnThereWhenShown)
{
    std::unique_ptr<Menu> menu = load("credits");
    ASSERT_EQ(menu->getCredits().size(), 2u);
    EXPECT_TRUE(menu->getItems().empty());
    const CreditLine& first = *menu->getCredits()[0];
    // The role and the name are separate texts at one position; the colon and the leading space
    // belong to them and keep them apart where they meet.
    EXPECT_EQ(first.role->getText(), L"Music :");
    EXPECT_EQ(first.name->getText(), L" The band");
    EXPECT_EQ(first.rolePosition, Vector2(0.1f, -0.2f));
    EXPECT_EQ(first.namePosition, Vector2(0.1f, -0.2f));
    const CreditLine& second = *menu->getCredits()[1];
    // Lines follow one text height apart: the first is at -0.2 and the text is 0.1 high, so the
    // second lies at -0.1.
    EXPECT_NEAR(second.rolePosition.y, -0.1f, 1e-6f);
    EXPECT_NEAR(second.name->getColor().getZ(), 0x99 / 255.0f, 1e-6f);
    EXPECT_NEAR(second.name->getScaledSize().y, 0.1f, 1e-6f);
    // A scroller moves the lines; showing the menu puts them back.
    first.role->setPosition(0.0f, 3.0f);
    // The stored positions are not touched by this move, and show() copies them back to the texts.
    first.name->setPosition(0.0f, 3.0f);
    menu->show();
    EXPECT_EQ(first.role->getPosition(), first.rolePosition);
    EXPECT_EQ(first.name->getPosition(), first.namePosition);
    menu->hide();
}

// A screen's own frame work, then the menu input (idle here) and the pointer.
class CountingMenu : public Menu
{
public:
    CountingMenu() : Menu("buttons") {}
    // Time is summed up, so a single call with 0.25 gives exactly 0.25 and a second call would
    // show as a larger value.
    void onUpdate(float dt) override { updated += dt; }
    float updated = 0.0f;
};

TEST_F(MenuGLTest, UpdateRunsTheScreensWorkThenTheInputAndThePointer)
{
    CountingMenu menu;
    menu.load();
    menu.show();
    const Vector2 three = menu.getItems()[2].text->getPosition();
    pointAt(three.x, three.y, false);
    sounds.clear();
    // One update covers all of it: the hook gets the frame time, the resting pad moves nothing,
    // and the pointer selects the third button with one move sound.
    menu.update(0.25f);
    EXPECT_EQ(menu.updated, 0.25f);
    EXPECT_EQ(menu.getSelectedIndex(), 2);
    EXPECT_EQ(sounds, std::vector<int32_t>{0});
    menu.hide();
}

TEST_F(MenuGLTest, ReleasedObjectsBelongToTheCaller)
{
    std::unique_ptr<Menu> menu = load("fixture");
    TextSprite* text = menu->getTexts()[0];
    Sprite* sprite = menu->getSprites()[0];
    // Releasing takes the object out of the menu's list without deleting it, so the reload leaves
    // it alone and builds a new one in its place.
    menu->releaseText(text);
    menu->releaseSprite(sprite);
    EXPECT_TRUE(menu->getTexts().empty());
    EXPECT_TRUE(menu->getSprites().empty());
    menu->reload();
    EXPECT_EQ(menu->getTexts().size(), 1u);
    // The reload also starts the selection again at the first button, with its marker set.
    EXPECT_EQ(menu->getSelectedIndex(), 0);
    EXPECT_EQ(textOf(*menu, 0), L"\u00b7 Play \u00b7");
    // The menu no longer owns these two objects, so they are deleted here; objects that were not
    // released must be left to the menu, or they would be deleted twice.
    delete text;
    delete sprite;
}

} // namespace
