#include "framework/PHTTPStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// One input as the bytes of an HTTP response: the header reader takes them one at a time until it
// has the whole header or refuses it, or the bytes end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ruviv::PHTTPResponseHeaderReader header;
    size_t used = 0;
    while (used < size && header.take(data[used])) {
        ++used;
    }
    if (used == size) {
        header.end();
    }
    const bool bounded = header.getByteCount() <= Ruviv::PHTTPResponseHeaderReader::kMaximumBytes +
                                                      Ruviv::PHTTPResponseHeaderReader::kLineSize &&
                         header.getContentLength() >= 0 &&
                         (header.isRefused() || header.getContentLength() <=
                                                    Ruviv::PHTTPResponseHeaderReader::kMaximumContentLength);
    if (!bounded || (header.isComplete() && header.isRefused())) {
        std::abort();
    }
    return 0;
}
