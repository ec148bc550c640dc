/*
 * Turns the tileset path written in a map into a path from the game's root by text alone, without
 * touching the disk. The source is screened first, then joined to the map's folder and cut at "/"
 * into a stack of components, which ".." pops. What is left on the stack is joined again. Each
 * refusal leaves resolved empty.
 */
#include "Foundation/TiledTilesetSource.h"

#include <vector>

namespace {

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ' ' || c == '-';
}

} // namespace

bool resolveTilesetSource(const std::string& mapPath, const std::string& source, std::string& resolved,
                          std::string& error)
{
    resolved.clear();
    if (source.empty()) {
        error = "the tileset source is empty";
        return false;
    }
    if (source.front() == '/' || source.find('\\') != std::string::npos ||
        source.find(':') != std::string::npos) {
        error = "the tileset source \"" + source + "\" is not a relative path";
        return false;
    }
    std::vector<std::string> parts;
    // The map's folder: every component of its path but the last.
    const size_t slash = mapPath.rfind('/');
    // The slash stays with the folder: "maps/a/x.tmx" and "../t.tsx" give "maps/a/../t.tsx", which
    // ends as "maps/t.tsx".
    const std::string joined =
        (slash == std::string::npos ? std::string() : mapPath.substr(0, slash + 1)) + source;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string part = joined.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // The stack starts with the map's folder, so ".." may climb as many levels as that
            // has. One more is refused at once, even if later components would lead back in.
            if (parts.empty()) {
                error = "the tileset source \"" + source + "\" leads out of the game's root";
                return false;
            }
            parts.pop_back();
            continue;
        }
        for (char c : part) {
            if (!isNameCharacter(c)) {
                error = "the tileset source \"" + source + "\" holds a character outside [A-Za-z0-9_. -]";
                return false;
            }
        }
        parts.push_back(part);
    }
    if (parts.empty()) {
        error = "the tileset source \"" + source + "\" names no file";
        return false;
    }
    for (const std::string& part : parts) {
        resolved += (resolved.empty() ? "" : "/") + part;
    }
    return true;
}
