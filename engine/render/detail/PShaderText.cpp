/*
 * Keeps an owned C string up to date by copying new text into PMemory heap memory and freeing the
 * old copy.
 */
#include "render/detail/PShaderText.h"

#include "base/PMemory.h"

#include <cstring>

namespace Ruviv::detail {

PResult replaceText(char*& stored, const char* text)
{
    if (text == stored) {
        return PE_RESULT_NO_ERROR;
    }
    char* copy = nullptr;
    if (text != nullptr) {
        const size_t length = std::strlen(text);
        copy = static_cast<char*>(PMemory::allocate(length + 1));
        if (copy == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        std::memcpy(copy, text, length + 1);
    }
    // Freed only after the copy is made, so text may point into the old string.
    PMemory::freeAligned(stored);
    stored = copy;
    return PE_RESULT_NO_ERROR;
}

void freeText(char*& stored)
{
    PMemory::freeAligned(stored);
    stored = nullptr;
}

} // namespace Ruviv::detail
