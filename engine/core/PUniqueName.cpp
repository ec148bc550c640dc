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

} // namespace

PUniqueName::PUniqueName(PDatabase* database, const char* format, ...)
{
    if (database == nullptr || format == nullptr) {
        return;
    }
    char formatted[kFormatBufferSize];
    char* base = formatted;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(formatted, sizeof(formatted), format, args);
    va_end(args);
    // A longer text is formatted again into a block of its size, so it is never cut.
    if (length >= 0 && static_cast<size_t>(length) >= sizeof(formatted)) {
        base = static_cast<char*>(PMemory::allocate(static_cast<size_t>(length) + 1));
        if (base != nullptr) {
            std::vsnprintf(base, static_cast<size_t>(length) + 1, format, again);
        }
    }
    va_end(again);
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
    if (base != formatted) {
        PMemory::freeAligned(base);
    }
}

PUniqueName::~PUniqueName()
{
    PMemory::freeAligned(heapText);
}

} // namespace Ruviv
