/*
 * Keeps recent text lines in a process-wide ring and draws them through the debug font. Printing
 * stamps a line with the time and its wrapped height, expiry switches old lines off, and drawing
 * walks back from the newest by those heights. Initialising comes first, since printing, resizing,
 * expiring and drawing return at once until then; resizing follows, as it sets the screen size
 * that wrapping and placement use.
 */
#include "framework/FWDebugConsole.h"

#include "framework/FWDebugFont.h"
#include "framework/FWTimer.h"

#include "base/PPrint.h"

#include <cstdarg>
#include <cstring>

namespace Ruviv {

namespace {

struct ConsoleLine
{
    char text[kFWConsoleLineSize] = {};
    FWTime time = 0;
    bool active = false;
    int height = 0;
    int length = 0;
};

struct ConsoleState
{
    bool enabled = false;
    float displayTime = 5.0f;
    int writeIndex = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    ConsoleLine lines[kFWConsoleLines];
};

ConsoleState console;

float ageOf(const ConsoleLine& line)
{
    return toSecondsFloat(elapsed(getCurrentTime(), line.time));
}

// The result depends on the font's margins as well as the screen width; stored lines are measured
// again only by consoleResize.
int measureHeight(const char* text)
{
    int width = 0;
    int height = 0;
    measureText(text, console.screenWidth, width, height);
    return height;
}

} // namespace

void consoleInitialise()
{
    console.enabled = true;
    console.displayTime = 5.0f;
    console.writeIndex = 0;
    for (ConsoleLine& line : console.lines) {
        line = ConsoleLine();
    }
}

void consolePrint(const char* text)
{
    if (!console.enabled || text == nullptr) {
        return;
    }
    ConsoleLine& line = console.lines[console.writeIndex % kFWConsoleLines];
    line.active = true;
    line.time = getCurrentTime();
    line.height = measureHeight(text);
    // The cap of 254 puts the terminator at index 254 at most, inside the 256-byte line.
    size_t length = strnlen(text, kFWConsoleLineSize - 2);
    std::memcpy(line.text, text, length);
    line.text[length] = '\0';
    line.length = static_cast<int>(length);
    console.writeIndex = (console.writeIndex + 1) % kFWConsoleLines;
}

void consolePrintf(const char* format, ...)
{
    char buffer[kFWConsoleLineSize];
    va_list args;
    va_start(args, format);
    formatText(buffer, sizeof(buffer), format, args);
    va_end(args);
    consolePrint(buffer);
}

void consoleExpire()
{
    if (!console.enabled) {
        return;
    }
    for (ConsoleLine& line : console.lines) {
        if (line.active && ageOf(line) >= console.displayTime) {
            line.active = false;
        }
    }
}

void consoleResize(int width, int height)
{
    if (!console.enabled) {
        return;
    }
    console.screenWidth = width;
    console.screenHeight = height;
    for (ConsoleLine& line : console.lines) {
        if (line.active) {
            line.height = measureHeight(line.text);
        }
    }
}

void consoleDraw()
{
    if (!console.enabled) {
        return;
    }
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    getMargins(left, right, top, bottom);
    // writeIndex is the next slot to fill, so the newest line is one before it; adding 128 first
    // turns slot 0 into 127 rather than -1.
    int index = (console.writeIndex + kFWConsoleLines - 1) % kFWConsoleLines;
    // The font adds the top margin to the cursor, so it is taken off here: at height 600 with
    // margins of 40, y starts at 520 and a 10-pixel line is drawn from 550.
    int y = console.screenHeight - (top + bottom);
    for (int visited = 0; visited < kFWConsoleLines; ++visited) {
        ConsoleLine& line = console.lines[index];
        // Lines get older going back, so the first inactive one ends the walk.
        if (!line.active || y - 9 < 0) {
            break;
        }
        y -= line.height;
        setCursor(0, y);
        setColour(1.0f, 1.0f, 1.0f, 1.0f - ageOf(line) / console.displayTime);
        drawText(line.text, static_cast<size_t>(line.length));
        index = index == 0 ? kFWConsoleLines - 1 : index - 1;
    }
}

FWConsoleLineInfo consoleGetLine(int index)
{
    FWConsoleLineInfo info;
    if (index >= 0 && index < kFWConsoleLines) {
        // The index is a ring slot, not an age, and the text pointer aims into the ring, so a
        // later print to that slot changes what it reads.
        const ConsoleLine& line = console.lines[index];
        info.text = line.text;
        info.active = line.active;
        info.height = line.height;
        info.length = line.length;
    }
    return info;
}

int consoleGetWriteIndex()
{
    return console.writeIndex;
}

bool consoleIsEnabled()
{
    return console.enabled;
}

} // namespace Ruviv
