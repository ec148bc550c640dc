/*
 * Holds the registered client object store in one file-local slot, which registration sets and
 * lookups read back.
 */
#include "Networking/ClientObjectStore.h"

#include "Networking/detail/SeamSlot.h"

namespace {

SeamSlot<ClientObjectStore>
    slot("No client object store is registered: messages to client objects change nothing");

} // namespace

void ClientObjectStore::registerStore(ClientObjectStore* store)
{
    slot.set(store);
}

ClientObjectStore* ClientObjectStore::get()
{
    return slot.get();
}
