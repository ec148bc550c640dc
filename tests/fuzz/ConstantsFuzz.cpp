#include "Foundation/ConstantsFile.h"
#include "Foundation/TextFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// One input read as a constants file: every line split and stored. Stored texts must come out lower
// case whatever the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    clearConstantTables();
    TextFileReader reader =
        TextFileReader::fromText(std::string_view(reinterpret_cast<const char*>(data), size));
    while (!reader.isEof()) {
        std::vector<std::string> tokens = splitConstantsLine(reader.readLine());
        if (!tokens.empty()) {
            storeConstant(tokens);
        }
    }
    for (const auto& [key, value] : stringConstants) {
        for (char c : value) {
            if (c >= 'A' && c <= 'Z') {
                std::abort();
            }
        }
    }
    return 0;
}
