#include "Foundation/Constants.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/RootDirectory.h"

#include "core/PRuviv.h"

#include <cstdio>

// Starts as the program does on its game root, loads the constants from it and prints the root and
// the models folder the constants named.
int main()
{
    setRootDirectory(getDefaultRootDirectory());
    if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        return 1;
    }
    loadConstants();
    std::printf("%s\n%s\n", getRootDirectory().c_str(), PATHS_MODELS.c_str());
    Ruviv::terminate();
    return 0;
}
