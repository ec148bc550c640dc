#include "base/PHashName.h"

namespace Ruviv {

namespace {

constexpr uint32_t kStep1 = 33;
constexpr uint32_t kStep2 = kStep1 * 33;
constexpr uint32_t kStep3 = kStep2 * 33;
constexpr uint32_t kStep4 = kStep3 * 33;

// Four single steps h = h * 33 + (c & 31) folded into one: h * 33^4 plus the characters' own terms,
// the same value modulo 2^32. The characters' terms do not wait for the hash before them, so a
// long name costs one multiply of the chain per four characters instead of four.
inline uint32_t stepFour(uint32_t hash, const unsigned char* c)
{
    return hash * kStep4 + (c[0] & 31u) * kStep3 + (c[1] & 31u) * kStep2 + (c[2] & 31u) * kStep1 +
           (c[3] & 31u);
}

} // namespace

uint32_t hashName(const char* text, size_t length)
{
    return continueHashName(kHashNameSeed, text, length);
}

uint32_t continueHashName(uint32_t hash, const char* text, size_t length)
{
    if (text == nullptr) {
        return hash;
    }
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    if (length == 0) {
        // Four characters are taken together only once none of them is the terminator.
        while (c[0] != 0 && c[1] != 0 && c[2] != 0 && c[3] != 0) {
            hash = stepFour(hash, c);
            c += 4;
        }
        for (; *c != 0; ++c) {
            hash = hash * 33 + (*c & 31);
        }
    } else {
        const unsigned char* end = c + length;
        for (; end - c >= 4; c += 4) {
            hash = stepFour(hash, c);
        }
        for (; c != end; ++c) {
            hash = hash * 33 + (*c & 31);
        }
    }
    return hash;
}

} // namespace Ruviv
