#pragma once

namespace Ruviv {

// The debug text console: a ring of 128 lines drawn over the frame through the debug font, newest at
// the bottom, each fading out over 5 seconds. The window drives it. Process-wide state; main
// thread only. Times come from the frame timer's sample (FWTimer.h).
constexpr int kFWConsoleLines = 128;
constexpr int kFWConsoleLineSize = 256;

// Enables the console with a display time of 5 seconds and every line empty.
void consoleInitialise();
// Writes the text (at most 254 characters are kept) into the next line, overwriting the oldest.
void consolePrint(const char* text);
// Formats into a 256-byte buffer (longer text is cut) and prints it.
void consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Lines shown for the display time or longer become inactive.
void consoleExpire();
// Draws the active lines upwards from the bottom margin, newest first, each with alpha
// 1 - age / display time.
void consoleDraw();
// New screen size: every active line is measured again for the new width.
void consoleResize(int width, int height);

// What the console holds, for tests and tools.
struct FWConsoleLineInfo
{
    const char* text = "";
    bool active = false;
    int height = 0;
    int length = 0;
};
FWConsoleLineInfo consoleGetLine(int index);
int consoleGetWriteIndex();
bool consoleIsEnabled();

} // namespace Ruviv
