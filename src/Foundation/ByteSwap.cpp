/*
 * Reverses the bytes of each word in place, so a second call restores the data.
 */
#include "Foundation/ByteSwap.h"

void swapBytes16(uint16_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        words[i] = __builtin_bswap16(words[i]);
    }
}

void swapBytes32(uint32_t* words, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        words[i] = __builtin_bswap32(words[i]);
    }
}
