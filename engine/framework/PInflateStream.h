#pragma once

#include "core/PStream.h"
#include "framework/InflateDecoder.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// A read-only stream that inflates a gzip or zlib stream (its source) as it is read, so a
// compressed file reads as if it were plain. It owns the source. Data that turns out to be damaged,
// cut short or unlike its checksums ends the stream after the bytes decoded before, with one
// diagnostic line, and sets the status to PE_RESULT_CORRUPT_DATA (so readAll and readAllAtMost
// fail). One thread at a time.
class PInflateStream final : public PStream
{
public:
    static PClassDescriptor classDescriptor;

    static constexpr size_t kInputSize = 8192;
    static constexpr uint32_t kBufferSize = 2048;

    // Takes over the source (open for reading, positioned at the compressed data) and its names,
    // and reads the stream header.
    explicit PInflateStream(PStream* source);
    // Closes and deletes the source.
    ~PInflateStream() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    size_t readRaw(void* buffer, size_t n) override;
    bool skipRaw(size_t) override { return false; }
    bool writeRaw(const void*, size_t) override { return false; }
    bool closeRaw() override { return false; }
    bool isOpen() const override { return source != nullptr && source->isOpen(); }
    bool open(const char*, const char*, bool) override { return false; }

    // The stream filter: a stream whose first two bytes are 0x1F 0x8B (gzip) comes back wrapped in
    // a new inflate stream that owns it; any other stream, shorter ones included, comes back as it
    // is. Null only when memory runs out (the caller still owns the stream then).
    static PStream* filter(PStream* stream);

private:
    static void refillFromSource(InflateDecoder& decoder);
    void reportDamage();

    PStream* source;
    bool damaged = false;
    uint8_t input[kInputSize];
    InflateDecoder decoder;
};

} // namespace Ruviv
