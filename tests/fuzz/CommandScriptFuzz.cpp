#include "ReaderFuzz.h"

#include "framework/PApplicationScript.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The script file every input is written to (one per fuzzing process).
const std::string& scriptPath()
{
    static const std::string path = "/tmp/pimlox_fuzz_script_" + std::to_string(getpid()) + ".txt";
    return path;
}

} // namespace

// One input as the command script of "pimlox @file": read from its file and cut into commands until
// the parser stops.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::initialiseOnce();
    std::FILE* file = std::fopen(scriptPath().c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        return 0;
    }
    Ruviv::PApplicationScript script(nullptr, scriptPath().c_str());
    char* name = nullptr;
    char* arguments = nullptr;
    while (script.parseCommand(name, arguments)) {
    }
    return 0;
}
