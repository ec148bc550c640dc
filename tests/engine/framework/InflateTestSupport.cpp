/*
 * Makes compressed test data with zlib and decodes it with the engine's InflateDecoder, so that
 * the two implementations can be compared. The compressors share one helper that deflates in a
 * single call, and the input generators give the same bytes for the same arguments. Decoding pulls
 * its input through a callback: the decoder's user pointer leads to a cursor over the input, which
 * moves on with each piece handed over.
 */
#include "InflateTestSupport.h"

#include "framework/InflateDecoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace InflateTest {

namespace {

// windowBits 15 asks zlib for a zlib wrapper and 31 (15 + 16) for a gzip one. The result is empty
// when the setup fails or the stream does not end within the single deflate call.
Bytes deflateWith(const Bytes& input, int level, int windowBits, gz_header* header)
{
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    if (header != nullptr) {
        deflateSetHeader(&stream, header);
    }
    // The bound is taken after the header is attached, so that its optional fields count towards
    // the room the single Z_FINISH call needs.
    Bytes output(deflateBound(&stream, input.size()) + 64);
    stream.next_in = const_cast<Bytes::value_type*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    const int result = deflate(&stream, Z_FINISH);
    output.resize(result == Z_STREAM_END ? stream.total_out : 0);
    deflateEnd(&stream);
    return output;
}

struct Source
{
    const Bytes* input;
    size_t offset;
    size_t piece;
};

// With 10 input bytes and a piece of 4, successive calls hand over 4, 4, 2 and then 0 bytes.
void refillPiece(Ruviv::InflateDecoder& decoder)
{
    auto* source = static_cast<Source*>(decoder.user);
    const size_t n = std::min(source->piece, source->input->size() - source->offset);
    decoder.setInput(source->input->data() + source->offset, n);
    source->offset += n;
}

} // namespace

Bytes compressZlib(const Bytes& input, int level)
{
    return deflateWith(input, level, 15, nullptr);
}

Bytes compressGzip(const Bytes& input, int level, const GzipFields& fields)
{
    static char name[] = "original-name.txt";
    static char comment[] = "a comment of the file";
    static Bytef extra[] = {'A', 'B', 4, 0, 1, 2, 3, 4};
    gz_header header{};
    header.os = 3;
    header.name = fields.name ? reinterpret_cast<Bytef*>(name) : Z_NULL;
    header.comment = fields.comment ? reinterpret_cast<Bytef*>(comment) : Z_NULL;
    header.extra = fields.extra ? extra : Z_NULL;
    header.extra_len = fields.extra ? sizeof(extra) : 0;
    header.hcrc = fields.headerCrc ? 1 : 0;
    return deflateWith(input, level, 31, &header);
}

Bytes randomBytes(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

Bytes textBytes(size_t size)
{
    static const char* const kWords[] = {"the ",  "quick ", "brown ", "fox ", "jumps ", "over ", "a ",
                                         "lazy ", "dog\n",  "while ", "Pim ", "and ",   "Lox ",  "watch. "};
    Bytes bytes;
    bytes.reserve(size);
    uint32_t state = 7;
    while (bytes.size() < size) {
        state = state * 1664525u + 1013904223u;
        const char* word = kWords[(state >> 16) % (sizeof(kWords) / sizeof(kWords[0]))];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
    }
    bytes.resize(size);
    return bytes;
}

DecodeResult inflateWithDecoder(const Bytes& input, size_t inputPiece, size_t outputPiece)
{
    auto decoder = std::make_unique<Ruviv::InflateDecoder>();
    Source source{&input, 0, inputPiece};
    DecodeResult result;
    if (!decoder->start(&source, &refillPiece)) {
        return result;
    }
    Bytes piece(outputPiece);
    // A piece that is not filled marks the end: 8 bytes read in pieces of 4 take three reads, of
    // 4, 4 and 0. outputPiece must be at least 1, since an empty piece never counts as short.
    for (;;) {
        decoder->setOutput(piece.data(), piece.size());
        if (!decoder->read()) {
            return result;
        }
        const size_t got = piece.size() - decoder->outputRemaining;
        result.output.insert(result.output.end(), piece.begin(), piece.begin() + static_cast<long>(got));
        if (got < piece.size()) {
            break;
        }
    }
    result.ok = true;
    return result;
}

} // namespace InflateTest
