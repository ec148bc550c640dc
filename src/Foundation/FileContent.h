#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole of path in a directory URL ("file:" and a folder) through the engine's file stream
// into content, followed by one zero byte. A file that cannot be opened gives the zero byte alone, as
// an empty file does. False, with content empty, only when memory ran out. Any thread.
bool readFileContent(const std::string& path, const std::string& directoryUrl, std::vector<uint8_t>& content);
// The same for a file that may hold at most limit bytes: a longer one, or one the stream finds damaged,
// reads as a missing one (the zero byte alone) after one line naming it on the print callback.
bool readFileContent(const std::string& path, const std::string& directoryUrl, std::vector<uint8_t>& content,
                     size_t limit);
