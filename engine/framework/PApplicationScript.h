#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PApplication;

// The text of a command script and the position of the next command.
class PApplicationScriptBuffer
{
public:
    // The longest script read.
    static constexpr size_t kMaximumScriptBytes = size_t{1} << 20;

    // Reads the whole file (opened through the engine's file stream, no directory); a missing,
    // unreadable or empty file, or one longer than kMaximumScriptBytes (reported), leaves no text.
    explicit PApplicationScriptBuffer(const char* fileName);
    virtual ~PApplicationScriptBuffer();
    PApplicationScriptBuffer(const PApplicationScriptBuffer&) = delete;
    PApplicationScriptBuffer& operator=(const PApplicationScriptBuffer&) = delete;

    bool hasText() const { return text != nullptr; }

protected:
    // Engine block with a NUL after the file's bytes; null without text.
    char* text = nullptr;
    size_t size = 0;
    char* cursor = nullptr;
};

// A command script: a table of named commands and the dispatcher that runs one command per call.
// A command is a name, "(", an argument text without ")", ")", then white space or the end; names
// match without regard to case, and text right after ")" up to the next white space belongs to the
// command and is skipped. Main thread only.
class PApplicationScript : public PApplicationScriptBuffer
{
public:
    // Runs one command for the application with its raw argument text; false ends the script.
    using CommandFunction = bool (*)(PApplication& application, const char* arguments);
    static constexpr size_t kNameSize = 60;

    PApplicationScript(PApplication* application, const char* fileName);
    ~PApplicationScript() override;

    // Adds a command (up to 59 characters of the name are kept); nothing when the table cannot grow.
    void addCommand(CommandFunction function, const char* name);
    // Parses and runs the next command: its result; false at the end of the script, for a badly
    // formed command and for an unknown one (both reported).
    bool runNextCommand();
    // Cuts the next command out of the text: false at the end of the script (silently), when no
    // "(" or ")" follows (silently) and for a badly formed command (reported).
    bool parseCommand(char*& name, char*& arguments);

private:
    struct Command
    {
        CommandFunction function = nullptr;
        char name[kNameSize] = {};
    };

    Command* commands = nullptr;
    uint32_t commandCount = 0;
    uint32_t commandCapacity = 0;
    PApplication* application = nullptr;
};

// The script with the built-in commands, in this order: RenderFrame(file), Animate(seconds),
// Keypress(character), Mousepress(x,y), StartFrame(), CollectProfile(), Quit(), KeyDown(key),
// KeyUp(key). KeyDown holds a key of keyboard 0 until KeyUp releases it, so the game ticks of the
// Animate commands between them see it held; a key is a character or one of the names up, down, left,
// right, return, escape, backspace, space. Animate polls the input before its tick.
//
// A game adds commands of its own with registerCommand before the application starts; every script
// gets them after the built-in ones, so a built-in name cannot be taken over.
class PApplicationScriptProxy final : public PApplicationScript
{
public:
    // The most commands a game registers.
    static constexpr uint32_t kMaximumRegisteredCommands = 16;

    PApplicationScriptProxy(PApplication* application, const char* fileName);

    // Adds a command to the scripts made from now on (the name is kept as given: a literal); false
    // (nothing added) for a null function or name, or beyond kMaximumRegisteredCommands. Main
    // thread, before the application starts.
    static bool registerCommand(CommandFunction function, const char* name);
    // Forgets the registered commands.
    static void clearRegisteredCommands();
    // What Animate(seconds) does: begins a frame of the per-frame allocator, polls the input,
    // advances the frame clock by seconds and runs the application's Animate; its result. For the
    // registered commands that step the game (a Render after it in the same step shares its frame).
    static bool advance(PApplication& application, float seconds);

private:
    static bool renderFrame(PApplication& application, const char* arguments);
    static bool animate(PApplication& application, const char* arguments);
    static bool keypress(PApplication& application, const char* arguments);
    static bool mousepress(PApplication& application, const char* arguments);
    static bool doNothing(PApplication& application, const char* arguments);
    static bool quit(PApplication& application, const char* arguments);
    static bool keyDown(PApplication& application, const char* arguments);
    static bool keyUp(PApplication& application, const char* arguments);
};

} // namespace Ruviv
