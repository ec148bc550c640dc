#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Ruviv {
class PNode;
} // namespace Ruviv

class TextSprite;
class Timer;

// One line of spoken text in the level, in the style of one of two speakers, shown at once or fading
// in over DEMO_TEXT_FADE_DURATION seconds. Its root node and text are made at the first line after
// construction or clear. Positions are level coordinates (y down). Main thread only; the fade timer
// counts down with the current timer manager.
class SpeechBubble
{
public:
    enum State : int32_t {
        kEmpty = 0,
        kFadingIn = 1,
        kShown = 2,
    };

    SpeechBubble();
    ~SpeechBubble();
    SpeechBubble(const SpeechBubble&) = delete;
    SpeechBubble& operator=(const SpeechBubble&) = delete;

    // 0 the first style, any other value the second.
    void setSpeaker(int32_t newSpeaker) { speaker = newSpeaker; }
    // Shows the line at the position in the current speaker's style; a fading line starts from
    // alpha 0, also when another fade was running.
    void say(const std::wstring& line, const Vector2& position, bool fade);
    // Once per frame: the fade's progress becomes the text's alpha.
    void update();
    // Moves a bubble that exists; before the first line nothing happens.
    void setPosition(const Vector2& position);
    // Back to the first speaker and no bubble: the timer, the text and the root node go.
    void clear();

    int32_t getState() const { return state; }
    int32_t getSpeaker() const { return speaker; }
    Ruviv::PNode* getRootNode() const { return rootNode; }
    const TextSprite* getText() const { return text.get(); }

private:
    void build();
    void destroyRoot();

    int32_t state = kEmpty;
    Ruviv::PNode* rootNode = nullptr;
    uint32_t rootDatabase = 0;
    std::unique_ptr<TextSprite> text;
    std::unique_ptr<Timer> fadeTimer;
    int32_t speaker = 0;
};
