#include "ScoreboardTestSupport.h"

#include "../support/ConstantOverride.h"

#include "Client/Client.h"
#include "Client/SpeechBubble.h"
#include "Client/TTFText.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/StringUtils.h"
#include "Foundation/Timer.h"
#include "Presentation/Camera.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/TextSprite.h"

#include "core/PDatabase.h"
#include "framework/PText.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"
#include "render/PRenderNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using TestSupport::ConstantOverride;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

using TextAndSpeech = ScoreboardTest::ScoreboardWorld;

// The camera of the layer the texts are made in, placed for the frame.
Ruviv::PCameraNode* textCamera()
{
    Client& client = Client::getInstance();
    client.getCamera()->applyToScene(*client.getTopScene());
    return client.getTopScene()->getCameras()[1];
}

void expectColour(const Vector4& actual, const Vector4& expected)
{
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(actual[i], expected[i]) << "component " << i;
    }
}

// A node under the root of the current layer, where texts are made.
Ruviv::PNode* makeNode(const char* name)
{
    const Scene* scene = Client::getInstance().getTopScene();
    const uint32_t id = scene->getDatabaseHandle(-1);
    Ruviv::PNode* node = nullptr;
    if (Ruviv::PDatabase* database = lockDatabase(id, kDatabaseExclusive)) {
        if (database->createObject(name, node) == Ruviv::PE_RESULT_NO_ERROR) {
            (void)scene->getRootNode(-1)->addChild(node);
        } else {
            node = nullptr;
        }
    }
    unlockDatabase(id);
    return node;
}

void deleteNode(Ruviv::PNode* node)
{
    const uint32_t id = Client::getInstance().getTopScene()->getDatabaseHandle(-1);
    (void)lockDatabase(id, kDatabaseExclusive);
    delete node;
    unlockDatabase(id);
}

// The carried text and a text told the same directly give the same words, corner colours and quad.
void expectSameText(TTFText& carried, TTFText& told)
{
    EXPECT_EQ(carried.getText(), told.getText());
    Ruviv::PText& a = *carried.getTextObject();
    Ruviv::PText& b = *told.getTextObject();
    ASSERT_TRUE(a.preRender(1, textCamera()));
    ASSERT_TRUE(b.preRender(1, textCamera()));
    for (uint32_t corner = 0; corner < 4; ++corner) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(a.getColour(corner)[i], b.getColour(corner)[i]) << "corner " << corner;
        }
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(a.getPosition(corner)[i], b.getPosition(corner)[i], 1e-5f) << "corner " << corner;
        }
    }
}

} // namespace

// Two texts of the same words are two engine objects of their own names on nodes of their own, and
// both leave the scene with their texts.
TEST_F(TextAndSpeech, EqualTextsGetDistinctObjects)
{
    const size_t before = countObjects(databases[1]);
    {
        TTFText first(MENU_DEFAULTS_FONT, L"Score", Vector2(0.0f, 0.0f), 5.0f, Vector3(1.0f, 1.0f, 1.0f));
        TTFText second(MENU_DEFAULTS_FONT, L"Score", Vector2(0.0f, 0.0f), 5.0f, Vector3(1.0f, 1.0f, 1.0f));
        ASSERT_NE(first.getTextObject(), nullptr);
        ASSERT_NE(second.getTextObject(), nullptr);
        EXPECT_STRNE(first.getTextObject()->getName(), second.getTextObject()->getName());
        EXPECT_NE(first.getTextNode(), second.getTextNode());
        EXPECT_EQ(first.getTextNode()->getParent(), second.getTextNode()->getParent());
        EXPECT_EQ(first.getText(), L"Score");
    }
    EXPECT_EQ(countObjects(databases[1]), before);
}

// Each alignment code puts that fraction of the text's extent at its position: 1 the centre, 2 the far
// edge, anything else the near edge.
TEST_F(TextAndSpeech, AlignmentCodesAnchorTheText)
{
    struct Case
    {
        int32_t horizontal;
        int32_t vertical;
        float x;
        float y;
    };
    const Case kCases[] = {{0, 2, 0.0f, 1.0f}, {1, 1, 0.5f, 0.5f}, {2, 0, 1.0f, 0.0f}, {7, -1, 0.0f, 0.0f}};
    Ruviv::PCameraNode* camera = textCamera();
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "codes " << c.horizontal << ", " << c.vertical);
        TTFText text(MENU_DEFAULTS_FONT, L"Aligned", Vector2(0.25f, -0.5f), 5.0f, Vector3(1.0f, 1.0f, 1.0f));
        text.setAlignment(c.horizontal, c.vertical);
        Ruviv::PText& object = *text.getTextObject();
        ASSERT_TRUE(object.preRender(1, camera));
        const float width = object.getPosition(1)[0] - object.getPosition(0)[0];
        const float height = object.getPosition(2)[1] - object.getPosition(0)[1];
        ASSERT_GT(width, 0.0f);
        ASSERT_GT(height, 0.0f);
        // The screen form of the position: (x / aspect, -y).
        EXPECT_NEAR(0.25f - object.getPosition(0)[0], c.x * width, 1e-5f);
        EXPECT_NEAR(0.5f - object.getPosition(0)[1], c.y * height, 1e-5f);
    }
}

// The engine keeps whole code points within 255 bytes: 150 two-byte characters become 127 of them.
TEST_F(TextAndSpeech, ALongTextIsCutBetweenCharacters)
{
    TTFText text(MENU_DEFAULTS_FONT, L"x", Vector2(), 5.0f, Vector3(1.0f, 1.0f, 1.0f));
    const std::wstring accented(150, L'\u00e9');
    text.setText(accented);
    EXPECT_EQ(std::strlen(text.getTextObject()->getText()), 254u);
    EXPECT_EQ(text.getText(), std::wstring(127, L'\u00e9'));
    text.setText(L"Ünïcödé ✓");
    EXPECT_EQ(text.getText(), L"Ünïcödé ✓");
}

// Colours are bytes of 0 to 255 on every corner: components beyond 0..1 stay at the nearest end
// instead of wrapping around.
TEST_F(TextAndSpeech, ColoursStayWithinTheirBytes)
{
    TTFText text(MENU_DEFAULTS_FONT, L"Hue", Vector2(), 5.0f, Vector3(1.5f, -0.25f, 0.5f));
    for (uint32_t corner = 0; corner < 4; ++corner) {
        const float* colour = text.getTextObject()->getColour(corner);
        EXPECT_FLOAT_EQ(colour[0], 1.0f);
        EXPECT_FLOAT_EQ(colour[1], 0.0f);
        EXPECT_FLOAT_EQ(colour[2], 127.0f / 255.0f);
        EXPECT_FLOAT_EQ(colour[3], 1.0f);
    }
    text.setColor(Vector4(0.0f, 1.0f, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(text.getTextObject()->getColour(3)[3], 127.0f / 255.0f);
}

// A text sprite that carries a TrueType text shows through it alone: the text takes the sprite's
// state when carried and every later text, colour, position, scale and parent; carrying none brings
// the sprite font back and deletes the TrueType text.
TEST_F(TextAndSpeech, ATextSpriteForwardsToTheTrueTypeTextItCarries)
{
    Ruviv::PNode* first = makeNode("carrierfirst");
    Ruviv::PNode* second = makeNode("carriersecond");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const size_t before = countObjects(databases[1]);
    {
        TextSprite sprite(MENU_DEFAULTS_FONT, L"Before", 0.0f, 1, 1);
        ASSERT_FALSE(sprite.getNodes().empty());
        sprite.setColor(Vector4(0.2f, 0.4f, 0.6f, 0.8f));
        sprite.setPosition(0.25f, -0.5f);
        sprite.setScale(0.2f);
        sprite.attachTo(first);
        auto owned =
            std::make_unique<TTFText>(MENU_DEFAULTS_FONT, L"x", Vector2(), 1.0f, Vector3(1.0f, 1.0f, 1.0f));
        TTFText* carried = owned.get();
        ASSERT_NE(carried->getTextObject(), nullptr);
        sprite.carry(std::move(owned));
        EXPECT_EQ(sprite.getTrueTypeText(), carried);
        EXPECT_TRUE(sprite.getNodes().empty());
        EXPECT_EQ(carried->getTextNode()->getParent(), first);

        TTFText told(MENU_DEFAULTS_FONT, L"Before", Vector2(0.25f, -0.5f), 0.2f, Vector3(1.0f, 1.0f, 1.0f));
        told.setColor(Vector4(0.2f, 0.4f, 0.6f, 0.8f));
        expectSameText(*carried, told);

        sprite.setText(L"After");
        sprite.setColor(Vector4(1.0f, 0.5f, 0.0f, 1.0f));
        sprite.setPosition(-0.75f, 0.125f);
        sprite.setScale(0.1f);
        told.setText(L"After");
        told.setColor(Vector4(1.0f, 0.5f, 0.0f, 1.0f));
        told.setPosition(Vector2(-0.75f, 0.125f));
        told.setScale(0.1f);
        expectSameText(*carried, told);
        EXPECT_TRUE(sprite.getNodes().empty()) << "a new text builds no sprite-font meshes";

        sprite.detach();
        EXPECT_EQ(carried->getTextNode()->getParent(), nullptr);
        sprite.attachTo(second);
        EXPECT_EQ(carried->getTextNode()->getParent(), second);

        sprite.carry(nullptr);
        EXPECT_EQ(sprite.getTrueTypeText(), nullptr);
        ASSERT_FALSE(sprite.getNodes().empty());
        EXPECT_EQ(sprite.getNodes().front()->renderNode->getParent(), second);
        EXPECT_EQ(sprite.getText(), L"After");
    }
    EXPECT_EQ(countObjects(databases[1]), before);
    deleteNode(second);
    deleteNode(first);
}

// Nothing to move before the first line; the first line builds the bubble where it is said.
TEST_F(TextAndSpeech, TheBubbleIsBuiltByItsFirstLine)
{
    SpeechBubble bubble;
    bubble.setPosition(Vector2(3.0f, 4.0f));
    EXPECT_EQ(bubble.getRootNode(), nullptr);
    EXPECT_EQ(bubble.getState(), SpeechBubble::kEmpty);
    bubble.say(L"Hello", Vector2(3.0f, 4.0f), false);
    ASSERT_NE(bubble.getRootNode(), nullptr);
    EXPECT_EQ(bubble.getState(), SpeechBubble::kShown);
    EXPECT_EQ(bubble.getText()->getText(), L"Hello");
    expectColour(bubble.getText()->getColor(), Vector4(hexToColor(DEMO_SPEECH_COLOR_1), 1.0f));
    const Vector3 root = bubble.getRootNode()->getLocalMatrix().getTranslation();
    EXPECT_EQ(root.getX(), 3.0f);
    EXPECT_EQ(root.getY(), -4.0f);
    bubble.setPosition(Vector2(-1.0f, 2.0f));
    EXPECT_EQ(bubble.getRootNode()->getLocalMatrix().getTranslation().getY(), -2.0f);
}

// The speaker chooses colour and scale; clear goes back to the first speaker and the next line
// builds a new bubble, with no node left of the old one.
TEST_F(TextAndSpeech, SpeakersAndClear)
{
    const ConstantOverride<std::string> second(DEMO_SPEECH_COLOR_2, "3fb8ad");
    const ConstantOverride<float> secondScale(DEMO_SPEECH_SCALE_2, 0.05f);
    const size_t before = countObjects(particleLayer());
    SpeechBubble bubble;
    bubble.setSpeaker(1);
    bubble.say(L"Lox speaks", Vector2(), false);
    expectColour(bubble.getText()->getColor(), Vector4(hexToColor("3fb8ad"), 1.0f));
    EXPECT_FLOAT_EQ(bubble.getText()->getScale(), 0.05f);
    bubble.clear();
    EXPECT_EQ(bubble.getSpeaker(), 0);
    EXPECT_EQ(bubble.getRootNode(), nullptr);
    EXPECT_EQ(bubble.getText(), nullptr);
    EXPECT_EQ(countObjects(particleLayer()), before);
    bubble.say(L"Pim speaks", Vector2(), false);
    EXPECT_NE(bubble.getRootNode(), nullptr);
    EXPECT_FLOAT_EQ(bubble.getText()->getScale(), DEMO_SPEECH_SCALE_1);
}

// A fading line follows its timer from alpha 0; a new fading line starts again from 0, a line without
// fade shows at once and ends the fade.
TEST_F(TextAndSpeech, AFadeFollowsItsTimerAndRestartsFromZero)
{
    TimerManager& timers = TimerManager::getInstance();
    SpeechBubble bubble;
    bubble.say(L"One", Vector2(), true);
    EXPECT_EQ(bubble.getState(), SpeechBubble::kFadingIn);
    EXPECT_EQ(bubble.getText()->getColor().getW(), 0.0f);
    timers.update(0.5f);
    bubble.update();
    EXPECT_NEAR(bubble.getText()->getColor().getW(), 0.5f, 1e-5f);

    bubble.say(L"Two", Vector2(), true);
    EXPECT_EQ(bubble.getText()->getColor().getW(), 0.0f);
    bubble.update();
    EXPECT_EQ(bubble.getText()->getColor().getW(), 0.0f) << "the fade starts again";
    timers.update(0.25f);
    bubble.update();
    EXPECT_NEAR(bubble.getText()->getColor().getW(), 0.25f, 1e-5f);
    timers.update(1.0f);
    bubble.update();
    EXPECT_EQ(bubble.getState(), SpeechBubble::kShown);
    EXPECT_EQ(bubble.getText()->getColor().getW(), 1.0f);

    bubble.say(L"Three", Vector2(), true);
    bubble.say(L"Four", Vector2(), false);
    EXPECT_EQ(bubble.getState(), SpeechBubble::kShown);
    EXPECT_EQ(bubble.getText()->getColor().getW(), 1.0f);
    bubble.update();
    EXPECT_EQ(bubble.getText()->getColor().getW(), 1.0f);
}

// A fade of no duration shows the line in the first update instead of never.
TEST_F(TextAndSpeech, AFadeOfNoDurationEndsAtOnce)
{
    const ConstantOverride<float> instant(DEMO_TEXT_FADE_DURATION, 0.0f);
    SpeechBubble bubble;
    bubble.say(L"Now", Vector2(), true);
    bubble.update();
    EXPECT_EQ(bubble.getState(), SpeechBubble::kShown);
    EXPECT_EQ(bubble.getText()->getColor().getW(), 1.0f);
}

// Without a scene to stand in, or with a font name that cannot become a path, a text has no engine
// object and every operation does nothing.
TEST_F(TextAndSpeech, ATextWithoutSceneOrFontIsInert)
{
    Client& client = Client::getInstance();
    Scene* scene = client.getTopScene();
    client.popScene();
    TTFText sceneless(MENU_DEFAULTS_FONT, L"Nowhere", Vector2(), 5.0f, Vector3(1.0f, 1.0f, 1.0f));
    client.pushScene(scene);
    TTFText fontless("../escape", L"Nowhere", Vector2(), 5.0f, Vector3(1.0f, 1.0f, 1.0f));
    for (TTFText* text : {&sceneless, &fontless}) {
        EXPECT_EQ(text->getTextObject(), nullptr);
        EXPECT_EQ(text->getTextNode(), nullptr);
        text->setText(L"Still nowhere");
        text->setColor(Vector3(0.0f, 0.0f, 0.0f));
        text->setPosition(Vector2(1.0f, 1.0f));
        text->setScale(2.0f);
        text->setAlignment(2, 2);
        EXPECT_EQ(text->getText(), L"");
    }
}
