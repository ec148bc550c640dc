#include "ReaderFuzz.h"

#include "base/PMemory.h"
#include "core/PBufferStream.h"
#include "framework/PInflateStream.h"

#include <cstddef>
#include <cstdint>

// One input as a file opened for reading: the gzip filter wraps it when it starts like gzip, and
// the stream is read whole within a bound, as the engine's loaders read files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::initialiseOnce();
    Ruviv::PStream* stream = Ruviv::PInflateStream::filter(new Ruviv::PBufferStream(data, size));
    void* bytes = nullptr;
    size_t count = 0;
    (void)stream->readAllAtMost(size_t{64} << 20, false, bytes, count);
    Ruviv::PMemory::freeAligned(bytes);
    delete stream;
    return 0;
}
