#pragma once

namespace Ruviv {

// Base of objects that sit in an intrusive singly linked list (monitors, registries, handler lists):
// the object holds the link to the next one, and a list is a pointer to its first object (null when
// empty). T is the derived class. The list's owner serialises access.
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

} // namespace Ruviv
