#pragma once

#include "Foundation/Sha1.h"

#include <string>
#include <vector>

// The build step that makes the data-file integrity table: it digests the guarded files of a staged
// game root and writes the rows as a C++ source that the program compiles in.
namespace IntegrityTable {

struct Row
{
    // Relative to the root, forward slashes.
    std::string path;
    Sha1::Digest digest{};
};

// The guarded files of the root: the regular files constants/*.txt, content/animations/*.xml,
// content/audio/fmodpc/*.fev, content/decorationsets/*.txt, content/levelmen/*.xml,
// content/levels/*.txt, content/levels/chunks/*.tmx, content/menus/*.xml and *.txt,
// content/textures/icons/*.png, content/totem/*.xml and content/workspace/*.xml, sorted by path byte
// for byte, each with the SHA-1 of its raw bytes. A folder that is missing adds nothing; false, with error set, when the root
// is not a folder or a file cannot be read.
bool collectRows(const std::string& root, std::vector<Row>& rows, std::string& error);

// The C++ source defining shippedIntegrityTable() over rows.
std::string writeSource(const std::vector<Row>& rows);

// Writes text to path through a temporary file renamed over it, and only when the file does not
// already hold exactly text (so an unchanged table compiles nothing again). False, with error set,
// when writing fails.
bool writeIfChanged(const std::string& path, const std::string& text, std::string& error);

} // namespace IntegrityTable
