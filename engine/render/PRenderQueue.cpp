#include "render/PRenderQueue.h"

#include "render/PRenderInstance.h"

#include <algorithm>
#include <limits>
#include <new>

namespace Ruviv {

namespace {

uint32_t saturatingAdd(uint32_t a, uint32_t b)
{
    return b > std::numeric_limits<uint32_t>::max() - a ? std::numeric_limits<uint32_t>::max() : a + b;
}

void addCount(uint32_t& largest, uint32_t& sum, uint32_t value)
{
    largest = std::max(largest, value);
    sum = saturatingAdd(sum, value);
}

// Appends an entry to a list under construction whose last link is `tail`.
void append(PRenderQueueEntry**& tail, PRenderQueueEntry* entry)
{
    *tail = entry;
    tail = &entry->right;
}

} // namespace

void PRenderQueueStatistics::add(uint32_t vertexBytes, int32_t indexCount)
{
    addCount(largestDynamicVertexBytes, dynamicVertexBytes, vertexBytes);
    // The negation goes through 64 bits so that the most negative count has a magnitude too.
    const auto count32 = static_cast<uint32_t>(std::max<int64_t>(0, indexCount));
    const auto count16 = static_cast<uint32_t>(std::max<int64_t>(0, -int64_t{indexCount}));
    addCount(largestIndexCount32, indexCount32, count32);
    addCount(largestIndexCount16, indexCount16, count16);
}

void PRenderQueueStatistics::add(const PRenderInstance* instance)
{
    add(instance->getDynamicVertexBytes(), instance->getDynamicIndexCount());
}

PRenderSortTree::PRenderSortTree() : entries(sizeof(PRenderQueueEntry), kEntriesPerBlock, "BTreeNodes") {}

PResult PRenderSortTree::insert(PRenderInstance* instance, uint64_t key)
{
    void* memory = entries.allocate();
    if (memory == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    auto* entry = new (memory) PRenderQueueEntry;
    entry->instance = instance;
    entry->key = key;
    entry->red = true;

    // Right only for a strictly greater key: an equal key lands before the entries that hold it.
    PRenderQueueEntry* parent = nullptr;
    PRenderQueueEntry** link = &root;
    while (*link != nullptr) {
        parent = *link;
        link = key > parent->key ? &parent->right : &parent->left;
    }
    entry->parent = parent;
    *link = entry;
    insertFixup(entry);
    return PE_RESULT_NO_ERROR;
}

void PRenderSortTree::rotateLeft(PRenderQueueEntry* x)
{
    PRenderQueueEntry* y = x->right;
    x->right = y->left;
    if (y->left != nullptr) {
        y->left->parent = x;
    }
    y->parent = x->parent;
    if (x->parent == nullptr) {
        root = y;
    } else if (x == x->parent->left) {
        x->parent->left = y;
    } else {
        x->parent->right = y;
    }
    y->left = x;
    x->parent = y;
}

void PRenderSortTree::rotateRight(PRenderQueueEntry* x)
{
    PRenderQueueEntry* y = x->left;
    x->left = y->right;
    if (y->right != nullptr) {
        y->right->parent = x;
    }
    y->parent = x->parent;
    if (x->parent == nullptr) {
        root = y;
    } else if (x == x->parent->right) {
        x->parent->right = y;
    } else {
        x->parent->left = y;
    }
    y->right = x;
    x->parent = y;
}

void PRenderSortTree::insertFixup(PRenderQueueEntry* z)
{
    // Rotations keep the in-order sequence, so balancing never changes the order of equal keys.
    while (z->parent != nullptr && z->parent->red) {
        PRenderQueueEntry* parent = z->parent;
        PRenderQueueEntry* grandparent = parent->parent;
        const bool parentIsLeft = parent == grandparent->left;
        PRenderQueueEntry* uncle = parentIsLeft ? grandparent->right : grandparent->left;
        if (uncle != nullptr && uncle->red) {
            parent->red = false;
            uncle->red = false;
            grandparent->red = true;
            z = grandparent;
            continue;
        }
        if (parentIsLeft) {
            if (z == parent->right) {
                z = parent;
                rotateLeft(z);
            }
            z->parent->red = false;
            grandparent->red = true;
            rotateRight(grandparent);
        } else {
            if (z == parent->left) {
                z = parent;
                rotateRight(z);
            }
            z->parent->red = false;
            grandparent->red = true;
            rotateLeft(grandparent);
        }
    }
    root->red = false;
}

PRenderQueueEntry* PRenderSortTree::flatten(PRenderQueueStatistics* statistics)
{
    // An in-order walk without a stack, steered by where each step came from. Emitted entries are
    // chained through their right links; an entry's right link is rewritten only after the walk
    // has gone down it, and the from-left and from-parent tests read left and parent links only.
    PRenderQueueEntry* head = nullptr;
    PRenderQueueEntry** tail = &head;
    PRenderQueueEntry* node = root;
    PRenderQueueEntry* previous = nullptr;
    auto emit = [&](PRenderQueueEntry* entry) {
        append(tail, entry);
        if (statistics != nullptr) {
            statistics->add(entry->instance);
        }
    };
    while (node != nullptr) {
        PRenderQueueEntry* next = nullptr;
        if (previous == node->parent) {
            if (node->left != nullptr) {
                next = node->left;
            } else {
                PRenderQueueEntry* right = node->right;
                emit(node);
                next = right != nullptr ? right : node->parent;
            }
        } else if (previous == node->left) {
            PRenderQueueEntry* right = node->right;
            emit(node);
            next = right != nullptr ? right : node->parent;
        } else {
            next = node->parent;
        }
        previous = node;
        node = next;
    }
    *tail = nullptr;
    root = nullptr;
    return head;
}

PRenderQueueEntry* splitRenderListByLayers(PRenderQueueEntry* list, uint64_t layerBits,
                                           PRenderQueueEntry*& inLayers, PRenderQueueEntry*& outOfLayers,
                                           PRenderQueueStatistics* inStatistics,
                                           PRenderQueueStatistics* outStatistics)
{
    inLayers = nullptr;
    outOfLayers = nullptr;
    PRenderQueueEntry** inTail = &inLayers;
    PRenderQueueEntry** outTail = &outOfLayers;
    PRenderQueueEntry* last = nullptr;
    for (PRenderQueueEntry* entry = list; entry != nullptr;) {
        PRenderQueueEntry* next = entry->right;
        const bool inside = entry->instance->isInLayers(layerBits);
        append(inside ? inTail : outTail, entry);
        PRenderQueueStatistics* statistics = inside ? inStatistics : outStatistics;
        if (statistics != nullptr) {
            statistics->add(entry->instance);
        }
        last = entry;
        entry = next;
    }
    *inTail = nullptr;
    *outTail = nullptr;
    return last;
}

} // namespace Ruviv
