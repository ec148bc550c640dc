#pragma once

#include <string>

// The path of a chunk map's compiled companion file: the map's path with every ".tmx" turned into
// ".bin". The content folder may hold one as shipped; the game writes its own at the same relative path
// inside the user data folder.
std::string getCompanionPath(const std::string& mapPath);
