#include "Foundation/TiledLayerData.h"

#include "xml/TinyXmlText.h"
#include "xml/XMLNesting.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// The first four bytes (little-endian) give the layer's cell count, up to one past the largest map; the
// rest is the text of a tile layer's "data" element in any form. A decoded layer has exactly one gid per
// cell, a refused one gives a reason, and no input decodes for a count above the limit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    const uint32_t raw =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    const int64_t cells = int64_t(raw % uint32_t(kMaxTiledMapCells + 2));
    // As every reader here does: the text made safe for TinyXML's entity look-ahead past its end.
    const std::string text =
        Platform::makeTinyXmlText(std::string(reinterpret_cast<const char*>(data + 4), size - 4));
    if (Platform::measureXmlNesting(text.c_str(), 64) > 64) {
        return 0;
    }
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* element = document.Error() ? nullptr : document.RootElement();
    if (element == nullptr) {
        return 0;
    }
    std::vector<uint32_t> gids;
    std::string error;
    if (decodeTiledLayerData(*element, cells, gids, error)) {
        if (int64_t(gids.size()) != cells || cells > kMaxTiledMapCells || !error.empty()) {
            std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    return 0;
}
