#include "base/PRedBlackTree.h"

#include "base/PHashName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Ruviv::PNameKey;
using Ruviv::PNameTreeNode;
using Ruviv::PRedBlackTree;
using Ruviv::PRedBlackTreeNode;

struct NamedRecord : PNameTreeNode
{
    explicit NamedRecord(std::string name) : text(std::move(name)) { setNameKey(text.c_str()); }
    std::string text;
};

// Checks the red-black rules and the parent links below `node`; answers the black height.
int checkSubtree(const PRedBlackTree& tree, const PRedBlackTreeNode* node, const PRedBlackTreeNode* parent,
                 int& nodes)
{
    if (node == nullptr) {
        return 1;
    }
    ++nodes;
    EXPECT_TRUE(node->isInTree());
    EXPECT_EQ(tree.getParent(node), parent);
    const PRedBlackTreeNode* left = tree.getLeft(node);
    const PRedBlackTreeNode* right = tree.getRight(node);
    if (node->isRed()) {
        EXPECT_FALSE(left != nullptr && left->isRed()) << "red node with a red left child";
        EXPECT_FALSE(right != nullptr && right->isRed()) << "red node with a red right child";
    }
    int leftHeight = checkSubtree(tree, left, node, nodes);
    int rightHeight = checkSubtree(tree, right, node, nodes);
    EXPECT_EQ(leftHeight, rightHeight) << "unequal black heights";
    return leftHeight + (node->isRed() ? 0 : 1);
}

void checkInvariants(const PRedBlackTree& tree, size_t expectedCount)
{
    const PRedBlackTreeNode* root = tree.getRoot();
    EXPECT_FALSE(root != nullptr && root->isRed()) << "red root";
    int nodes = 0;
    checkSubtree(tree, root, nullptr, nodes);
    EXPECT_EQ(size_t(nodes), expectedCount);
    EXPECT_EQ(tree.count(), expectedCount);
    EXPECT_EQ(tree.isEmpty(), expectedCount == 0);
}

// The order of a name tree: hash ascending, then (for equal hashes) text descending.
struct NameOrder
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        uint32_t ha = Ruviv::hashName(a.c_str());
        uint32_t hb = Ruviv::hashName(b.c_str());
        if (ha != hb) {
            return ha < hb;
        }
        return std::strcmp(a.c_str(), b.c_str()) > 0;
    }
};

// Names over characters that agree in their low five bits ('A', 'a', '!' all add 1, 'B', 'b', '"' all
// add 2), so most names share their hash with several others of different text.
std::vector<std::string> makeCollidingNames()
{
    const char alphabet[] = {'A', 'a', '!', 'B', 'b', '"'};
    std::vector<std::string> names;
    for (int length = 1; length <= 4; ++length) {
        int combinations = 1;
        for (int i = 0; i < length; ++i) {
            combinations *= 6;
        }
        for (int n = 0; n < combinations; ++n) {
            std::string name;
            for (int i = 0, v = n; i < length; ++i, v /= 6) {
                name += alphabet[v % 6];
            }
            names.push_back(name);
        }
    }
    return names;
}

TEST(PRedBlackTree, NameTreeMatchesStdSetOnRandomOperations)
{
    std::vector<std::string> names = makeCollidingNames();
    std::vector<std::unique_ptr<NamedRecord>> records;
    for (const std::string& name : names) {
        records.push_back(std::make_unique<NamedRecord>(name));
    }
    ASSERT_EQ(Ruviv::hashName("Ab"), Ruviv::hashName("a\""));

    PRedBlackTree tree;
    std::set<std::string, NameOrder> oracle;
    std::mt19937 random(20240611);
    for (int step = 0; step < 6000; ++step) {
        size_t index = random() % records.size();
        NamedRecord& record = *records[index];
        int operation = random() % 3;
        SCOPED_TRACE(testing::Message()
                     << "step " << step << " op " << operation << " '" << record.text << "'");
        if (operation == 0) {
            bool present = oracle.count(record.text) != 0;
            if (present) {
                NamedRecord duplicate(record.text);
                EXPECT_EQ(tree.insert(&duplicate), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
                EXPECT_FALSE(duplicate.isInTree());
            } else {
                ASSERT_EQ(tree.insert(&record), Ruviv::PE_RESULT_NO_ERROR);
                oracle.insert(record.text);
            }
        } else if (operation == 1) {
            tree.erase(&record);
            oracle.erase(record.text);
            EXPECT_FALSE(record.isInTree());
        } else {
            PRedBlackTreeNode* found = tree.findByName(record.text.c_str());
            if (oracle.count(record.text) != 0) {
                EXPECT_EQ(found, &record);
            } else {
                EXPECT_EQ(found, nullptr);
            }
        }
        checkInvariants(tree, oracle.size());
        if (testing::Test::HasFailure()) {
            return;
        }
    }

    std::vector<std::string> walked;
    for (PRedBlackTreeNode* node = tree.getFirst(); node != nullptr; node = tree.getNext(node)) {
        walked.push_back(static_cast<NamedRecord*>(node)->text);
    }
    EXPECT_EQ(walked, std::vector<std::string>(oracle.begin(), oracle.end()));
    std::vector<std::string> backwards;
    for (PRedBlackTreeNode* node = tree.getLast(); node != nullptr; node = tree.getPrevious(node)) {
        backwards.push_back(static_cast<NamedRecord*>(node)->text);
    }
    EXPECT_EQ(backwards, std::vector<std::string>(oracle.rbegin(), oracle.rend()));

    tree.clear();
    checkInvariants(tree, 0);
    for (const std::unique_ptr<NamedRecord>& record : records) {
        EXPECT_FALSE(record->isInTree());
    }
}

TEST(PRedBlackTree, NamesOfEqualHashAreAllFound)
{
    NamedRecord upper("Name");
    NamedRecord lower("name");
    NamedRecord punctuation("N!me");
    ASSERT_EQ(upper.getNameKey().hash, lower.getNameKey().hash);
    ASSERT_EQ(upper.getNameKey().hash, punctuation.getNameKey().hash);
    PRedBlackTree tree;
    ASSERT_EQ(tree.insert(&upper), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(tree.insert(&lower), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(tree.insert(&punctuation), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(tree.findByName("Name"), &upper);
    EXPECT_EQ(tree.findByName("name"), &lower);
    EXPECT_EQ(tree.findByName("N!me"), &punctuation);
    EXPECT_EQ(tree.findByName("NAME"), nullptr);
    tree.clear();
}

TEST(PRedBlackTree, DuplicateInsertLeavesTreeUnchanged)
{
    NamedRecord a("alpha");
    NamedRecord b("beta");
    NamedRecord c("gamma");
    PRedBlackTree tree;
    ASSERT_EQ(tree.insert(&a), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(tree.insert(&b), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(tree.insert(&c), Ruviv::PE_RESULT_NO_ERROR);
    PRedBlackTreeNode* root = tree.getRoot();
    PRedBlackTreeNode* rootLeft = tree.getLeft(root);
    PRedBlackTreeNode* rootRight = tree.getRight(root);
    bool colours[] = {a.isRed(), b.isRed(), c.isRed()};

    NamedRecord again("beta");
    EXPECT_EQ(tree.insert(&again), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_FALSE(again.isInTree());
    EXPECT_EQ(tree.getRoot(), root);
    EXPECT_EQ(tree.getLeft(root), rootLeft);
    EXPECT_EQ(tree.getRight(root), rootRight);
    EXPECT_EQ(a.isRed(), colours[0]);
    EXPECT_EQ(b.isRed(), colours[1]);
    EXPECT_EQ(c.isRed(), colours[2]);
    EXPECT_EQ(tree.findByName("beta"), &b);
    checkInvariants(tree, 3);

    EXPECT_EQ(tree.insert(&a), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    checkInvariants(tree, 3);
    tree.clear();
}

// Keys that arrive in order take the place next to the previous insert; every arrival order must
// still give a valid tree in name order that rejects each taken key, also one equal to the previous
// insert or to its neighbour.
TEST(PRedBlackTree, InsertsInAnyArrivalOrderKeepTheOrderAndRejectTakenKeys)
{
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        names.push_back("node" + std::to_string(i));
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), NameOrder());
    std::vector<std::string> falling(sorted.rbegin(), sorted.rend());
    // Runs of rising keys that start below the keys already in, as numbered names give.
    std::vector<std::string> runs;
    for (size_t start = 0; start < 10; ++start) {
        for (size_t i = start; i < sorted.size(); i += 10) {
            runs.push_back(sorted[i]);
        }
    }
    // From the middle outwards, one key on each side in turn.
    std::vector<std::string> zigzag;
    for (size_t step = 0; step < sorted.size(); ++step) {
        const size_t middle = sorted.size() / 2;
        zigzag.push_back(sorted[step % 2 == 0 ? middle + step / 2 : middle - 1 - step / 2]);
    }
    const std::vector<std::pair<const char*, std::vector<std::string>>> orders = {
        {"numbered", names}, {"rising", sorted}, {"falling", falling}, {"runs", runs}, {"zigzag", zigzag}};
    for (const auto& [label, order] : orders) {
        SCOPED_TRACE(label);
        PRedBlackTree tree;
        std::vector<std::unique_ptr<NamedRecord>> records;
        for (size_t i = 0; i < order.size(); ++i) {
            records.push_back(std::make_unique<NamedRecord>(order[i]));
            ASSERT_EQ(tree.insert(records.back().get()), Ruviv::PE_RESULT_NO_ERROR) << order[i];
            // The same key again, and the key of the node before it in the order.
            NamedRecord again(order[i]);
            EXPECT_EQ(tree.insert(&again), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
            if (PRedBlackTreeNode* before = tree.getPrevious(records.back().get())) {
                NamedRecord neighbour(static_cast<NamedRecord*>(before)->text);
                EXPECT_EQ(tree.insert(&neighbour), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
            }
        }
        checkInvariants(tree, order.size());
        std::vector<std::string> walked;
        for (PRedBlackTreeNode* node = tree.getFirst(); node != nullptr; node = tree.getNext(node)) {
            walked.push_back(static_cast<NamedRecord*>(node)->text);
        }
        EXPECT_EQ(walked, sorted);
        tree.clear();
    }
}

// An insert next to the previous one remembers the new node's neighbours for the next insert: runs of
// keys in either direction, broken by erasing or replacing a neighbour of the node inserted last, must
// still place every key in order, reject each taken key and accept again each erased one.
TEST(PRedBlackTree, RunsOfInsertsFollowChangesToTheLastNodesNeighbours)
{
    std::vector<std::string> sorted;
    for (int i = 0; i < 400; ++i) {
        sorted.push_back("node" + std::to_string(i));
    }
    std::sort(sorted.begin(), sorted.end(), NameOrder());
    // Two records per key, so that one can stand in for the other.
    std::vector<std::unique_ptr<NamedRecord>> records[2];
    for (const std::string& name : sorted) {
        records[0].push_back(std::make_unique<NamedRecord>(name));
        records[1].push_back(std::make_unique<NamedRecord>(name));
    }
    auto indexOf = [&](const PRedBlackTreeNode* node) {
        const std::string& text = static_cast<const NamedRecord*>(node)->text;
        return static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), text, NameOrder()) -
                                   sorted.begin());
    };
    std::vector<NamedRecord*> held(sorted.size(), nullptr);
    PRedBlackTree tree;
    std::mt19937 random(20261217);
    size_t next = 0;
    bool rising = true;
    NamedRecord* last = nullptr;
    for (int step = 0; step < 4000; ++step) {
        const int operation = static_cast<int>(random() % 8);
        SCOPED_TRACE(testing::Message() << "step " << step << " op " << operation << " at " << next);
        PRedBlackTreeNode* neighbour = nullptr;
        if (last != nullptr && last->isInTree()) {
            neighbour = random() % 2 == 0 ? tree.getPrevious(last) : tree.getNext(last);
        }
        if (operation < 5) {
            NamedRecord* record = records[0][next].get();
            if (held[next] != nullptr) {
                NamedRecord duplicate(sorted[next]);
                EXPECT_EQ(tree.insert(&duplicate), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
            } else {
                ASSERT_EQ(tree.insert(record), Ruviv::PE_RESULT_NO_ERROR);
                held[next] = record;
                last = record;
            }
            next = rising ? (next + 1) % sorted.size() : (next + sorted.size() - 1) % sorted.size();
        } else if (operation == 5 && neighbour != nullptr) {
            const size_t index = indexOf(neighbour);
            tree.erase(neighbour);
            held[index] = nullptr;
            // Its key is free again, right beside the node inserted last.
            ASSERT_EQ(tree.insert(records[0][index].get()), Ruviv::PE_RESULT_NO_ERROR);
            held[index] = records[0][index].get();
            last = held[index];
            if (random() % 2 == 0) {
                tree.erase(last);
                held[index] = nullptr;
            }
        } else if (operation == 6 && neighbour != nullptr) {
            const size_t index = indexOf(neighbour);
            NamedRecord* by =
                held[index] == records[0][index].get() ? records[1][index].get() : records[0][index].get();
            tree.replace(neighbour, by);
            held[index] = by;
            NamedRecord duplicate(sorted[index]);
            EXPECT_EQ(tree.insert(&duplicate), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
        } else if (operation == 7) {
            next = random() % sorted.size();
            rising = random() % 2 == 0;
        }
        checkInvariants(tree, static_cast<size_t>(std::count_if(
                                  held.begin(), held.end(), [](NamedRecord* r) { return r != nullptr; })));
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::vector<const NamedRecord*> walked;
    for (PRedBlackTreeNode* node = tree.getFirst(); node != nullptr; node = tree.getNext(node)) {
        walked.push_back(static_cast<NamedRecord*>(node));
    }
    std::vector<const NamedRecord*> expected;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (held[i] != nullptr) {
            expected.push_back(held[i]);
            EXPECT_EQ(tree.findByName(sorted[i].c_str()), held[i]);
        }
    }
    EXPECT_EQ(walked, expected);
    tree.clear();
}

// The node inserted last may leave the tree or be replaced; the next insert must not use it.
TEST(PRedBlackTree, TheLastInsertedNodeMayBeErasedReplacedOrDropped)
{
    NamedRecord a("a1");
    NamedRecord b("a2");
    NamedRecord c("a3");
    NamedRecord d("a4");
    PRedBlackTree tree;
    ASSERT_EQ(tree.insert(&a), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(tree.insert(&c), Ruviv::PE_RESULT_NO_ERROR);
    tree.erase(&c);
    ASSERT_EQ(tree.insert(&b), Ruviv::PE_RESULT_NO_ERROR);
    NamedRecord stand("a2");
    tree.replace(&b, &stand);
    ASSERT_EQ(tree.insert(&c), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(tree.insert(&d), Ruviv::PE_RESULT_NO_ERROR);
    checkInvariants(tree, 4);
    EXPECT_EQ(tree.findByName("a2"), &stand);

    // Dropped whole: the records still read as in a tree until each is released.
    tree.abandon();
    EXPECT_TRUE(tree.isEmpty());
    EXPECT_TRUE(d.isInTree());
    for (NamedRecord* record : {&a, &stand, &c, &d}) {
        PRedBlackTree::release(record);
        EXPECT_FALSE(record->isInTree());
    }
    ASSERT_EQ(tree.insert(&d), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(tree.insert(&a), Ruviv::PE_RESULT_NO_ERROR);
    checkInvariants(tree, 2);
    tree.clear();
    EXPECT_FALSE(a.isInTree());
    EXPECT_FALSE(d.isInTree());
    ASSERT_EQ(tree.insert(&b), Ruviv::PE_RESULT_NO_ERROR);
    checkInvariants(tree, 1);
    tree.clear();
}

struct IdRecord : PRedBlackTreeNode
{
    uint32_t id = 0;
};

int compareId(const PRedBlackTreeNode* node, const void* key)
{
    uint32_t nodeId = static_cast<const IdRecord*>(node)->id;
    uint32_t keyId = *static_cast<const uint32_t*>(key);
    return nodeId > keyId ? 1 : (nodeId < keyId ? -1 : 0);
}

const void* idOf(const PRedBlackTreeNode* node)
{
    return &static_cast<const IdRecord*>(node)->id;
}

TEST(PRedBlackTree, CustomComparisonOrdersByItsKey)
{
    std::vector<IdRecord> records(500);
    std::vector<uint32_t> ids(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        ids[i] = uint32_t(i) * 2654435761u;
        records[i].id = ids[i];
    }
    PRedBlackTree tree(&compareId, &idOf);
    std::set<uint32_t> oracle;
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_EQ(tree.insert(&records[i]), Ruviv::PE_RESULT_NO_ERROR);
        oracle.insert(ids[i]);
    }
    checkInvariants(tree, oracle.size());
    for (size_t i = 0; i < records.size(); i += 3) {
        tree.erase(&records[i]);
        oracle.erase(ids[i]);
        EXPECT_FALSE(records[i].isInTree());
    }
    // Erasing a node that is in no tree changes nothing.
    tree.erase(&records[0]);
    checkInvariants(tree, oracle.size());

    std::vector<uint32_t> walked;
    for (PRedBlackTreeNode* node = tree.getFirst(); node != nullptr; node = tree.getNext(node)) {
        walked.push_back(static_cast<IdRecord*>(node)->id);
    }
    EXPECT_EQ(walked, std::vector<uint32_t>(oracle.begin(), oracle.end()));
    for (size_t i = 0; i < records.size(); ++i) {
        PRedBlackTreeNode* found = tree.find(&ids[i]);
        EXPECT_EQ(found, i % 3 == 0 ? nullptr : &records[i]);
    }
    uint32_t absent = 1;
    EXPECT_EQ(tree.find(&absent), nullptr);
    tree.clear();
    EXPECT_EQ(tree.getRoot(), nullptr);
    EXPECT_EQ(tree.getFirst(), nullptr);
}

TEST(PRedBlackTree, ReplaceKeepsTheNodesPlaceAndTheTreeValid)
{
    // Even ids in the tree; each replacement has the odd id just above, so the order is unchanged.
    std::vector<IdRecord> records(200);
    std::vector<IdRecord> replacements(records.size());
    PRedBlackTree tree(&compareId, &idOf);
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].id = uint32_t(2 * i);
        replacements[i].id = uint32_t(2 * i + 1);
        ASSERT_EQ(tree.insert(&records[i]), Ruviv::PE_RESULT_NO_ERROR);
    }
    // The root, leaves and inner nodes all get replaced.
    for (size_t i = 0; i < records.size(); i += 3) {
        tree.replace(&records[i], &replacements[i]);
        EXPECT_FALSE(records[i].isInTree());
        EXPECT_TRUE(replacements[i].isInTree());
    }
    checkInvariants(tree, records.size());
    std::vector<uint32_t> walked;
    for (PRedBlackTreeNode* node = tree.getFirst(); node != nullptr; node = tree.getNext(node)) {
        walked.push_back(static_cast<IdRecord*>(node)->id);
    }
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(walked[i], i % 3 == 0 ? 2 * i + 1 : 2 * i);
    }
    // The replaced tree keeps working: erase and insert rebalance around the new nodes.
    for (size_t i = 0; i < records.size(); i += 3) {
        tree.erase(&replacements[i]);
    }
    checkInvariants(tree, records.size() - (records.size() + 2) / 3);
    tree.clear();
}

// The walk of a tree as texts.
std::vector<std::string> walkTexts(const PRedBlackTree& tree)
{
    std::vector<std::string> walked;
    for (PRedBlackTreeNode* node = tree.getFirst(); node != nullptr; node = tree.getNext(node)) {
        walked.push_back(static_cast<NamedRecord*>(node)->text);
    }
    return walked;
}

// A batch, and names inserted one at a time outside one, take names in every arrival order: each insert
// answers as a single insert would, taken names (in the tree before, kept aside, or inserted twice) are
// refused when they arrive, and the tree that results holds every name in order and keeps the
// red-black rules.
TEST(PRedBlackTree, BatchesKeepTheOrderAndRefuseTakenNamesInAnyArrivalOrder)
{
    std::vector<std::string> sorted;
    for (int i = 0; i < 600; ++i) {
        sorted.push_back("name" + std::to_string(i));
    }
    std::sort(sorted.begin(), sorted.end(), NameOrder());
    const std::vector<std::string> falling(sorted.rbegin(), sorted.rend());
    // A few falling runs side by side in the order, as the classes of a database file give.
    std::vector<std::string> fewRuns;
    for (size_t run = 0; run < 6; ++run) {
        for (size_t i = sorted.size() / 6 * (run + 1); i-- > sorted.size() / 6 * run;) {
            fewRuns.push_back(sorted[i]);
        }
    }
    // Runs that interleave: each one rises through the whole order.
    std::vector<std::string> interleaved;
    for (size_t start = 0; start < 5; ++start) {
        for (size_t i = start; i < sorted.size(); i += 5) {
            interleaved.push_back(sorted[i]);
        }
    }
    // Rising, then falling, then rising again around the keys already in.
    std::vector<std::string> zigzag;
    for (size_t step = 0; step < sorted.size(); ++step) {
        const size_t middle = sorted.size() / 2;
        zigzag.push_back(sorted[step % 2 == 0 ? middle + step / 2 : middle - 1 - step / 2]);
    }
    // More runs than a batch keeps: the rest of the batch inserts at once.
    std::vector<std::string> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::vector<std::string> colliding = makeCollidingNames();
    std::vector<std::string> collidingSorted = colliding;
    std::sort(collidingSorted.begin(), collidingSorted.end(), NameOrder());
    std::reverse(colliding.begin(), colliding.end());

    struct OrderCase
    {
        const char* label;
        const std::vector<std::string>& order;
        // Names inserted before the batch: every seventh of the order.
        bool someBefore;
        // False: no batch, the names are filed one at a time and kept aside until the tree is read.
        bool batch;
    };
    const OrderCase cases[] = {
        {"falling", falling, false, true},
        {"falling around names in", falling, true, true},
        {"few runs", fewRuns, false, true},
        {"few runs around names in", fewRuns, true, true},
        {"interleaved", interleaved, false, true},
        {"zigzag", zigzag, true, true},
        {"shuffled", shuffled, false, true},
        {"shuffled around names in", shuffled, true, true},
        {"equal hashes", colliding, false, true},
        {"one at a time, falling", falling, false, false},
        {"one at a time, few runs around names in", fewRuns, true, false},
        {"one at a time, interleaved", interleaved, false, false},
        {"one at a time, shuffled around names in", shuffled, true, false},
        {"one at a time, equal hashes", colliding, false, false},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.label);
        PRedBlackTree tree;
        std::vector<std::unique_ptr<NamedRecord>> records;
        std::vector<std::string> expected;
        for (size_t i = 0; c.someBefore && i < c.order.size(); i += 7) {
            records.push_back(std::make_unique<NamedRecord>(c.order[i]));
            ASSERT_EQ(tree.insert(records.back().get()), Ruviv::PE_RESULT_NO_ERROR);
        }
        if (c.batch) {
            tree.beginBatch();
        }
        for (size_t i = 0; i < c.order.size(); ++i) {
            auto record = std::make_unique<NamedRecord>(c.order[i]);
            const bool before = c.someBefore && i % 7 == 0;
            ASSERT_EQ(tree.insert(record.get()),
                      before ? Ruviv::PE_RESULT_NAME_ALREADY_EXISTS : Ruviv::PE_RESULT_NO_ERROR)
                << c.order[i];
            if (!before) {
                EXPECT_TRUE(record->isInTree());
                records.push_back(std::move(record));
            }
            // The name again, and a name that came earlier in the batch.
            NamedRecord again(c.order[i]);
            EXPECT_EQ(tree.insert(&again), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
            NamedRecord earlier(c.order[i / 2]);
            EXPECT_EQ(tree.insert(&earlier), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
        }
        if (c.batch) {
            tree.endBatch();
        }
        checkInvariants(tree, records.size());
        EXPECT_EQ(walkTexts(tree), &c.order == &colliding ? collidingSorted : sorted);
        tree.clear();
    }
}

// A batch much smaller than the tree links its nodes one by one; the tree comes out the same.
TEST(PRedBlackTree, ASmallBatchJoinsALargeTree)
{
    std::vector<std::string> sorted;
    for (int i = 0; i < 500; ++i) {
        sorted.push_back("large" + std::to_string(i));
    }
    std::sort(sorted.begin(), sorted.end(), NameOrder());
    PRedBlackTree tree;
    std::vector<std::unique_ptr<NamedRecord>> records;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (i % 50 != 25) {
            records.push_back(std::make_unique<NamedRecord>(sorted[i]));
            ASSERT_EQ(tree.insert(records.back().get()), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
    tree.beginBatch();
    for (size_t i = sorted.size(); i-- > 0;) {
        if (i % 50 == 25) {
            records.push_back(std::make_unique<NamedRecord>(sorted[i]));
            ASSERT_EQ(tree.insert(records.back().get()), Ruviv::PE_RESULT_NO_ERROR);
        }
    }
    tree.endBatch();
    checkInvariants(tree, sorted.size());
    EXPECT_EQ(walkTexts(tree), sorted);
    tree.clear();
}

// The balanced build of a batch keeps the red-black rules at every size.
TEST(PRedBlackTree, BatchBuildsKeepTheRulesAtEverySize)
{
    for (size_t count = 1; count <= 140; ++count) {
        SCOPED_TRACE(testing::Message() << count << " names");
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i) {
            names.push_back("n" + std::to_string(i));
        }
        std::sort(names.begin(), names.end(), NameOrder());
        PRedBlackTree tree;
        std::vector<std::unique_ptr<NamedRecord>> records;
        tree.beginBatch();
        for (size_t i = count; i-- > 0;) {
            records.push_back(std::make_unique<NamedRecord>(names[i]));
            ASSERT_EQ(tree.insert(records.back().get()), Ruviv::PE_RESULT_NO_ERROR);
        }
        tree.endBatch();
        checkInvariants(tree, count);
        EXPECT_EQ(walkTexts(tree), names);
        tree.clear();
    }
}

// Whatever reads or changes the tree while inserts are kept aside, in a batch or one at a time, sees
// every node inserted so far, and the inserts go on after it: searches, walks, erasing a node kept
// aside, replacing one, renaming one (erase, new key, insert) and a taken name, refused when it comes.
TEST(PRedBlackTree, ReadsAndChangesWhileInsertsAreKeptAsideSeeEveryNode)
{
    std::vector<std::string> sorted;
    for (int i = 0; i < 200; ++i) {
        sorted.push_back("item" + std::to_string(i));
    }
    std::sort(sorted.begin(), sorted.end(), NameOrder());
    std::vector<std::string> falling(sorted.rbegin(), sorted.rend());
    // More runs than are kept aside.
    std::vector<std::string> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    struct ChangeCase
    {
        const char* label;
        const std::vector<std::string>& order;
        bool batch;
    };
    const ChangeCase cases[] = {
        {"batch, falling", falling, true},
        {"batch, shuffled", shuffled, true},
        {"one at a time, falling", falling, false},
        {"one at a time, shuffled", shuffled, false},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.label);
        PRedBlackTree tree;
        std::vector<std::unique_ptr<NamedRecord>> records;
        std::set<std::string, NameOrder> expected;
        if (c.batch) {
            tree.beginBatch();
        }
        for (size_t i = 0; i < c.order.size(); ++i) {
            records.push_back(std::make_unique<NamedRecord>(c.order[i]));
            ASSERT_EQ(tree.insert(records.back().get()), Ruviv::PE_RESULT_NO_ERROR) << c.order[i];
            expected.insert(c.order[i]);
            NamedRecord* previous = records[records.size() >= 2 ? records.size() - 2 : 0].get();
            switch (i % 50) {
            case 10:
                EXPECT_EQ(tree.findByName(previous->text.c_str()), previous);
                break;
            case 20:
                EXPECT_EQ(walkTexts(tree), std::vector<std::string>(expected.begin(), expected.end()));
                break;
            case 30:
                // The node inserted just before: kept aside until now.
                if (previous->isInTree()) {
                    tree.erase(previous);
                    EXPECT_FALSE(previous->isInTree());
                    expected.erase(previous->text);
                }
                break;
            case 35: {
                // Names taken by nodes kept aside, the last one and one far from it, are refused.
                for (const std::string& name :
                     {c.order[i], *std::next(expected.begin(), expected.size() / 2)}) {
                    NamedRecord taken(name);
                    EXPECT_EQ(tree.insert(&taken), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS) << name;
                    EXPECT_FALSE(taken.isInTree());
                }
                break;
            }
            case 40:
                records.push_back(std::make_unique<NamedRecord>(c.order[i]));
                tree.replace(records[records.size() - 2].get(), records.back().get());
                break;
            case 45: {
                NamedRecord* renamed = records.back().get();
                tree.erase(renamed);
                expected.erase(renamed->text);
                renamed->text = "renamed" + std::to_string(i);
                renamed->setNameKey(renamed->text.c_str());
                ASSERT_EQ(tree.insert(renamed), Ruviv::PE_RESULT_NO_ERROR);
                expected.insert(renamed->text);
                break;
            }
            default:
                break;
            }
        }
        if (c.batch) {
            tree.endBatch();
        }
        checkInvariants(tree, expected.size());
        EXPECT_EQ(walkTexts(tree), std::vector<std::string>(expected.begin(), expected.end()));
        tree.clear();
    }
}

// Reads on several threads at once meet inserts kept aside: one of them links them, and every read
// finds every node and walks the whole order.
TEST(PRedBlackTree, ReadsOnSeveralThreadsLinkTheNodesKeptAsideOnce)
{
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        names.push_back("thread" + std::to_string(i));
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), NameOrder());
    for (int round = 0; round < 10; ++round) {
        PRedBlackTree tree;
        std::vector<std::unique_ptr<NamedRecord>> records;
        for (const std::string& name : names) {
            records.push_back(std::make_unique<NamedRecord>(name));
            ASSERT_EQ(tree.insert(records.back().get()), Ruviv::PE_RESULT_NO_ERROR);
        }
        std::atomic<int> misses{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                if (t == 0 && walkTexts(tree) != sorted) {
                    ++misses;
                }
                const PNameKey next{Ruviv::hashName("thread3000"), "thread3000"};
                // A name next to the last insert may be answered free, never a taken one.
                if (tree.isFreeNextToLast(&records.back()->getNameKey())) {
                    ++misses;
                }
                (void)tree.isFreeNextToLast(&next);
                for (size_t i = static_cast<size_t>(t); i < records.size(); i += 3) {
                    if (tree.findByName(records[i]->text.c_str()) != records[i].get()) {
                        ++misses;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(misses.load(), 0) << "round " << round;
        checkInvariants(tree, names.size());
        tree.clear();
    }
}

// A tree left whole during a batch keeps no node aside: each reads as in the tree until released.
TEST(PRedBlackTree, AbandoningABatchDropsTheNodesItKept)
{
    PRedBlackTree tree;
    std::vector<std::unique_ptr<NamedRecord>> records;
    tree.beginBatch();
    for (int i = 40; i-- > 0;) {
        records.push_back(std::make_unique<NamedRecord>("kept" + std::to_string(i)));
        ASSERT_EQ(tree.insert(records.back().get()), Ruviv::PE_RESULT_NO_ERROR);
    }
    tree.abandon();
    EXPECT_TRUE(tree.isEmpty());
    for (const auto& record : records) {
        EXPECT_TRUE(record->isInTree());
        PRedBlackTree::release(record.get());
        EXPECT_FALSE(record->isInTree());
    }
    tree.endBatch();
    EXPECT_EQ(tree.count(), 0u);
}

} // namespace
