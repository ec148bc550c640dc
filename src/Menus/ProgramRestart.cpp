/*
 * Builds the command line of a new instance and has the running process replaced by it. Finding
 * the executable, reading the old words and replacing the process are functions held in one shared
 * object, so each can be exchanged before restartProgram calls them in that order.
 */
#include "Menus/ProgramRestart.h"

#include "Foundation/Log.h"

#include "process/Process.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace {

// The words the kernel shows for the process: NUL-separated, at most this many bytes read.
constexpr size_t kMaximumCommandLine = 1 << 16;

std::string readOwnExecutable()
{
    // With the error code a failed read does not throw; it becomes an empty path, on which
    // restartProgram gives up.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::vector<std::string> readOwnArguments()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string bytes;
    bytes.reserve(256);
    char c = 0;
    while (bytes.size() < kMaximumCommandLine && in.get(c)) {
        bytes.push_back(c);
    }
    std::vector<std::string> words;
    size_t from = 0;
    // The bytes of "game", NUL, "-w", NUL give two words: the first end is 4, so from becomes 5;
    // the next end is 7 and from becomes 8, the size. An empty word is kept, and bytes without a
    // closing NUL still form the last word.
    while (from < bytes.size()) {
        size_t end = bytes.find('\0', from);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        words.push_back(bytes.substr(from, end - from));
        from = end + 1;
    }
    return words;
}

ProgramRestart defaults()
{
    ProgramRestart restart;
    restart.readExecutablePath = readOwnExecutable;
    restart.readArguments = readOwnArguments;
    restart.replace = Platform::replaceProcess;
    return restart;
}

ProgramRestart& current()
{
    static ProgramRestart restart = defaults();
    return restart;
}

} // namespace

ProgramRestart& getProgramRestart()
{
    return current();
}

void setProgramRestart(ProgramRestart restart)
{
    // Each part is chosen on its own, so a test may replace only the last step.
    const ProgramRestart fallback = defaults();
    current().readExecutablePath = restart.readExecutablePath ? std::move(restart.readExecutablePath)
                                                              : fallback.readExecutablePath;
    current().readArguments = restart.readArguments ? std::move(restart.readArguments) : fallback.readArguments;
    current().replace = restart.replace ? std::move(restart.replace) : fallback.replace;
}

std::vector<std::string> restartArguments(const std::string& path, const std::vector<std::string>& words)
{
    std::vector<std::string> arguments{path};
    // With the path "/opt/game", the words "game", "@run" and "-w" become "/opt/game" and "-w".
    for (size_t i = 1; i < words.size(); ++i) {
        // A script plays one run; the new instance is the player's.
        if (words[i].empty() || words[i][0] != '@') {
            arguments.push_back(words[i]);
        }
    }
    return arguments;
}

bool restartProgram(std::string& error)
{
    ProgramRestart& restart = current();
    const std::string path = restart.readExecutablePath();
    if (path.empty()) {
        error = "the program's own file cannot be read";
    } else {
        const std::vector<std::string> arguments = restartArguments(path, restart.readArguments());
        // Written before the call, since a successful replacement does not come back here.
        Log::write("SettingsMenu: the program starts again in place to apply the display settings");
        if (restart.replace(arguments, error)) {
            // Only a replacement of the tests' own returns.
            return true;
        }
    }
    Log::write("SettingsMenu: the program cannot be started again (" + error + "); it runs on");
    return false;
}
