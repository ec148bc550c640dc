#include "Networking/ClientObjectStore.h"

#include "Foundation/Log.h"

namespace {

ClientObjectStore* registeredStore = nullptr;
bool reportedMissing = false;

} // namespace

void ClientObjectStore::registerStore(ClientObjectStore* store)
{
    registeredStore = store;
}

ClientObjectStore* ClientObjectStore::get()
{
    if (registeredStore == nullptr && !reportedMissing) {
        reportedMissing = true;
        Log::write("No client object store is registered: messages to client objects change nothing");
    }
    return registeredStore;
}
