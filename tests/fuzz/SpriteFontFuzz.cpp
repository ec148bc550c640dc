#include "Presentation/SpriteFont.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// One input read as a sprite-font description: a count never walks past the bytes, and every glyph
// looked up afterwards is a real record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SpriteFont font("fuzz", std::vector<uint8_t>(data, data + size));
    if (font.getGlyphCount() > (size < 4 ? 0 : (size - 4) / 18)) {
        std::abort();
    }
    for (uint32_t code : {0u, 42u, 65u, 0xFFFFu}) {
        if (font.getGlyph(static_cast<uint16_t>(code)) == nullptr) {
            std::abort();
        }
    }
    return 0;
}
