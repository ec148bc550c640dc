#include "base/PHashName.h"

namespace Ruviv {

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
        for (; *c != 0; ++c) {
            hash = hash * 33 + (*c & 31);
        }
    } else {
        for (const unsigned char* end = c + length; c != end; ++c) {
            hash = hash * 33 + (*c & 31);
        }
    }
    return hash;
}

} // namespace Ruviv
