#pragma once

// The owner's side of a screen fader: told when a running fade has reached either end. Main thread
// only.
class ScreenFaderCallback
{
public:
    virtual ~ScreenFaderCallback() = default;
    // The picture is fully visible (opacity 0).
    virtual void onCleared() = 0;
    // The picture is fully covered (opacity 1).
    virtual void onCovered() = 0;
};
