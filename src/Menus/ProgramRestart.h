#pragma once

#include <functional>
#include <string>
#include <vector>

// How the settings menu starts the program anew so that the window takes the saved display settings:
// the running process is replaced in place by the program's own file (/proc/self/exe) with the words
// it was started with, except "@" scripts, and its environment, without a shell; so it keeps its
// parent and its terminal. Tests replace the parts. Main thread only.
struct ProgramRestart
{
    // The program's own file; empty when it cannot be read.
    std::function<std::string()> readExecutablePath;
    // The words the program was started with, its own name first.
    std::function<std::vector<std::string>()> readArguments;
    // Replaces the running process with the program of arguments[0]; returns only when that failed,
    // false with the reason in error.
    std::function<bool(const std::vector<std::string>& arguments, std::string& error)> replace;
};

// The parts in use; by default those of the running process.
ProgramRestart& getProgramRestart();
// Replaces the parts; an empty part falls back to its default.
void setProgramRestart(ProgramRestart restart);
// The arguments of the new instance: the path, then the old words after the first without the "@"
// scripts.
std::vector<std::string> restartArguments(const std::string& path, const std::vector<std::string>& words);
// Replaces the process with the new instance; returns only when that failed: false with the reason
// in error (logged), and the program runs on.
bool restartProgram(std::string& error);
