/*
 * Implements a doubly linked list of untyped pointers that ends in a terminal link embedded in the
 * list object. Each link stores the address of the pointer that leads to it, either the list head
 * or the preceding link's next, so adding and unlinking need no special case for an empty list or
 * an end. Nodes are allocated and freed here; the items themselves are never freed.
 */
#include "base/PPointerList.h"

#include "base/PMemory.h"

#include <new>

namespace Ruviv {

PPointerList::PPointerList() : first(&terminal), terminal{nullptr, &first} {}

PPointerList::~PPointerList()
{
    clear();
}

PPointerList::Node* PPointerList::append(void* item)
{
    void* memory = PMemory::allocate(sizeof(Node));
    if (memory == nullptr) {
        return nullptr;
    }
    Node* node = new (memory) Node;
    node->item = item;
    node->next = &terminal;
    // In an empty list this is the address of first, so the store below sets the head.
    node->previousNext = terminal.previousNext;
    *terminal.previousNext = node;
    terminal.previousNext = &node->next;
    return node;
}

PPointerList::Node* PPointerList::prepend(void* item)
{
    void* memory = PMemory::allocate(sizeof(Node));
    if (memory == nullptr) {
        return nullptr;
    }
    Node* node = new (memory) Node;
    node->item = item;
    node->next = first;
    node->previousNext = &first;
    // Must run before first changes; in an empty list it updates the terminal link.
    first->previousNext = &node->next;
    first = node;
    return node;
}

PPointerList::Node* PPointerList::find(const void* item) const
{
    for (Link* link = first; link != &terminal; link = link->next) {
        // Only the terminal link is not a Node, and the loop stops before it.
        Node* node = static_cast<Node*>(link);
        if (node->item == item) {
            return node;
        }
    }
    return nullptr;
}

// Removes the first match only; later duplicates stay.
bool PPointerList::remove(const void* item)
{
    Node* node = find(item);
    if (node == nullptr) {
        return false;
    }
    remove(node);
    return true;
}

void PPointerList::remove(Node* node)
{
    *node->previousNext = node->next;
    node->next->previousNext = node->previousNext;
    node->~Node();
    PMemory::freeAligned(node);
}

void* PPointerList::popFront()
{
    if (isEmpty()) {
        return nullptr;
    }
    Node* node = static_cast<Node*>(first);
    // Read before remove frees the node.
    void* item = node->item;
    remove(node);
    return item;
}

void PPointerList::clear()
{
    while (!isEmpty()) {
        remove(static_cast<Node*>(first));
    }
}

} // namespace Ruviv
