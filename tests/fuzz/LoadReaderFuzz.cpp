#include "ReaderFuzz.h"

#include "core/PDatabase.h"
#include "core/PLinkResolver.h"

#include <cstddef>
#include <cstdint>

// One input given to the database load: format detection, the object loop and every class's load
// (user data, binary objects, user attribute lists, nodes) on whatever the readers make of it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Fuzz::runInput(data, size,
                          [](Ruviv::PDatabase* database, Ruviv::PStream& stream, const uint8_t*, size_t) {
                              (void)database->loadFromStream(&stream);
                              database->setLoaded();
                              (void)Ruviv::PLinkResolver::resolvePendingLinksOfDatabase(database->getId());
                          });
}
