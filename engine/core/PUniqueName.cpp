#include "core/PUniqueName.h"

#include "base/PMemory.h"
#include "core/PDatabase.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Ruviv {

namespace {

// Room behind the base for the counter's letters.
constexpr size_t kSuffixRoom = 32;
constexpr size_t kFormatBufferSize = 1024;

// The text's length as vsnprintf would answer it: -1 (no name) past what an int holds.
int lengthOf(const char* text)
{
    const size_t length = std::strlen(text);
    return length <= static_cast<size_t>(INT32_MAX) ? static_cast<int>(length) : -1;
}

} // namespace

PUniqueName::PUniqueName(PDatabase* database, const char* format, ...)
{
    if (database == nullptr || format == nullptr) {
        return;
    }
    char formatted[kFormatBufferSize];
    const char* base = nullptr;
    char* formattedBlock = nullptr;
    int length = -1;
    va_list args;
    va_start(args, format);
    // Most names are one argument's text ("%s") or a constant: they are taken as they are, without
    // the cost of formatting them.
    if (std::strchr(format, '%') == nullptr) {
        base = format;
        length = lengthOf(format);
    } else if (std::strcmp(format, "%s") == 0) {
        va_list peek;
        va_copy(peek, args);
        const char* argument = va_arg(peek, const char*);
        va_end(peek);
        if (argument != nullptr) {
            base = argument;
            length = lengthOf(argument);
        }
    }
    if (base == nullptr) {
        va_list again;
        va_copy(again, args);
        length = std::vsnprintf(formatted, sizeof(formatted), format, args);
        base = formatted;
        // A longer text is formatted again into a block of its size, so it is never cut.
        if (length >= 0 && static_cast<size_t>(length) >= sizeof(formatted)) {
            formattedBlock = static_cast<char*>(PMemory::allocate(static_cast<size_t>(length) + 1));
            base = formattedBlock;
            if (formattedBlock != nullptr) {
                std::vsnprintf(formattedBlock, static_cast<size_t>(length) + 1, format, again);
            }
        }
        va_end(again);
    }
    va_end(args);
    if (length < 0 || base == nullptr) {
        return;
    }

    size_t size = static_cast<size_t>(length) + kSuffixRoom;
    char* buffer = inlineText;
    if (size >= kInlineSize) {
        heapText = static_cast<char*>(PMemory::allocate(size));
        buffer = heapText;
    }
    if (buffer != nullptr && database->makeUniqueName(buffer, base, size, UINT32_MAX) == PE_RESULT_NO_ERROR) {
        text = buffer;
    } else {
        PMemory::freeAligned(heapText);
        heapText = nullptr;
    }
    PMemory::freeAligned(formattedBlock);
}

PUniqueName::~PUniqueName()
{
    PMemory::freeAligned(heapText);
}

} // namespace Ruviv
