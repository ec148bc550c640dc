/*
 * Keeps one line of text under a root node of its own and drives its fade-in. The first say builds
 * node and text; each say then applies the speaker's style and either shows the line or restarts
 * the timer, whose progress update copies into the alpha until the state is kShown.
 */
#include "Client/SpeechBubble.h"

#include "Client/detail/LayerRoot.h"

#include "Foundation/Constants.h"
#include "Foundation/StringUtils.h"
#include "Foundation/Timer.h"
#include "Presentation/TextSprite.h"

#include "scene/PNode.h"

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

} // namespace

SpeechBubble::SpeechBubble()
{
    clear();
}

SpeechBubble::~SpeechBubble()
{
    // The text hangs under the root node, so it goes before the root is destroyed.
    text.reset();
    fadeTimer.reset();
    destroyRoot();
}

void SpeechBubble::clear()
{
    speaker = 0;
    state = kEmpty;
    fadeTimer.reset();
    text.reset();
    destroyRoot();
}

void SpeechBubble::destroyRoot()
{
    destroyLayerRoot(rootNode, rootDatabase);
    // The null pointer is what makes the next say build again.
    rootNode = nullptr;
}

void SpeechBubble::build()
{
    rootNode = createLayerRoot("speechbubbleroot", DRAW_ORDER_PARTICLES, rootDatabase);
    if (rootNode == nullptr) {
        return;
    }
    // say replaces this string, colour and scale at once; the position stays as a fixed offset
    // from the root, which is the node setPosition moves.
    text = std::make_unique<TextSprite>(MENU_DEFAULTS_FONT, L"TEST TEXT", 0.0f, 1, 1, DRAW_ORDER_PARTICLES);
    text->setColor(hexToColor(DEMO_SPEECH_COLOR_1));
    text->setScale(DEMO_SPEECH_SCALE_1);
    text->setPosition(DEMO_SPEECH_BUBBLE_X, DEMO_SPEECH_BUBBLE_Y);
    text->setDepth(1.0f);
    text->attachTo(rootNode);
}

void SpeechBubble::say(const std::wstring& line, const Vector2& position, bool fade)
{
    if (rootNode == nullptr) {
        build();
    }
    setPosition(position);
    if (text == nullptr) {
        return;
    }
    const bool first = speaker == 0;
    text->setColor(hexToColor(first ? DEMO_SPEECH_COLOR_1 : DEMO_SPEECH_COLOR_2));
    text->setScale(first ? DEMO_SPEECH_SCALE_1 : DEMO_SPEECH_SCALE_2);
    text->setText(line);
    // Also ends a fade still running, because update ignores the timer once the state is kShown.
    if (!fade) {
        state = kShown;
        return;
    }
    const Vector4 colour = text->getColor();
    text->setColor(colour.getX(), colour.getY(), colour.getZ(), 0.0f);
    if (fadeTimer == nullptr) {
        fadeTimer = std::make_unique<Timer>(DEMO_TEXT_FADE_DURATION, false);
    }
    // The timer is reused between lines, so its progress has to be rewound to match the alpha of 0
    // set above.
    fadeTimer->restart();
    state = kFadingIn;
}

void SpeechBubble::update()
{
    if (state != kFadingIn || text == nullptr || fadeTimer == nullptr) {
        return;
    }
    // A fade of no duration is complete at once instead of holding the line invisible.
    const float a = fadeTimer->getDuration() > 0.0f ? fadeTimer->getProgress() : 1.0f;
    const Vector4 colour = text->getColor();
    text->setColor(colour.getX(), colour.getY(), colour.getZ(), a);
    if (a >= 1.0f) {
        state = kShown;
    }
}

void SpeechBubble::setPosition(const Vector2& position)
{
    if (rootNode != nullptr) {
        Matrix4 matrix = rootNode->getLocalMatrix();
        // Scene y runs up, so level position (3, 5) becomes translation (3, -5, 0).
        matrix.setTranslation(Vector3(position.x, -position.y, 0.0f));
        rootNode->setLocalMatrix(matrix);
    }
}
