#include "core/PDatabaseIterator.h"

#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PObject.h"

namespace Ruviv {

PDatabaseMonitor::PDatabaseMonitor(PDatabase* database) : database(database)
{
    if (database != nullptr) {
        addToList(database->monitors);
    }
}

PDatabaseMonitor::~PDatabaseMonitor()
{
    if (database != nullptr) {
        removeFromList(database->monitors);
    }
}

PDatabaseListableIteratorBase::PDatabaseListableIteratorBase(PDatabase* database,
                                                             const PClassDescriptor* descriptor)
    : PDatabaseMonitor(database)
{
    int32_t index = descriptor != nullptr ? descriptor->getListableIndex() : -1;
    if (database == nullptr || index < 0 || static_cast<uint32_t>(index) + 1 >= database->classSlotCount) {
        return;
    }
    PClassSlot& slot = database->classSlots[index];
    depth = slot.depth;
    nextSlot = index + 1;
    current = &slot.head;
    next();
}

PObject* PDatabaseListableIteratorBase::getCurrent() const
{
    return current != nullptr ? PObject::fromClassListLink(current) : nullptr;
}

void PDatabaseListableIteratorBase::next()
{
    if (current == nullptr) {
        return;
    }
    PClassListLink* link = current->next;
    PDatabase* database = getDatabase();
    // Reaching the next slot's head: a deeper slot holds subclasses, so the walk goes on into it;
    // a slot at the same depth or above belongs to another branch and ends the walk.
    while (link != nullptr && database != nullptr &&
           static_cast<uint32_t>(nextSlot) < database->classSlotCount &&
           link == &database->classSlots[nextSlot].head) {
        if (database->classSlots[nextSlot].depth <= depth) {
            link = nullptr;
            break;
        }
        link = link->next;
        ++nextSlot;
    }
    current = link;
}

void PDatabaseListableIteratorBase::objectAdded(PObject*) {}

void PDatabaseListableIteratorBase::objectRemoved(PObject* object)
{
    if (current != nullptr && current == object->getClassListLink()) {
        // The object is unlinked already: its next link is null, so the step ends the walk.
        next();
    }
}

} // namespace Ruviv
