#pragma once

#include <functional>
#include <string>
#include <vector>

// How the settings menu starts the program anew so that the window takes the saved display settings:
// the program's own file (/proc/self/exe) with the words it was started with, except "@" scripts,
// started without a shell; the running one then quits in order. Tests replace the parts. Main thread
// only.
struct ProgramRestart
{
    // The program's own file; empty when it cannot be read.
    std::function<std::string()> readExecutablePath;
    // The words the program was started with, its own name first.
    std::function<std::vector<std::string>()> readArguments;
    // Starts the program of arguments[0]; false with the reason in error.
    std::function<bool(const std::vector<std::string>& arguments, std::string& error)> start;
    // Ends the running program in order.
    std::function<void()> quit;
};

// The parts in use; by default those of the running process.
ProgramRestart& getProgramRestart();
// Replaces the parts; an empty part falls back to its default.
void setProgramRestart(ProgramRestart restart);
// The arguments of the new instance: the path, then the old words after the first without the "@"
// scripts.
std::vector<std::string> restartArguments(const std::string& path, const std::vector<std::string>& words);
// Starts the new instance and quits once it runs; false with the reason in error (logged) when it did
// not start, and the program runs on.
bool restartProgram(std::string& error);
