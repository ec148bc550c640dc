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

// Writes a format made of plain text and "%s" conversions with its arguments, as vsnprintf would;
// the length written with its terminator, or 0 when the format holds any other conversion, an
// argument is null (vsnprintf's own text for it is kept) or the text does not fit.
size_t joinTexts(char* out, size_t size, const char* format, va_list args)
{
    size_t used = 0;
    for (const char* f = format; *f != '\0'; ++f) {
        const char* piece = f;
        size_t pieceLength = 1;
        if (*f == '%') {
            if (f[1] != 's') {
                return 0;
            }
            piece = va_arg(args, const char*);
            if (piece == nullptr) {
                return 0;
            }
            pieceLength = std::strlen(piece);
            ++f;
        }
        if (pieceLength >= size - used) {
            return 0;
        }
        std::memcpy(out + used, piece, pieceLength);
        used += pieceLength;
    }
    out[used] = '\0';
    return used + 1;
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
    // Most names are one argument's text ("%s") or a constant: they are taken as they are. Formats
    // of plain text and "%s" conversions are put together without vsnprintf.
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
    } else {
        va_list peek;
        va_copy(peek, args);
        const size_t joined = joinTexts(formatted, sizeof(formatted), format, peek);
        va_end(peek);
        if (joined != 0) {
            base = formatted;
            length = static_cast<int>(joined - 1);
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
