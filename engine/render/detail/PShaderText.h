#pragma once

#include "base/PError.h"

namespace Ruviv::detail {

// Replaces `stored` with an owned copy of `text` (PMemory heap). The very text already stored is
// kept as it is; null clears. PE_RESULT_OUT_OF_MEMORY leaves the old text in place.
[[nodiscard]] PResult replaceText(char*& stored, const char* text);
// Frees an owned copy and clears the pointer.
void freeText(char*& stored);

} // namespace Ruviv::detail
