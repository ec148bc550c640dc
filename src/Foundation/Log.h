#pragma once

#include "Foundation/Singleton.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

// How this machine takes part in the current game: mode 0 is local play, mode 1 online; guest is set on
// the machine that joined another player's room.
struct PlayMode
{
    int32_t mode = 0;
    bool guest = false;
};

// The game's log: one plain text file, "pimloxlog.txt" in the user data folder, emptied when the log
// starts and appended to one line at a time. Local play and the guest of an online game write it; the
// machine that created an online room leaves it untouched. Each line is opened, written and closed at
// once so it is on disk even when the process ends abnormally right after. Any thread; internally
// locked.
class Log : public Singleton<Log>
{
public:
    static constexpr char kFileName[] = "pimloxlog.txt";

    // Answers the current play mode; the network manager installs it.
    using PlayModeSource = PlayMode (*)();

    // The log in the user data folder.
    Log();
    // A log written to the given file (tests, tools).
    explicit Log(std::string path);
    ~Log() override;

    // The one log, built on the first call and destroyed at process exit; write drops its lines once
    // it is gone, so what a later destructor prints cannot reach a destroyed log.
    static Log& getInstance();

    // Appends text and "\n" to the one log instance.
    static void write(const std::string& text);
    // From now on every text the engine prints (Ruviv::printf) goes to stderr as before and, each of its
    // lines, to the log too: a file the engine finds damaged is named where the player's log is. Call
    // before other threads print.
    static void takeEnginePrints();
    // Appends text and "\n" to this log's file when the play mode lets this machine write it; a file
    // that cannot be opened loses the line silently.
    void writeLine(const std::string& text);

    // Installs the play mode query consulted when a log starts and on every line; null means local play.
    static void setPlayModeSource(PlayModeSource source);
    // True unless the mode is online play on the machine that created the room.
    static bool isWrittenIn(const PlayMode& playMode);

    const std::string& getPath() const { return path; }

private:
    // The file opened for appending, or null when the play mode forbids it or it cannot be opened.
    FILE* openForAppend();

    struct InstanceTag
    {
    };
    explicit Log(InstanceTag);

    std::string path;
    std::mutex mutex;
    bool isInstance = false;
};
