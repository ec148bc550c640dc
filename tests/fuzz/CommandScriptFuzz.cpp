#include "ReaderFuzz.h"

#include "framework/PApplicationScript.h"

#include <cstddef>
#include <cstdint>
#include <string>

// One input as the command script of "pimlox @file": read from its file and cut into commands until
// the parser stops.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::initialiseOnce();
    const std::string path = Fuzz::writeInputFile("script", data, size);
    if (path.empty()) {
        return 0;
    }
    Ruviv::PApplicationScript script(nullptr, path.c_str());
    char* name = nullptr;
    char* arguments = nullptr;
    while (script.parseCommand(name, arguments)) {
    }
    return 0;
}
