#pragma once

#include "Application/State.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <memory>

class Scene;
class ScreenFaderCallback;
class Sprite;

// A popup that lays one full-screen quad of a single colour (black) over everything below it and fades
// its opacity to the colour or from it over a number of seconds, or holds it covered. It never stops
// the state below from updating, and it tells its callback (if any) when a fade reaches either end. A
// fade only runs while the fader is on the popup stack. Main thread only.
class ScreenFader : public Popup
{
public:
    enum FadeState : int32_t {
        NONE = 0,
        FADING_TO_COLOR = 1,
        COVERED = 2,
        FADING_FROM_COLOR = 3,
        CLEAR = 4,
        HOLDING = 5,
    };

    ScreenFader();
    // callback (not owned, may be null) is told when a fade ends; it must outlive the fader.
    explicit ScreenFader(ScreenFaderCallback* callback);
    ~ScreenFader() override;

    void enter() override;
    // dt in seconds.
    void update(float dt) override;

    // Fades over duration seconds; a duration of 0 or less ends the fade in the next update.
    void fadeToColor(float duration);
    void fadeFromColor(float duration);
    // As fadeFromColor, but the first update leaves the quad whole and the fade runs on from there on
    // its own clock, so it ends when it would have: a level's first frame in play is drawn before its
    // new objects, particles and background have been through an update, and stays covered.
    void fadeFromColorCoveringFirstFrame(float duration);
    // Opacity 1 until the next fade starts.
    void hold();
    // Counts as covered without drawing anything: for a level loaded without a fade to the colour.
    void setCovered();
    void reset();
    void setActive(bool on) { Popup::setActive(on); }

    // NONE, COVERED or CLEAR: no fade runs.
    bool isIdle() const;
    bool isCovered() const { return state == COVERED; }
    bool isClear() const { return state == CLEAR; }
    FadeState getState() const { return state; }
    // The quad's opacity, 0..1.
    float getOpacity() const;

private:
    void setOpacity(float opacity);
    // The quad at the opacity, active, the state next and the clock at 0.
    void start(FadeState next, float opacity);

    std::unique_ptr<Scene> scene;
    // The next update of a fade from the colour keeps the quad whole.
    bool coverNextUpdate = false;
    float elapsed = 0.0f;
    std::unique_ptr<Sprite> sprite;
    FadeState state = NONE;
    float duration = 0.0f;
    ScreenFaderCallback* callback = nullptr;
    Vectormath::Aos::Vector3 color{0.0f, 0.0f, 0.0f};
};
