#pragma once

// What the keyboard devices read of the application: the key query of keyboard device 0 and the
// mouse motion recorded since the last game tick. The application installs itself at start-up.
// Main thread only.
class ApplicationInput
{
public:
    virtual ~ApplicationInput() = default;
    // Key codes of the framework's character map: lower- or upper-case letters, 8 backspace,
    // 13 return, 27 escape, 28-31 arrow right, left, up, down, 32 space.
    virtual bool isKeyDown(int code) const = 0;
    // Mouse motion counts of the current game tick.
    virtual void getTickMouseMotion(int& x, int& y) const = 0;
};

// Installs the application's answers (null: none, so no key is held and the mouse rests; the first
// query then logs once).
void setApplicationInput(const ApplicationInput* input);
const ApplicationInput& applicationInput();
