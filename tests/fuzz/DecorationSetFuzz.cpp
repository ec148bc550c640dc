#include "Levels/DecorationSets.h"

#include "Foundation/TextFileReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// The input is a decoration set file: its lines become the set's model names. Every name is a piece of
// the text up to its first zero byte, holds no line break, and the names never outnumber the line feeds
// by more than one.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    TextFileReader reader = TextFileReader::fromText(bytes);
    const std::vector<std::string> names = readDecorationSetLines(reader);
    size_t lineFeeds = 0;
    for (char c : text) {
        lineFeeds += c == '\n' ? 1 : 0;
    }
    size_t characters = 0;
    for (const std::string& name : names) {
        if (name.find('\n') != std::string::npos || name.find('\r') != std::string::npos) {
            std::abort();
        }
        characters += name.size();
    }
    if (names.size() > lineFeeds + 1 || characters > text.size() || !reader.isEof()) {
        std::abort();
    }
    return 0;
}
