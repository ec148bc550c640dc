#pragma once

namespace Ruviv {

// Base of the engine's named registration records (stream openers, file readers, semantics, code
// types): a name the record does not own and the link to the next record of its one global list.
// T is the derived record; its registry keeps the list head and links records through setNext.
// The registry serialises access.
template <typename T> class PNamedListEntry
{
public:
    PNamedListEntry(const PNamedListEntry&) = delete;
    PNamedListEntry& operator=(const PNamedListEntry&) = delete;

    // The name the record was built with (may be null where a registry allows it).
    const char* getName() const { return name; }
    // The next record of the list, null after the last.
    T* getNext() const { return next; }

protected:
    explicit PNamedListEntry(const char* name) : name(name) {}
    ~PNamedListEntry() = default;

    void setNext(T* entry) { next = entry; }

private:
    const char* name;
    T* next = nullptr;
};

} // namespace Ruviv
