/*
 * Builds the bytes of split lists for tests: rectangles are first flattened to 32-bit integers,
 * which are then written low byte first.
 */
#include "SplitFile.h"

namespace LevelsTest {

std::vector<uint8_t> intBytes(const std::vector<int32_t>& values)
{
    std::vector<uint8_t> bytes;
    for (int32_t value : values) {
        // Unsigned, so that shifting a negative value is plain bit work: -2 becomes FE FF FF FF.
        const uint32_t bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(bits >> shift));
        }
    }
    return bytes;
}

std::vector<uint8_t> splitFile(const std::vector<std::vector<Rectanglei>>& lists)
{
    std::vector<int32_t> values;
    for (const std::vector<Rectanglei>& list : lists) {
        values.push_back(static_cast<int32_t>(list.size()));
        for (const Rectanglei& r : list) {
            values.insert(values.end(), {r.left, r.top, r.right - r.left, r.bottom - r.top});
        }
    }
    return intBytes(values);
}

} // namespace LevelsTest
