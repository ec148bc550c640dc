#include "framework/FWCommandLine.h"
#include "framework/FWWindow.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string& argumentsPath()
{
    static const std::string path = "/tmp/pimlox_fuzz_args_" + std::to_string(getpid()) + ".txt";
    return path;
}

} // namespace

// One input as the start-up arguments file: read as the window reads it, then cut into words, every
// one of which must lie inside the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(argumentsPath().c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !written) {
        return 0;
    }
    char* text = Ruviv::readArgumentsFile(argumentsPath().c_str());
    if (text == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(text);
    int argc = -1;
    char** argv = Ruviv::splitCommandLine(text, argc);
    for (int i = 0; i < argc; ++i) {
        if (argv[i] < text || argv[i] > text + length) {
            std::abort();
        }
    }
    delete[] argv;
    delete[] text;
    return 0;
}
