/*
 * Keeps records in key order through links embedded in the records themselves. An insert first
 * tries the place beside the node inserted last and otherwise descends from the root; both ways
 * end in link, which attaches a red node and lets insertFixup restore the balance. Erasing splices
 * a node out and repairs the black heights in eraseFixup. Name trees may hold inserts aside, so
 * the public reads and changes call settle before they follow links, while the private walks rely
 * on their caller for that. The remembered last insert and its neighbours have to be kept right
 * whenever a node leaves the tree or is replaced.
 */
#include "base/PRedBlackTree.h"

#include "base/PHashName.h"
#include "base/PMemory.h"
#include "base/PPrint.h"

#include <cstring>

// The rebalancing follows the classic sentinel formulation: every missing child and the root's parent
// is the header, which is always black. Erasing may write the header's parent link (the fix-up reads
// it to climb from a removed leaf); it is restored before erase returns.

namespace Ruviv {

namespace {

// compareNameKey without the call through a pointer, for the name trees' descents.
inline int compareNames(const PNameKey& nodeKey, const PNameKey& searchKey)
{
    if (nodeKey.hash != searchKey.hash) {
        return nodeKey.hash > searchKey.hash ? 1 : -1;
    }
    // The arguments are swapped against the hash test, so texts of equal hash sort in descending
    // order: searching "b" at node "a" gives a positive result, and the search goes left.
    return std::strcmp(searchKey.text != nullptr ? searchKey.text : "",
                       nodeKey.text != nullptr ? nodeKey.text : "");
}

} // namespace

void PRedBlackTreeNode::unlink()
{
    left = this;
    right = this;
    parentWord = reinterpret_cast<uintptr_t>(this);
}

void PNameTreeNode::setNameKey(const char* text)
{
    setNameKey(hashName(text), text);
}

void PNameTreeNode::setNameKey(uint32_t hash, const char* text)
{
    // The tree does not notice a key change: a linked node would stay at its old place, and
    // searches would miss it.
    RUVIV_ASSERT(!isInTree(), "PNameTreeNode::setNameKey on a node that is in a tree");
    nameKey.hash = hash;
    nameKey.text = text;
}

PRedBlackTree::PRedBlackTree(CompareFunction compare, KeyFunction keyOf)
    : root(&header), compare(compare), keyOf(keyOf), keepingAside(compare == &compareNameKey)
{
}

PRedBlackTree::~PRedBlackTree()
{
    PMemory::freeAligned(pending);
}

int PRedBlackTree::compareNameKey(const PRedBlackTreeNode* node, const void* key)
{
    return compareNames(static_cast<const PNameTreeNode*>(node)->getNameKey(),
                        *static_cast<const PNameKey*>(key));
}

inline int PRedBlackTree::compareKey(const PRedBlackTreeNode* node, const void* key) const
{
    // Name trees take the direct call, which gives the same answer as their compare function
    // without going through the pointer on each step of a descent.
    if (isNameTree()) {
        return compareNames(static_cast<const PNameTreeNode*>(node)->getNameKey(),
                            *static_cast<const PNameKey*>(key));
    }
    return compare(node, key);
}

const void* PRedBlackTree::getNameKeyOf(const PRedBlackTreeNode* node)
{
    return &static_cast<const PNameTreeNode*>(node)->getNameKey();
}

PResult PRedBlackTree::insert(PRedBlackTreeNode* node)
{
    RUVIV_ASSERT(!node->isInTree(), "PRedBlackTree::insert of a node that is already in a tree");
    // The assertion only prints and carries on, so the test is repeated here: linking the node a
    // second time would overwrite links that are in use.
    if (node->isInTree()) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const void* key = keyOf(node);
    if (keepingAside) {
        return insertInBatch(node, key);
    }
    PRedBlackTreeNode* below = nullptr;
    PRedBlackTreeNode* above = nullptr;
    switch (placeNextToLast(key, below, above)) {
    case Place::Taken:
        return PE_RESULT_NAME_ALREADY_EXISTS;
    case Place::Between:
        // Of two neighbours in the order, one has no child on the side that faces the other: the
        // new node becomes that child.
        if (below != nullptr && below->right == &header) {
            link(node, below, false);
        } else {
            link(node, above, true);
        }
        // The new node sits exactly between below and above, and the rotations of link do not
        // change the order, so both can be remembered for the next insert.
        lastInserted = node;
        lastBelow = below;
        lastAbove = above;
        lastNeighboursKnown = true;
        return PE_RESULT_NO_ERROR;
    case Place::Elsewhere:
        break;
    }
    PRedBlackTreeNode* parent = &header;
    PRedBlackTreeNode* current = root;
    int side = 0;
    while (current != &header) {
        // A negative result means that the current node is smaller than the key, so the key
        // belongs to its right.
        side = compareKey(current, key);
        if (side == 0) {
            return PE_RESULT_NAME_ALREADY_EXISTS;
        }
        parent = current;
        current = side < 0 ? current->right : current->left;
    }
    // In an empty tree the loop never ran and parent is still the header, which toNode turns into
    // the null parent that insertAt expects.
    insertAt(node, toNode(parent), side > 0);
    return PE_RESULT_NO_ERROR;
}

PRedBlackTree::Place PRedBlackTree::placeNextToLast(const void* key, PRedBlackTreeNode*& below,
                                                    PRedBlackTreeNode*& above) const
{
    // While nodes are kept aside, a walk to the neighbours would have to link them first.
    PRedBlackTreeNode* last = lastInserted;
    if (last == nullptr || (!lastNeighboursKnown && unsettled.load(std::memory_order_acquire))) {
        return Place::Elsewhere;
    }
    const int side = compareKey(last, key);
    if (side == 0) {
        return Place::Taken;
    }
    // The neighbour of the last node on the key's side; the key belongs between the two when it also
    // sorts before that neighbour (or there is none). Keys that keep arriving in order find it
    // remembered: the walk to it from a fresh leaf can climb most of the tree.
    PRedBlackTreeNode* neighbour = nullptr;
    if (lastNeighboursKnown) {
        neighbour = side < 0 ? lastAbove : lastBelow;
    } else {
        neighbour = side < 0 ? nextOf(last) : previousOf(last);
    }
    if (neighbour != nullptr) {
        const int neighbourSide = compareKey(neighbour, key);
        if (neighbourSide == 0) {
            return Place::Taken;
        }
        // The neighbour must lie beyond the key. With last 20 and neighbour 30, key 35 gives a
        // negative result on both comparisons, so it lies past the gap and needs a descent.
        if ((neighbourSide > 0) != (side < 0)) {
            return Place::Elsewhere;
        }
    }
    // With last 20 and neighbour 30, key 25 gives below 20 and above 30; with neighbour 10, key 15
    // gives below 10 and above 20.
    below = side < 0 ? last : neighbour;
    above = side < 0 ? neighbour : last;
    return Place::Between;
}

bool PRedBlackTree::isFreeNextToLast(const void* key) const
{
    PRedBlackTreeNode* below = nullptr;
    PRedBlackTreeNode* above = nullptr;
    return placeNextToLast(key, below, above) == Place::Between;
}

void PRedBlackTree::insertAt(PRedBlackTreeNode* node, PRedBlackTreeNode* parent, bool asLeft)
{
    settle();
    link(node, parent, asLeft);
    lastInserted = node;
    // Only the parent is known here, not both neighbours, so the next placeNextToLast has to walk
    // to the one it needs.
    lastNeighboursKnown = false;
}

void PRedBlackTree::link(PRedBlackTreeNode* node, PRedBlackTreeNode* parent, bool asLeft)
{
    RUVIV_ASSERT(parent != nullptr || root == &header, "PRedBlackTree::insertAt without parent");
    RUVIV_ASSERT(parent == nullptr || (asLeft ? parent->left : parent->right) == &header,
                 "PRedBlackTree::insertAt on a side that has a child");
    if (parent == nullptr) {
        parent = &header;
    }
    node->left = &header;
    node->right = &header;
    // Bit 0 makes the new node red. That leaves the number of black nodes on every path unchanged,
    // so the only rule it can break is that a red node has no red parent, which insertFixup
    // repairs.
    node->parentWord = reinterpret_cast<uintptr_t>(parent) | 1;
    if (parent == &header) {
        root = node;
    } else if (asLeft) {
        parent->left = node;
    } else {
        parent->right = node;
    }
    insertFixup(node);
}

void PRedBlackTree::replace(PRedBlackTreeNode* node, PRedBlackTreeNode* by)
{
    RUVIV_ASSERT(node->isInTree() && !by->isInTree(), "PRedBlackTree::replace needs a node in the tree");
    settle();
    by->left = node->left;
    by->right = node->right;
    by->parentWord = node->parentWord;
    // The parent word was copied whole, colour included, so the tree keeps its shape and colours
    // and needs no rebalancing.
    PRedBlackTreeNode* parent = node->getParentLink();
    if (parent == &header) {
        root = by;
    } else if (parent->left == node) {
        parent->left = by;
    } else {
        parent->right = by;
    }
    // A missing child is the shared header, whose parent link must not be changed to point at one
    // node.
    if (by->left != &header) {
        by->left->setParentLink(by);
    }
    if (by->right != &header) {
        by->right->setParentLink(by);
    }
    // The remembered pointers would otherwise go on naming a node that has left the tree.
    if (lastInserted == node) {
        lastInserted = by;
    }
    if (lastBelow == node) {
        lastBelow = by;
    }
    if (lastAbove == node) {
        lastAbove = by;
    }
    node->unlink();
}

void PRedBlackTree::insertFixup(PRedBlackTreeNode* z)
{
    // Both z and its parent are red here. The root is black, so a red parent is not the root and
    // the grandparent is a real node; the black header ends the loop at the top.
    while (z->getParentLink()->isRed()) {
        PRedBlackTreeNode* parent = z->getParentLink();
        PRedBlackTreeNode* grandparent = parent->getParentLink();
        if (parent == grandparent->left) {
            PRedBlackTreeNode* uncle = grandparent->right;
            // With a red uncle, recolouring is enough: the grandparent hands its black to both
            // children. It is now red itself and may clash with its own parent, so the check
            // resumes two levels up.
            if (uncle->isRed()) {
                parent->setRed(false);
                uncle->setRed(false);
                grandparent->setRed(true);
                z = grandparent;
                continue;
            }
            // An inner grandchild is first turned to the outside. For grandparent 10, parent 5 and
            // z 7, the left rotation puts 7 above 5; the right rotation below then makes 7 the
            // top, with 5 and 10 as its children.
            if (z == parent->right) {
                z = parent;
                rotateLeft(z);
                parent = z->getParentLink();
            }
            parent->setRed(false);
            grandparent->setRed(true);
            rotateRight(grandparent);
        } else {
            // The mirror image of the branch above, with left and right exchanged.
            PRedBlackTreeNode* uncle = grandparent->left;
            if (uncle->isRed()) {
                parent->setRed(false);
                uncle->setRed(false);
                grandparent->setRed(true);
                z = grandparent;
                continue;
            }
            if (z == parent->left) {
                z = parent;
                rotateRight(z);
                parent = z->getParentLink();
            }
            parent->setRed(false);
            grandparent->setRed(true);
            rotateLeft(grandparent);
        }
    }
    // Recolouring can climb to the root and leave it red; blackening it adds one black node to
    // every path alike.
    root->setRed(false);
}

void PRedBlackTree::rotateLeft(PRedBlackTreeNode* x)
{
    PRedBlackTreeNode* y = x->right;
    x->right = y->left;
    // The header's parent link must stay untouched: during an erase it may hold the place from
    // which eraseFixup climbs.
    if (y->left != &header) {
        y->left->setParentLink(x);
    }
    PRedBlackTreeNode* parent = x->getParentLink();
    y->setParentLink(parent);
    if (parent == &header) {
        root = y;
    } else if (x == parent->left) {
        parent->left = y;
    } else {
        parent->right = y;
    }
    y->left = x;
    x->setParentLink(y);
}

void PRedBlackTree::rotateRight(PRedBlackTreeNode* x)
{
    // The mirror image of rotateLeft: y moves up, and its right subtree, whose keys lie between y
    // and x, becomes x's left one.
    PRedBlackTreeNode* y = x->left;
    x->left = y->right;
    if (y->right != &header) {
        y->right->setParentLink(x);
    }
    PRedBlackTreeNode* parent = x->getParentLink();
    y->setParentLink(parent);
    if (parent == &header) {
        root = y;
    } else if (x == parent->right) {
        parent->right = y;
    } else {
        parent->left = y;
    }
    y->right = x;
    x->setParentLink(y);
}

void PRedBlackTree::transplant(PRedBlackTreeNode* u, PRedBlackTreeNode* v)
{
    PRedBlackTreeNode* parent = u->getParentLink();
    if (parent == &header) {
        root = v;
    } else if (u == parent->left) {
        parent->left = v;
    } else {
        parent->right = v;
    }
    // Written even when v is the header, so that eraseFixup can climb from a missing child. The
    // links of u itself stay as they were, and erase still reads them afterwards.
    v->setParentLink(parent);
}

void PRedBlackTree::erase(PRedBlackTreeNode* node)
{
    if (!node->isInTree()) {
        return;
    }
    settle();
    if (lastInserted == node) {
        // Without a last insert placeNextToLast answers Elsewhere before it looks at the
        // remembered neighbours.
        lastInserted = nullptr;
    }
    // The last node's neighbour that goes is followed by one the walk must find again.
    if (lastBelow == node || lastAbove == node) {
        lastNeighboursKnown = false;
    }
    PRedBlackTreeNode* removed = node;
    bool removedWasRed = removed->isRed();
    PRedBlackTreeNode* x;
    // With at most one child, that child, or the header for a leaf, moves up into the node's
    // place.
    if (node->left == &header) {
        x = node->right;
        transplant(node, node->right);
    } else if (node->right == &header) {
        x = node->left;
        transplant(node, node->left);
    } else {
        // With two children, the next node in the order takes the place. It is the leftmost of the
        // right subtree and so has no left child, which makes it easy to take out of its old
        // position.
        removed = leftmost(node->right);
        removedWasRed = removed->isRed();
        x = removed->right;
        if (removed->getParentLink() == node) {
            // No transplant runs for x in this case, so its parent is set here; this matters when
            // x is the header, whose link would not lead to removed.
            x->setParentLink(removed);
        } else {
            transplant(removed, removed->right);
            removed->right = node->right;
            removed->right->setParentLink(removed);
        }
        transplant(node, removed);
        removed->left = node->left;
        removed->left->setParentLink(removed);
        // The successor takes over the node's colour, so the colour lost from the tree is the one
        // the successor had at its old place, saved in removedWasRed.
        removed->setRed(node->isRed());
    }
    // Taking out a red node changes no path's count of black nodes; a black one leaves the paths
    // through x one short.
    if (!removedWasRed) {
        eraseFixup(x);
    }
    // Drops the parent link that the steps above may have left in the header. It has to wait until
    // eraseFixup has climbed from it.
    header.unlink();
    node->unlink();
}

void PRedBlackTree::eraseFixup(PRedBlackTreeNode* x)
{
    // The paths through x lack one black node. Each pass either moves that shortage up to the
    // parent or removes it by rotations; a red x ends the loop, because blackening it makes up for
    // the loss.
    while (x != root && !x->isRed()) {
        PRedBlackTreeNode* parent = x->getParentLink();
        if (x == parent->left) {
            PRedBlackTreeNode* sibling = parent->right;
            // A red sibling is rotated above the parent, which gives x a black sibling for the
            // cases below. The parent becomes red and x stays its child.
            if (sibling->isRed()) {
                sibling->setRed(false);
                parent->setRed(true);
                rotateLeft(parent);
                sibling = parent->right;
            }
            // Reddening the sibling makes both sides equally short, and the parent takes over the
            // shortage. If black leaf 10 went from under red 20 with black leaf 30, then 30 turns
            // red and 20 ends up black.
            if (!sibling->left->isRed() && !sibling->right->isRed()) {
                sibling->setRed(true);
                x = parent;
                continue;
            }
            // Only the inner nephew is red: this rotation moves the red to the outside, where the
            // final step needs it.
            if (!sibling->right->isRed()) {
                sibling->left->setRed(false);
                sibling->setRed(true);
                rotateRight(sibling);
                sibling = parent->right;
            }
            // The sibling takes the parent's place and colour, while the parent and the outer
            // nephew become black. That gives x's side its missing black node, and setting x to
            // the root ends the loop.
            sibling->setRed(parent->isRed());
            parent->setRed(false);
            sibling->right->setRed(false);
            rotateLeft(parent);
            x = root;
        } else {
            PRedBlackTreeNode* sibling = parent->left;
            if (sibling->isRed()) {
                sibling->setRed(false);
                parent->setRed(true);
                rotateRight(parent);
                sibling = parent->left;
            }
            if (!sibling->right->isRed() && !sibling->left->isRed()) {
                sibling->setRed(true);
                x = parent;
                continue;
            }
            if (!sibling->left->isRed()) {
                sibling->right->setRed(false);
                sibling->setRed(true);
                rotateLeft(sibling);
                sibling = parent->left;
            }
            sibling->setRed(parent->isRed());
            parent->setRed(false);
            sibling->left->setRed(false);
            rotateRight(parent);
            x = root;
        }
    }
    x->setRed(false);
}

PRedBlackTreeNode* PRedBlackTree::find(const void* key) const
{
    // Even a search may have to link nodes kept aside first, otherwise it would miss them.
    settle();
    PRedBlackTreeNode* current = root;
    while (current != &header) {
        int side = compareKey(current, key);
        if (side == 0) {
            return current;
        }
        current = side < 0 ? current->right : current->left;
    }
    return nullptr;
}

PRedBlackTreeNode* PRedBlackTree::findByName(const char* text) const
{
    RUVIV_ASSERT(isNameTree(), "PRedBlackTree::findByName on a tree that is not a name tree");
    // A tree with another comparison expects its own form of key and must not be given a PNameKey.
    if (!isNameTree()) {
        return nullptr;
    }
    PNameKey key;
    key.hash = hashName(text);
    key.text = text;
    return find(&key);
}

void PRedBlackTree::clear()
{
    // Nodes kept aside are linked first, so that the walk below reaches and releases them too.
    settle();
    // A name tree that had gone over to inserting at once keeps its inserts aside again.
    keepingAside = isNameTree();
    PRedBlackTreeNode* node = root;
    root = &header;
    lastInserted = nullptr;
    lastNeighboursKnown = false;
    // Down to a leaf, cut it off its parent, back up to the parent: every edge is walked twice.
    while (node != &header) {
        if (node->left != &header) {
            node = node->left;
            continue;
        }
        if (node->right != &header) {
            node = node->right;
            continue;
        }
        // Read before unlink overwrites it. These parent links replace a stack or recursion; at
        // the root the parent is the header, which ends the loop.
        PRedBlackTreeNode* parent = node->getParentLink();
        if (parent->left == node) {
            parent->left = &header;
        } else {
            parent->right = &header;
        }
        node->unlink();
        node = parent;
    }
    header.unlink();
}

uint32_t PRedBlackTree::count() const
{
    uint32_t n = 0;
    for (PRedBlackTreeNode* node = getFirst(); node != nullptr; node = getNext(node)) {
        ++n;
    }
    return n;
}

PRedBlackTreeNode* PRedBlackTree::leftmost(PRedBlackTreeNode* node) const
{
    while (node->left != &header) {
        node = node->left;
    }
    return node;
}

PRedBlackTreeNode* PRedBlackTree::rightmost(PRedBlackTreeNode* node) const
{
    while (node->right != &header) {
        node = node->right;
    }
    return node;
}

PRedBlackTreeNode* PRedBlackTree::getFirst() const
{
    settle();
    // The empty tree is tested first, because leftmost would otherwise answer the header itself.
    return root == &header ? nullptr : leftmost(root);
}

PRedBlackTreeNode* PRedBlackTree::getLast() const
{
    settle();
    return root == &header ? nullptr : rightmost(root);
}

PRedBlackTreeNode* PRedBlackTree::getNext(const PRedBlackTreeNode* node) const
{
    settle();
    return nextOf(node);
}

PRedBlackTreeNode* PRedBlackTree::getPrevious(const PRedBlackTreeNode* node) const
{
    settle();
    return previousOf(node);
}

PRedBlackTreeNode* PRedBlackTree::nextOf(const PRedBlackTreeNode* node) const
{
    PRedBlackTreeNode* x = const_cast<PRedBlackTreeNode*>(node);
    // The next node is the leftmost of the right subtree. Without one it is the first ancestor
    // reached from its left side: if 20 has left child 10 and 10 has right child 15, the climb
    // from 15 passes 10 and stops at 20.
    if (x->right != &header) {
        return leftmost(x->right);
    }
    PRedBlackTreeNode* parent = x->getParentLink();
    while (parent != &header && x == parent->right) {
        x = parent;
        parent = parent->getParentLink();
    }
    // A climb from the greatest node ends at the header, which becomes null.
    return toNode(parent);
}

PRedBlackTreeNode* PRedBlackTree::previousOf(const PRedBlackTreeNode* node) const
{
    PRedBlackTreeNode* x = const_cast<PRedBlackTreeNode*>(node);
    // The mirror image of nextOf: the rightmost of the left subtree, or else the first ancestor
    // reached from its right side.
    if (x->left != &header) {
        return rightmost(x->left);
    }
    PRedBlackTreeNode* parent = x->getParentLink();
    while (parent != &header && x == parent->left) {
        x = parent;
        parent = parent->getParentLink();
    }
    return toNode(parent);
}

} // namespace Ruviv
