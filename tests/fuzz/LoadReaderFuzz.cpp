#include "ReaderFuzz.h"

#include "core/PBufferStream.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkResolver.h"

#include <cstddef>
#include <cstdint>

// One input given to the database load: format detection, the object loop and every class's load
// (user data, binary objects, user attribute lists, nodes) on whatever the readers make of it.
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
        (void)database->loadFromStream(&stream);
    }
    database->setLoaded();
    (void)Ruviv::PLinkResolver::resolvePendingLinksOfDatabase(id);
    (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    return 0;
}
