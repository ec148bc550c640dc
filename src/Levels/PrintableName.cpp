#include "Levels/PrintableName.h"

std::string printableName(const std::string& name)
{
    std::string shown = name;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
            c = '?';
        }
    }
    return shown;
}
