#include "ReaderFuzz.h"

#include "core/PBufferStream.h"
#include "core/PXMLParser.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"

#include <cstddef>
#include <cstdint>

// One input read as an XML database file, into a fresh database.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::initialiseOnce();
    uint32_t id = 0;
    if (Ruviv::PDatabase::createDatabase("fuzz", nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
        return 0;
    }
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    {
        Ruviv::PBufferStream stream(data, size);
        Ruviv::PXMLParser parser(&stream, database);
        Fuzz::walk(parser, data, size);
    }
    (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    return 0;
}
