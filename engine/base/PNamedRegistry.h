#pragma once

#include "base/PError.h"
#include "base/PMutex.h"

#include <cstring>
#include <new>

namespace Ruviv {

// A global list of uniquely named entries (T derives from PNamedListEntry<T>), newest first, with
// its own lock: the registry of animation channel types and of user-attribute semantics. One
// registry per entry type. Constant-initialised, so static objects of any file may list themselves
// during static construction; the lock is never destroyed, so they may unlist themselves at exit.
// Any thread.
template <typename T> class PNamedRegistry
{
public:
    // PE_RESULT_INSUFFICIENT_DATA for an entry without name; PE_RESULT_NAME_ALREADY_EXISTS when an
    // entry of that name is listed; else lists the entry first. PE_RESULT_NO_ERROR.
    [[nodiscard]] PResult add(T& entry)
    {
        if (entry.getName() == nullptr) {
            return PE_RESULT_INSUFFICIENT_DATA;
        }
        PScopedMutexLock guard(getMutex());
        if (findLocked(entry.getName()) != nullptr) {
            return PE_RESULT_NAME_ALREADY_EXISTS;
        }
        entry.addToList(first);
        return PE_RESULT_NO_ERROR;
    }

    // Takes the entry off the list; nothing when it is not listed.
    void remove(T& entry)
    {
        PScopedMutexLock guard(getMutex());
        (void)entry.removeFromList(first);
    }

    // The listed entry of that name (compared exactly), null for null or an unknown name.
    T* find(const char* name)
    {
        if (name == nullptr) {
            return nullptr;
        }
        PScopedMutexLock guard(getMutex());
        return findLocked(name);
    }

    // The lock, for callers that combine steps under it (find or create, empty the list).
    static PMutex& getMutex()
    {
        alignas(PMutex) static unsigned char storage[sizeof(PMutex)];
        static PMutex* mutex = new (storage) PMutex();
        return *mutex;
    }

    // Under getMutex(): the listed entry of that name, null when there is none.
    T* findLocked(const char* name) const
    {
        for (T* entry = first; entry != nullptr; entry = entry->getNext()) {
            if (std::strcmp(entry->getName(), name) == 0) {
                return entry;
            }
        }
        return nullptr;
    }

    // Under getMutex(): the head of the list, to push onto, walk or empty.
    T*& getListLocked() { return first; }

private:
    T* first = nullptr;
};

} // namespace Ruviv
