#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace InflateTest {

using Bytes = std::vector<uint8_t>;

// Optional gzip header fields zlib writes for us.
struct GzipFields
{
    bool name = false;
    bool extra = false;
    bool comment = false;
    bool headerCrc = false;
};

// The bytes compressed by zlib at `level` with a zlib header (windowBits 15) or a gzip one.
Bytes compressZlib(const Bytes& input, int level);
Bytes compressGzip(const Bytes& input, int level, const GzipFields& fields);
// Reproducible test inputs.
Bytes randomBytes(size_t size, uint32_t seed);
Bytes textBytes(size_t size);

// Decodes with our decoder, handing the input over in pieces of inputPiece bytes and reading the
// output in pieces of outputPiece bytes. ok is false when a read failed or start failed.
struct DecodeResult
{
    bool ok = false;
    Bytes output;
};
DecodeResult inflateWithDecoder(const Bytes& input, size_t inputPiece, size_t outputPiece);

} // namespace InflateTest
