#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"

#include <cstdint>

namespace Ruviv {

class PClassDescriptor;
class PDatabase;
class PStream;

// Reads a foreign document (a COLLADA file) from the stream into the database; PE_RESULT_NO_ERROR when it
// did.
using PDatabaseLoadFunction = PResult (*)(PStream* stream, PDatabase* database);

// One loader of foreign documents in the global hook list, which runs from the lowest priority
// number up. The record belongs to whoever registers it and must stay alive while it is listed.
struct PDatabaseLoaderHook : public PSimpleListElement<PDatabaseLoaderHook>
{
    uint32_t getPriority() const { return priority; }

    PDatabaseLoadFunction load = nullptr;
    uint32_t priority = 0;
};

// Fills the record and lists it before the first hook whose priority is equal or higher (a record
// listed already is moved). Registration runs on the main thread while no database loads (static
// constructors, a utility's initialise or terminate).
void registerDatabaseLoaderHook(PDatabaseLoaderHook& hook, PDatabaseLoadFunction load, uint32_t priority);
// Takes the record off the list; nothing when it is not listed.
void unregisterDatabaseLoaderHook(PDatabaseLoaderHook& hook);
// The first hook of the list, null when it is empty.
PDatabaseLoaderHook* getFirstDatabaseLoaderHook();

// The element-only classes of database files besides "RUVVDATABASE": "TYPEINFO" ("typeName",
// "typeCount": how many objects of a class follow, so a load can reserve their memory at once) and
// "LIBRARY" ("type": the class below PObject whose objects it groups).
struct PDatabaseFileElements
{
    static PClassDescriptor typeInfoClass;
    static PClassDescriptor libraryClass;
};

// Objects a load reserves memory for through "TYPEINFO" counts, over all classes, before its first
// object: counts are the file's claims, so further reservations follow only the objects loaded.
constexpr uint32_t kMaxReservedObjects = 1u << 16;

} // namespace Ruviv
