#include "ColladaFuzzEngine.h"
#include "collada/loader/PColladaLoader.h"
#include "core/PBufferStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ColladaFuzz::startEngine();
    return 0;
}

// The older reader's parse function over the bytes, into a database of its own each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ColladaFuzz::withDatabase([&](Ruviv::PDatabase* database) {
        Ruviv::PBufferStream stream(data, size);
        (void)Ruviv::colladaParse(&stream, database);
    });
    return 0;
}
