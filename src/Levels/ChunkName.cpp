/*
 * Checks a chunk name from front to back, cutting it at each slash and stopping at the first
 * component that breaks the rule.
 */
#include "Levels/ChunkName.h"

#include <string_view>

namespace {

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == ' ' || c == '-';
}

} // namespace

bool isValidChunkName(const std::string& name)
{
    std::string_view rest = name;
    while (true) {
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component.empty() || component == "..") {
            return false;
        }
        for (char c : component) {
            if (!isNameCharacter(c)) {
                return false;
            }
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        // After "a/" the rest is empty, so the next round finds an empty component and refuses the
        // name.
        rest.remove_prefix(slash + 1);
    }
}
