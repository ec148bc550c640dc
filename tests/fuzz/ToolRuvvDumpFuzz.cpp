#include "ReaderFuzz.h"

#include "ruvvdump/RuvvDump.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// One input as a file given to ruvvdump, shown with and without the schema: any bytes give a
// result, and a refused file says so by its result, never by a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::initialiseOnce();
    for (const bool schema : {false, true}) {
        RuvvDump::Options options;
        options.schema = schema;
        std::string out;
        const Ruviv::PResult result = RuvvDump::dumpDatabaseFile(data, size, options, out);
        if (result != Ruviv::PE_RESULT_NO_ERROR && result != Ruviv::PE_RESULT_CORRUPT_DATA &&
            result != Ruviv::PE_RESULT_INSUFFICIENT_DATA) {
            std::abort();
        }
    }
    return 0;
}
