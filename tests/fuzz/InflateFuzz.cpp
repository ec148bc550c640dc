#include "framework/InflateDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Input
{
    const uint8_t* data;
    size_t size;
    size_t offset;
};

// Hands the input over in pieces of up to 7 bytes so that every resume path is taken.
void refillPiece(Ruviv::InflateDecoder& decoder)
{
    auto* input = static_cast<Input*>(decoder.user);
    const size_t left = input->size - input->offset;
    const size_t n = left < 7 ? left : 7;
    decoder.setInput(input->data + input->offset, n);
    input->offset += n;
}

} // namespace

// One input through the inflate decoder as a zlib or gzip stream, read in pieces until it ends or
// fails.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto decoder = std::make_unique<Ruviv::InflateDecoder>();
    Input input{data, size, 0};
    if (!decoder->start(&input, &refillPiece)) {
        return 0;
    }
    uint8_t output[4099];
    // Output is bounded so that a tiny stream that expands without end still finishes.
    for (size_t total = 0; total < (size_t{64} << 20);) {
        decoder->setOutput(output, sizeof(output));
        if (!decoder->read() || decoder->outputRemaining == sizeof(output)) {
            break;
        }
        total += sizeof(output) - decoder->outputRemaining;
    }
    return 0;
}
