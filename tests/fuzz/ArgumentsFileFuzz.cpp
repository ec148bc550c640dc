#include "ReaderFuzz.h"

#include "framework/FWCommandLine.h"
#include "framework/FWWindow.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// One input as the start-up arguments file: read as the window reads it, then cut into words, every
// one of which must lie inside the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = Fuzz::writeInputFile("arguments", data, size);
    char* text = path.empty() ? nullptr : Ruviv::readArgumentsFile(path.c_str());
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
