#pragma once

#include <cstdint>

namespace Ruviv {

// Where an element goes among elements of the same priority in insertByPriority.
enum class PPriorityTies : uint8_t {
    // Before them: among equals the most recently inserted comes first.
    NewestFirst,
    // After them: first come, first served among equals.
    OldestFirst,
};

// Base of objects that sit in an intrusive singly linked list (monitors, registries, handler lists,
// plug-in lists, queues): the object holds the link to the next one, and a list is a pointer to its
// first object (null when empty). T is the derived class. The list's owner serialises access.
template <typename T> class PSimpleListElement
{
public:
    PSimpleListElement(const PSimpleListElement&) = delete;
    PSimpleListElement& operator=(const PSimpleListElement&) = delete;

    T* getNext() const { return next; }

    // Pushes this object at the head of the list. The object must be in no list.
    void addToList(T*& list)
    {
        next = list;
        list = static_cast<T*>(this);
    }

    // Links this object into a list kept in ascending T::getPriority() order, before or after the
    // objects of equal priority as `ties` says. The object must be in no list.
    void insertByPriority(T*& list, PPriorityTies ties)
    {
        const auto priority = static_cast<T*>(this)->getPriority();
        T** link = &list;
        while (*link != nullptr &&
               ((*link)->getPriority() < priority ||
                (ties == PPriorityTies::OldestFirst && (*link)->getPriority() == priority))) {
            link = &static_cast<PSimpleListElement*>(*link)->next;
        }
        addToList(*link);
    }

    // Unlinks this object from the list (found by a walk from the head); false when it is not in it.
    bool removeFromList(T*& list)
    {
        for (T** link = &list; *link != nullptr; link = &static_cast<PSimpleListElement*>(*link)->next) {
            if (*link == this) {
                *link = next;
                next = nullptr;
                return true;
            }
        }
        return false;
    }

protected:
    PSimpleListElement() = default;
    ~PSimpleListElement() = default;

private:
    T* next = nullptr;
};

// A list element with a name it does not own: the engine's named registration records (stream
// openers, file readers, semantics, channel types).
template <typename T> class PNamedListEntry : public PSimpleListElement<T>
{
public:
    // The name the record was built with (may be null where a registry allows it).
    const char* getName() const { return name; }

protected:
    explicit PNamedListEntry(const char* name) : name(name) {}
    ~PNamedListEntry() = default;

private:
    const char* name;
};

} // namespace Ruviv
