#include "Presentation/SpriteFont.h"
#include "Presentation/TextMeshes.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A font of three glyphs and "*", as the shipped font has.
std::vector<uint8_t> fontBytes()
{
    const int32_t records[4][5] = {{'A', 0, 0, 10, 20}, {'B', 10, 0, 12, 22}, {'*', 22, 0, 8, 9}, {' ', 30, 0, 5, 1}};
    std::vector<uint8_t> bytes = {4, 0, 0, 0};
    for (const auto& record : records) {
        bytes.push_back(static_cast<uint8_t>(record[0]));
        bytes.push_back(static_cast<uint8_t>(record[0] >> 8));
        for (int i = 1; i < 5; ++i) {
            for (int shift = 0; shift < 32; shift += 8) {
                bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(record[i]) >> shift));
            }
        }
    }
    return bytes;
}

} // namespace

// The first two bytes pick the alignments, the rest is wide text of 32-bit code points: every quad the
// layout gives is finite and, once aligned, inside bounds of the block's size around the origin.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const SpriteFont font("fuzz", fontBytes());
    if (size < 2) {
        return 0;
    }
    std::wstring text;
    for (size_t i = 2; i + 4 <= size; i += 4) {
        uint32_t value = 0;
        for (int b = 0; b < 4; ++b) {
            value |= static_cast<uint32_t>(data[i + static_cast<size_t>(b)]) << (8 * b);
        }
        text.push_back(static_cast<wchar_t>(value));
    }
    TextBuild build;
    build.font = &font;
    layoutText(build, text, 2.0f);
    const Rectanglef before = getTextBounds(build.quads);
    alignText(build, data[0] % 3, data[1] % 3);
    const Rectanglef after = getTextBounds(build.quads);
    if (!std::isfinite(after.size.x) || !std::isfinite(after.size.y) ||
        std::fabs(after.size.x - before.size.x) > 1.0f || std::fabs(after.size.y - before.size.y) > 1.0f ||
        after.getLeft() > 0.5f || after.getTop() > 0.5f || after.getRight() < -0.5f || after.getBottom() < -0.5f) {
        std::abort();
    }
    return 0;
}
