#include "Foundation/SeamLog.h"

#include "Foundation/Log.h"

#include <cstring>
#include <string>
#include <vector>

void logEmptySeam(const char* seam)
{
    // Empty seams are asked many times a frame (a hidden-database query per drawn database): the
    // check allocates nothing, and the names logged are few.
    static std::vector<const char*> logged;
    for (const char* name : logged) {
        if (name == seam) {
            return;
        }
    }
    for (const char* name : logged) {
        if (std::strcmp(name, seam) == 0) {
            return;
        }
    }
    logged.push_back(seam);
    Log::write(std::string(seam) + ": nothing registered");
}
