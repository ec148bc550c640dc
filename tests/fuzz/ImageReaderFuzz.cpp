#include "ReaderFuzz.h"

#include "framework/PBMPReader.h"
#include "framework/PDDSReader.h"
#include "framework/PIFFReader.h"
#include "framework/PJPGReader.h"
#include "framework/PTGAReader.h"

#include <cstddef>
#include <cstdint>

// One input read as an image file by the reader the build names (FUZZ_IMAGE_READER: readTGA,
// readBMP, readDDS, readIFF or readJPG); the texture it makes goes with the input's database.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Fuzz::runInput(data, size,
                          [](Ruviv::PDatabase* database, Ruviv::PStream& stream, const uint8_t*, size_t) {
                              (void)Ruviv::FUZZ_IMAGE_READER(&stream, database);
                          });
}
