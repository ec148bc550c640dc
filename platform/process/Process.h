#pragma once

#include <string>
#include <vector>

namespace Platform {

// How a program run ended.
struct ProcessResult
{
    enum class Outcome
    {
        // The program could not be started (no such file, not executable, no resources) or not be
        // waited for.
        Failed,
        // It ended by calling exit; status holds its exit status.
        Exited,
        // A signal ended it; status holds the signal's number.
        Signalled,
    };
    Outcome outcome = Outcome::Failed;
    int status = 0;
    // Why it failed (the system's error text); empty otherwise.
    std::string error;

    // Ended by exit with the status 0.
    bool succeeded() const { return outcome == Outcome::Exited && status == 0; }
};

// Runs the program at arguments[0] (a path, not looked up in PATH) with the argument vector as it
// stands, without a command interpreter, so no argument is split, quoted or expanded. The program
// inherits the environment, standard output and standard error; its standard input is /dev/null, and
// it starts with no signal blocked and every signal at its default action.
// Waits until it ends. Several runs may be under way at once on different threads. An empty vector
// starts nothing.
ProcessResult runProcess(const std::vector<std::string>& arguments);
// Starts the program as runProcess does and returns at once, leaving it to run on; false with the
// system's reason in error when it could not be started. Nothing waits for it.
bool startProcess(const std::vector<std::string>& arguments, std::string& error);
// Replaces the running process with the program at arguments[0] (a path, not looked up in PATH),
// given the argument vector as it stands and the same environment, without a command interpreter:
// the process keeps its id, its parent and its terminal, standard input, output and error. Every
// other open file is closed in the new program, and it starts with no signal blocked. Returns only
// when the program cannot be started: false, with the system's reason in error, and the running
// process goes on as before.
bool replaceProcess(const std::vector<std::string>& arguments, std::string& error);

} // namespace Platform
