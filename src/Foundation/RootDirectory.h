#pragma once

#include <string>

// The game's root directory: the directory URL ("file:" and a folder) that every game file is opened
// relative to (content paths, text, binary and XML files, the constants file, the content databases).
// Until the game context hands over the application's media directory it is "file:" followed by the
// process's working directory at the first call. Any thread; internally locked.

// A copy of the root directory URL.
std::string getRootDirectory();
// Makes url the root directory; the game context calls it when it is created. An empty url goes back
// to the working directory.
void setRootDirectory(std::string url);

// The name of the environment variable that names another game root than the staged one.
constexpr char kRootVariable[] = "PIMLOX_ROOT";
// The game root the program starts on, as a "file:" URL of an absolute folder: environmentRoot when it
// is given and not empty, else the folder "data" beside the executable at executablePath.
std::string chooseRootDirectory(const char* environmentRoot, const std::string& executablePath);
// chooseRootDirectory for this process: PIMLOX_ROOT, else "data" beside the running executable (the
// build tree's staged root beside pimlox). The game context hands it to setRootDirectory.
std::string getDefaultRootDirectory();
