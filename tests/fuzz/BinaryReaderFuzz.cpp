#include "ReaderFuzz.h"

#include "core/PBinaryParser.h"

#include <cstddef>
#include <cstdint>

// One input read as a binary database file, into a fresh database.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Fuzz::runInput(
        data, size,
        [](Ruviv::PDatabase* database, Ruviv::PStream& stream, const uint8_t* bytes, size_t count) {
            Ruviv::PBinaryParser parser(&stream, database);
            Fuzz::walk(parser, bytes, count);
        });
}
