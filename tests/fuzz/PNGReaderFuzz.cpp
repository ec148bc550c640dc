#include "ReaderFuzz.h"

#include "core/PBufferStream.h"
#include "framework/PPNGReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// One input read as a PNG file: the chunks, then the image data decoded into texels, as large as the
// reader lets an image be.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::initialiseOnce();
    Ruviv::PBufferStream stream(data, size);
    Ruviv::PPNGReader reader;
    if (reader.readChunks(&stream) != Ruviv::PE_RESULT_NO_ERROR) {
        return 0;
    }
    std::unique_ptr<uint8_t[]> texels(new (std::nothrow) uint8_t[reader.getImageSize()]);
    if (texels != nullptr) {
        (void)reader.decode(texels.get());
    }
    return 0;
}
