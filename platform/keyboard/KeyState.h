#pragma once

namespace Platform {

// Which keys are held at this moment, by key code 0-255 (letters by their upper-case character, as
// the asynchronous key state numbers them): the window layer records presses and releases as its
// events arrive, and code that polls a key mid-frame reads them. Codes outside 0-255 are never held.
// Any thread.
bool isKeyDown(int code);
void setKeyDown(int code, bool down);

} // namespace Platform
