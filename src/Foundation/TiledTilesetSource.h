#pragma once

#include <string>

// External tilesets of a Tiled map: a map's <tileset firstgid="..." source="x.tsx"/> names a tileset
// file by a path relative to the map's own folder. Only such files inside the game's root are followed,
// and a tileset file is never followed to another (Tiled writes none that do).

// The root-relative path of the tileset file that source names from the map at mapPath (root-relative,
// "/"-separated): the map's folder joined with source, "." and ".." resolved by their text. False with
// the reason in error for an empty or absolute source, a backslash, a path that climbs out of the root,
// or a component with characters outside [A-Za-z0-9_. -]. Pure; any thread.
bool resolveTilesetSource(const std::string& mapPath, const std::string& source, std::string& resolved,
                          std::string& error);
