#include "framework/PFontRasteriser.h"

#include "base/PPrint.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A face that does not open prints "Error"; that is expected here.
class Quiet : public Ruviv::PPrintfCallback
{
public:
    void print(const char*) override {}
};

} // namespace

// One input as a font file, opened by FreeType at two pixel sizes (the last byte picks the second)
// and made to measure and draw a line of Latin, accented and Cyrillic text: a face that opens draws a
// bitmap within the rasteriser's limits; one that does not leaves no face.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Quiet quiet;
    Ruviv::setPrintCallback(&quiet);
    static Ruviv::PFontRasteriser rasteriser;
    const uint32_t sizes[] = {12, 1 + (size > 0 ? data[size - 1] % 96u : 0u)};
    for (const uint32_t pixels : sizes) {
        if (!rasteriser.openFace(data, size, pixels)) {
            if (rasteriser.hasFace()) {
                std::abort();
            }
            continue;
        }
        for (const bool draw : {false, true}) {
            if (rasteriser.render("Pim & Lox \xC3\x84\xC3\xB6\xC3\x9F 0123 \xD0\x96\xD1\x8F\nW", draw) ==
                    Ruviv::PE_RESULT_NO_ERROR &&
                (rasteriser.width > Ruviv::PFontRasteriser::kMaximumBitmapSide ||
                 rasteriser.height > Ruviv::PFontRasteriser::kMaximumBitmapSide ||
                 rasteriser.bitmapSize > Ruviv::PFontRasteriser::kMaximumBitmapBytes)) {
                std::abort();
            }
        }
        rasteriser.closeFace();
    }
    return 0;
}
