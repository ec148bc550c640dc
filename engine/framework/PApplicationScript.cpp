/*
 * Loads a text script of commands such as Animate(0.5) and runs them one at a time. The buffer
 * owns the text, runNextCommand has parseCommand cut the next name and argument string out of it
 * in place, and the name is looked up in a table of functions. The proxy fills that table with its
 * own commands and those registered beforehand. A command returns false to stop the run, which
 * ScriptedFrame passes on to onIdle. Commands drive the application by changing its input state
 * and calling its frame steps directly.
 */
#include "framework/PApplicationScript.h"

#include "framework/FWInputDevice.h"
#include "framework/PApplication.h"

#include "base/PFrameAllocator.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PFileStream.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace Ruviv {

namespace {

// The framework's character codes of the named keys a script may hold.
struct NamedKey
{
    const char* name;
    int code;
};

constexpr NamedKey kNamedKeys[] = {{"up", 30},     {"down", 31},   {"left", 29},     {"right", 28},
                                   {"return", 13}, {"escape", 27}, {"backspace", 8}, {"space", 32}};

// A single character stands for itself; otherwise a key name of any case. -1 for anything else.
int scriptKeyCode(const char* text)
{
    // Case matters for single characters, so q and Q give 113 and 81, while UP and up both give
    // 30. An empty string matches no name and gives -1.
    if (text[0] != '\0' && text[1] == '\0') {
        return static_cast<unsigned char>(text[0]);
    }
    for (const NamedKey& key : kNamedKeys) {
        if (strcasecmp(text, key.name) == 0) {
            return key.code;
        }
    }
    return -1;
}

bool isWhite(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

struct RegisteredCommand
{
    PApplicationScript::CommandFunction function = nullptr;
    const char* name = nullptr;
};

// Shared by all proxies and copied into each at construction, so a command registered later does
// not reach an existing one. The name pointers are stored as given and must stay valid until then.
RegisteredCommand registeredCommands[PApplicationScriptProxy::kMaximumRegisteredCommands];
uint32_t registeredCommandCount = 0;

} // namespace

PApplicationScriptBuffer::PApplicationScriptBuffer(const char* fileName)
{
    PFileStream* stream = new PFileStream(fileName, nullptr, true);
    if (stream == nullptr) {
        return;
    }
    if (stream->isOpen()) {
        size_t total = 0;
        void* block = nullptr;
        const PResult result = stream->readAllAtMost(kMaximumScriptBytes, true, block, total);
        if (result == PE_RESULT_OUT_OF_RANGE) {
            Ruviv::printf("Command script %s is longer than %zu bytes and is not run\n", fileName,
                          kMaximumScriptBytes);
        }
        // total counts one byte beyond the text, so 1 means an empty script. Its block is freed
        // here and text is not set, which parseCommand takes as nothing to run.
        if (block != nullptr && total > 1) {
            text = static_cast<char*>(block);
            size = total - 1;
            cursor = text;
        } else {
            PMemory::freeAligned(block);
        }
        stream->close();
    }
    delete stream;
}

PApplicationScriptBuffer::~PApplicationScriptBuffer()
{
    PMemory::freeAligned(text);
}

PApplicationScript::PApplicationScript(PApplication* owner, const char* fileName)
    : PApplicationScriptBuffer(fileName), application(owner)
{
}

PApplicationScript::~PApplicationScript()
{
    PMemory::freeAligned(commands);
}

void PApplicationScript::addCommand(CommandFunction function, const char* name)
{
    // The table grows from 0 to 16, then doubles to 32, 64 and so on. If the allocation fails, the
    // new command is dropped and the old table stays in use.
    if (commandCount == commandCapacity) {
        uint32_t capacity = commandCapacity * 2 > 16 ? commandCapacity * 2 : 16;
        Command* grown = static_cast<Command*>(PMemory::allocate(sizeof(Command) * capacity));
        if (grown == nullptr) {
            return;
        }
        for (uint32_t i = 0; i < capacity; ++i) {
            // The block is raw memory, so every entry is constructed, the spare ones included. The
            // old table is freed only after its entries are copied.
            new (&grown[i]) Command(i < commandCount ? commands[i] : Command());
        }
        PMemory::freeAligned(commands);
        commands = grown;
        commandCapacity = capacity;
    }
    Command& command = commands[commandCount++];
    command.function = function;
    // The name is copied and cut to kNameSize - 1 characters, leaving room for the terminator.
    size_t length = strnlen(name, kNameSize - 1);
    std::memcpy(command.name, name, length);
    command.name[length] = '\0';
}

bool PApplicationScript::parseCommand(char*& name, char*& arguments)
{
    if (text == nullptr) {
        return false;
    }
    char* end = text + size;
    while (cursor < end && isWhite(*cursor)) {
        ++cursor;
    }
    if (cursor >= end) {
        return false;
    }
    char* start = cursor;
    // Both searches begin at the command's first character and take the first match, so arguments
    // may contain spaces but not a closing bracket. With either bracket absent from the remaining
    // text, the script ends here.
    char* open = static_cast<char*>(std::memchr(start, '(', static_cast<size_t>(end - start)));
    char* close = static_cast<char*>(std::memchr(start, ')', static_cast<size_t>(end - start)));
    if (open == nullptr || close == nullptr) {
        return false;
    }
    // Whatever touches the closing bracket is skipped up to the next white space, so the semicolon
    // in Quit(); is ignored.
    char* commandEnd = close + 1;
    while (commandEnd < end && !isWhite(*commandEnd)) {
        ++commandEnd;
    }
    // Moved on before the text is cut, so the next call starts behind this command whether or not
    // it was well formed.
    cursor = commandEnd;
    // Rejects a missing name, as in (5), and a closing bracket ahead of the opening one. For
    // Animate(0.5) the two brackets become terminators, giving Animate and 0.5. Both pointers
    // refer to the script's own text and are valid as long as it is.
    if (start < open && open < close) {
        *open = '\0';
        *close = '\0';
        name = start;
        arguments = open + 1;
        return true;
    }
    // The rest of the command as it stands, cut at its end so the report stays one line.
    char saved = commandEnd < end ? *commandEnd : '\0';
    if (commandEnd < end) {
        *commandEnd = '\0';
    }
    Ruviv::printf("Badly formed command %s\n", start);
    if (commandEnd < end) {
        *commandEnd = saved;
    }
    return false;
}

bool PApplicationScript::runNextCommand()
{
    char* name = nullptr;
    char* arguments = nullptr;
    if (!parseCommand(name, arguments)) {
        return false;
    }
    for (uint32_t i = 0; i < commandCount; ++i) {
        // Names match in any case, and the first match in the table wins.
        if (strcasecmp(commands[i].name, name) == 0) {
            return application != nullptr && commands[i].function(*application, arguments);
        }
    }
    Ruviv::printf("Unrecognised command %s(%s)\n", name, arguments);
    return false;
}

PApplicationScriptProxy::PApplicationScriptProxy(PApplication* owner, const char* fileName)
    : PApplicationScript(owner, fileName)
{
    addCommand(renderFrame, "RenderFrame");
    addCommand(animate, "Animate");
    addCommand(keypress, "Keypress");
    addCommand(mousepress, "Mousepress");
    // Accepted and ignored, so scripts containing these names carry on instead of stopping at an
    // unrecognised command.
    addCommand(doNothing, "StartFrame");
    addCommand(doNothing, "CollectProfile");
    addCommand(quit, "Quit");
    addCommand(keyDown, "KeyDown");
    addCommand(keyUp, "KeyUp");
    // Added last, so a registered command cannot replace a built-in one of the same name.
    for (uint32_t i = 0; i < registeredCommandCount; ++i) {
        addCommand(registeredCommands[i].function, registeredCommands[i].name);
    }
}

bool PApplicationScriptProxy::registerCommand(CommandFunction function, const char* name)
{
    if (function == nullptr || name == nullptr || registeredCommandCount == kMaximumRegisteredCommands) {
        return false;
    }
    registeredCommands[registeredCommandCount++] = RegisteredCommand{function, name};
    return true;
}

void PApplicationScriptProxy::clearRegisteredCommands()
{
    // Proxies already built keep their own copies of the commands.
    registeredCommandCount = 0;
}

bool PApplicationScriptProxy::renderFrame(PApplication& application, const char* arguments)
{
    beginFrameAllocation();
    bool result = application.Render();
    if (arguments[0] != '\0') {
        // The argument is the picture's file name. A failed screenshot does not stop the script;
        // only Render's result counts.
        static_cast<void>(application.saveScreenshot(arguments));
    }
    return result;
}

bool PApplicationScriptProxy::animate(PApplication& application, const char* arguments)
{
    float seconds = 0.0f;
    if (std::sscanf(arguments, "%f", &seconds) != 1) {
        // An argument that is not a number still runs one Animate step, with a frame time of 0.
        seconds = 0.0f;
    }
    return advance(application, seconds);
}

bool PApplicationScriptProxy::advance(PApplication& application, float seconds)
{
    // A scripted step is a frame of its own: the per-frame memory of four steps back is handed out
    // again. Without it, scripts that step without drawing (RealTime, Run) took a fresh chunk for
    // every frame's animation packets and held them all until the program ended.
    beginFrameAllocation();
    application.PollInput();
    // Time moves by the scripted amount, not the clock: from 2.0, Animate(0.5) gives 2.5 however
    // long the step took.
    application.frameTime = seconds;
    application.elapsedTime += seconds;
    return application.Animate();
}

bool PApplicationScriptProxy::keypress(PApplication& application, const char* arguments)
{
    FWInputDeviceKeyboard* keyboard = application.keyboards[0];
    if (keyboard == nullptr) {
        return false;
    }
    unsigned char code = static_cast<unsigned char>(arguments[0]);
    // The latch is set just for this HandleInput call, and only the first character of the
    // argument counts. No poll comes between, so keyHeld and the keyDown copy do not show the
    // press.
    keyboard->keyLatched[code] = 1;
    bool result = application.HandleInput();
    keyboard->keyLatched[code] = 0;
    return result;
}

bool PApplicationScriptProxy::keyDown(PApplication& application, const char* arguments)
{
    int code = scriptKeyCode(arguments);
    if (code < 0) {
        Ruviv::printf("Badly formed command KeyDown(%s)\n", arguments);
        return false;
    }
    // Takes effect at the next PollInput, such as the one an Animate command makes, and lasts
    // until KeyUp.
    application.scriptHeldKeys[code] = 1;
    return true;
}

bool PApplicationScriptProxy::keyUp(PApplication& application, const char* arguments)
{
    int code = scriptKeyCode(arguments);
    if (code < 0) {
        Ruviv::printf("Badly formed command KeyUp(%s)\n", arguments);
        return false;
    }
    application.scriptHeldKeys[code] = 0;
    return true;
}

bool PApplicationScriptProxy::mousepress(PApplication& application, const char* arguments)
{
    // Coordinates that do not parse leave the cursor where it is.
    int parsedX = 0;
    int parsedY = 0;
    int parsed = std::sscanf(arguments, "%d,%d", &parsedX, &parsedY);
    // Each coordinate falls back separately: 120,80 sets both, while 120 alone sets x and keeps y.
    int x = parsed >= 1 ? parsedX : application.mouseX;
    int y = parsed >= 2 ? parsedY : application.mouseY;
    application.mouseLeftLatched = true;
    application.inputActivity = true;
    // Zeroed so that the jump to the new position does not count as a drag.
    application.mouseDeltaX = 0;
    application.mouseDeltaY = 0;
    application.mouseX = x;
    application.mouseY = y;
    bool result = application.HandleInput();
    // Cleared again so that later frames do not see the same click.
    application.mouseLeftLatched = false;
    return result;
}

bool PApplicationScriptProxy::doNothing(PApplication&, const char*)
{
    return true;
}

bool PApplicationScriptProxy::quit(PApplication& application, const char*)
{
    application.requestQuit(true);
    // True, because the command itself succeeded; the run ends through the quit request.
    return true;
}

} // namespace Ruviv
