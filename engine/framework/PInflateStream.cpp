/*
 * Inflates gzip or zlib data on demand: readRaw points the decoder at the caller's buffer, and the
 * decoder gets its compressed bytes from the owned source through refillFromSource. The first sign
 * of damage sets a flag that makes each later readRaw return 0.
 */
#include "framework/PInflateStream.h"

#include "base/PPrint.h"

namespace Ruviv {

PClassDescriptor PInflateStream::classDescriptor(&PStream::classDescriptor);

PInflateStream::PInflateStream(PStream* source)
    : PStream(source->getFileName(), source->getDirectory(), kBufferSize, 0), source(source)
{
    setStatus(hasBuffer() ? PE_RESULT_NO_ERROR : PE_RESULT_OUT_OF_MEMORY);
    if (!decoder.start(this, &refillFromSource)) {
        reportDamage();
    }
}

PInflateStream::~PInflateStream()
{
    (void)source->close();
    delete source;
}

void PInflateStream::refillFromSource(InflateDecoder& decoder)
{
    auto* stream = static_cast<PInflateStream*>(decoder.user);
    const size_t count = stream->source->read(stream->input, kInputSize);
    decoder.setInput(stream->input, count);
}

void PInflateStream::reportDamage()
{
    if (!damaged) {
        damaged = true;
        setStatus(PE_RESULT_CORRUPT_DATA);
        const char* name = getFileName();
        Ruviv::printf("PInflateStream : %s holds damaged or incomplete compressed data\n",
                      name != nullptr ? name : "(no name)");
    }
}

size_t PInflateStream::readRaw(void* buffer, size_t n)
{
    if (damaged) {
        return 0;
    }
    decoder.setOutput(static_cast<uint8_t*>(buffer), n);
    if (!decoder.read()) {
        reportDamage();
    }
    // After an error this still counts the bytes decoded before it, so the good part of the data
    // is delivered.
    return n - decoder.outputRemaining;
}

PStream* PInflateStream::filter(PStream* stream)
{
    uint8_t magic[2] = {};
    size_t count = 0;
    // Peeking leaves the two bytes in the stream, so the decoder later reads the gzip header from
    // its start.
    if (stream->peek(magic, 2, count) != PE_RESULT_NO_ERROR || magic[0] != 0x1F || magic[1] != 0x8B) {
        return stream;
    }
    return new PInflateStream(stream);
}

} // namespace Ruviv
