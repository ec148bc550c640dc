#pragma once

#include "base/PError.h"

#include <cstddef>

namespace Ruviv {

// The engine's process buffer: the memory render instances write their per-frame vertex data into.
// Main thread only.

// The buffer, or null when none is set.
void* getProcessBuffer();
// Its size in bytes; 0 without a buffer.
size_t getProcessBufferSize();
// Frees a buffer the engine allocated itself, then: with size 0 clears the buffer; with a buffer
// given adopts it (the caller keeps ownership and keeps it alive while set); with none allocates
// size bytes aligned to 128 (13 when that fails, leaving no buffer). 0 otherwise.
PResult setProcessBuffer(size_t size, void* buffer);

} // namespace Ruviv
