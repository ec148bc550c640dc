#pragma once

namespace Ruviv {

// A doubly linked list of item pointers (scene lists, light lists, search paths). Nodes come from
// the engine heap; the list never owns its items. The list's owner serialises access.
//
// The list is {first node, end marker, last link}. The end marker (always null) and the last link
// form a pseudo-node laid out like a node's links, so the last node's next link points at it and
// unlinking the last node needs the same two stores as any other node.
class PPointerList
{
    struct Link
    {
        Link* next;
        // The previous node's next field, or the list's first-node word.
        Link** previousNext;
    };

public:
    class Iterator;

    // One entry of the list; valid until it is removed.
    class Node : private Link
    {
    public:
        void* getItem() const { return item; }

    private:
        friend class PPointerList;
        friend class Iterator;
        void* item;
    };

    // Walks the list from its first node; the list must not change during the walk.
    class Iterator
    {
    public:
        explicit Iterator(const PPointerList& list) : current(list.first) {}
        // False once the walk reached the end marker.
        bool isValid() const { return current->next != nullptr; }
        void* get() const { return static_cast<const Node*>(current)->item; }
        void next() { current = current->next; }

    private:
        const Link* current;
    };

    PPointerList();
    // Frees every node; the items are not touched.
    ~PPointerList();
    PPointerList(const PPointerList&) = delete;
    PPointerList& operator=(const PPointerList&) = delete;

    bool isEmpty() const { return first == &terminal; }

    // Adds the item at the end or the front; the new node, or null when memory runs out (the list is
    // unchanged).
    Node* append(void* item);
    Node* prepend(void* item);
    // The first node holding the item, or null.
    Node* find(const void* item) const;
    // Unlinks and frees the first node holding the item; false when there is none.
    bool remove(const void* item);
    // Unlinks and frees a node of this list.
    void remove(Node* node);
    // Unlinks the first node and answers its item; null when the list is empty.
    void* popFront();
    // Frees every node.
    void clear();

private:
    Link* first;
    // terminal.next is the end marker, terminal.previousNext the last link: the last node's next field,
    // or &first when the list is empty.
    Link terminal;
};

} // namespace Ruviv
