#pragma once

#include <string>

// Chunk names come from level files and the secret-level save and become part of the map's path and
// of the compiler's arguments. A name is accepted when it is relative: components of the characters
// A-Z, a-z, 0-9, '_', '.', ' ' and '-' joined by "/", none of them empty or "..".
bool isValidChunkName(const std::string& name);
