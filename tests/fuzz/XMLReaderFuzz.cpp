#include "ReaderFuzz.h"

#include "core/PXMLParser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A stream over bytes in memory whose raw reads deliver one byte each: the XML reader then finds no
// tag or value whole in the stream's buffer and reads everything byte by byte.
class ByteByByteStream final : public Ruviv::PStream
{
public:
    ByteByByteStream(const uint8_t* bytes, size_t count)
        : PStream(nullptr, nullptr, kMinimumBufferSize, 16), bytes(bytes), count(count)
    {
        setStatus(Ruviv::PE_RESULT_NO_ERROR);
    }
    size_t readRaw(void* buffer, size_t n) override
    {
        const size_t taken = std::min<size_t>({n, 1, count - offset});
        std::memcpy(buffer, bytes + offset, taken);
        offset += taken;
        return taken;
    }
    bool skipRaw(size_t n) override
    {
        const size_t taken = std::min(n, count - offset);
        offset += taken;
        return taken == n;
    }
    bool writeRaw(const void*, size_t) override { return false; }
    bool closeRaw() override { return true; }
    bool isOpen() const override { return true; }
    bool open(const char*, const char*, bool) override { return false; }

private:
    const uint8_t* bytes;
    size_t count;
    size_t offset = 0;
};

std::string inPlace;
std::string byteWise;

} // namespace

// One input read as an XML database file, into a fresh database, twice: from the engine's buffer
// stream, where the reader takes tags and values in place in the buffer, and byte by byte. Both
// readings must see the same elements, values, data and results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    inPlace.clear();
    byteWise.clear();
    Fuzz::runInput(
        data, size,
        [](Ruviv::PDatabase* database, Ruviv::PStream& stream, const uint8_t* bytes, size_t count) {
            Ruviv::PXMLParser parser(&stream, database);
            Fuzz::walk(parser, bytes, count, &inPlace);
        });
    Fuzz::runInput(data, size,
                   [](Ruviv::PDatabase* database, Ruviv::PStream&, const uint8_t* bytes, size_t count) {
                       ByteByByteStream stream(bytes, count);
                       Ruviv::PXMLParser parser(&stream, database);
                       Fuzz::walk(parser, bytes, count, &byteWise);
                   });
    if (inPlace != byteWise) {
        std::abort();
    }
    return 0;
}
