/*
 * Checks class descriptors from several sides: the prime generator, ancestry queries, the class
 * ids built from primes, the depth-ordered class listing, freelist choice, lookup by element and
 * attribute, and object creation. Where it can, a test compares an answer with the same fact
 * derived another way, such as trial division for primes or the parent chain for isA. Several
 * tests walk the process-wide list of registered descriptors through getFirst and getNext, so they
 * also cover classes registered elsewhere. That list is shared state: the test that registers a
 * descriptor of its own takes it out again before it ends.
 */
#include "core/PClassDescriptor.h"

#include "base/PFreelistAllocator.h"
#include "core/PDatabase.h"
#include "support/EngineTestClasses.h"
#include "support/PrintCapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace EngineTest;
using Ruviv::PClassDescriptor;

class PClassDescriptorTest : public EngineFixture
{
};

// Slow trial division that shares nothing with the sieve, so both can't be wrong in the same way.
// There are more than 1200 primes below 10000, so d * d stays far from overflow here.
bool isPrimeByDivision(uint32_t v)
{
    // The loop below runs zero times for 0 and 1 and would call them prime.
    if (v < 2) {
        return false;
    }
    // The bound includes the square root: 49 is rejected when d reaches 7, while a strict
    // comparison would stop at 6 and report a prime.
    for (uint32_t d = 2; d * d <= v; ++d) {
        if (v % d == 0) {
            return false;
        }
    }
    return true;
}

TEST(PClassDescriptor, GeneratesTheFirstPrimesAcrossSieveWindows)
{
    // The same array is filled and later emptied by a second call, so this also tests reuse.
    Ruviv::PPrimeArray primes;
    ASSERT_EQ(Ruviv::generatePrimes(primes, 1200), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(primes.count, 1200u);
    uint32_t expected = 1;
    for (uint32_t i = 0; i < primes.count; ++i) {
        // Steps on at least once, so one prime can't match two entries. From 3 it passes over 4
        // and stops at 5; from the initial 1 it stops at 2.
        do {
            ++expected;
        } while (!isPrimeByDivision(expected));
        // An assertion rather than an expectation: after one missing prime, each later entry would
        // be off by one and flood the log.
        ASSERT_EQ(primes.data[i], expected) << "prime " << i;
    }
    // The 1200th prime lies beyond the second window of 4000 numbers.
    EXPECT_GT(primes.data[1199], 8000u);

    // Asking for zero primes must drop the 1200 held before and leave a null pointer, not a stale
    // one.
    ASSERT_EQ(Ruviv::generatePrimes(primes, 0), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(primes.count, 0u);
    EXPECT_EQ(primes.data, nullptr);
}

// One question, cls->isA(other), with its answer; what labels the row in a failure message.
struct IsACase
{
    const char* what;
    const PClassDescriptor* cls;
    const PClassDescriptor* other;
    bool expected;
};

// The rows ask in both directions: TestSkinNode is a TestRenderNode, but TestRenderNode is no
// TestSkinNode. PDatabase and PObject both descend from PBase without being related to each other,
// and a null class is nobody's ancestor.
TEST_F(PClassDescriptorTest, IsAHoldsForTheClassAndItsAncestorsOnly)
{
    const IsACase cases[] = {
        {"itself", &TestSkinNode::classDescriptor, &TestSkinNode::classDescriptor, true},
        {"parent", &TestSkinNode::classDescriptor, &TestRenderNode::classDescriptor, true},
        {"grandparent", &TestSkinNode::classDescriptor, &TestNode::classDescriptor, true},
        {"PObject", &TestSkinNode::classDescriptor, &Ruviv::PObject::classDescriptor, true},
        {"PBase", &TestSkinNode::classDescriptor, &Ruviv::PBase::classDescriptor, true},
        {"sibling", &TestRootNode::classDescriptor, &TestRenderNode::classDescriptor, false},
        {"sibling's child", &TestRootNode::classDescriptor, &TestSkinNode::classDescriptor, false},
        {"descendant", &TestRenderNode::classDescriptor, &TestSkinNode::classDescriptor, false},
        {"PObject against a subclass", &Ruviv::PObject::classDescriptor, &TestNode::classDescriptor, false},
        {"other branch", &TestTexture::classDescriptor, &TestNode::classDescriptor, false},
        {"database is a PBase", &Ruviv::PDatabase::classDescriptor, &Ruviv::PBase::classDescriptor, true},
        {"database is no PObject", &Ruviv::PDatabase::classDescriptor, &Ruviv::PObject::classDescriptor,
         false},
        {"class without element", &TestStream::classDescriptor, &Ruviv::PBase::classDescriptor, true},
        {"null", &TestNode::classDescriptor, nullptr, false},
    };
    for (const IsACase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.cls->isA(c.other), c.expected);
    }
}

// The parent chain is the oracle: over every registered class, the smallest prime included.
TEST_F(PClassDescriptorTest, IsAAgreesWithTheParentChainForEveryPairOfClasses)
{
    for (const PClassDescriptor* d = PClassDescriptor::getFirst(); d != nullptr; d = d->getNext()) {
        for (const PClassDescriptor* o = PClassDescriptor::getFirst(); o != nullptr; o = o->getNext()) {
            // The pairs include each class with itself, where the distance is 0. That is why the
            // comparison is with kNotAnAncestor and not with zero. A class may lack an element
            // name, so the message supplies a substitute.
            EXPECT_EQ(d->isA(o), d->getDistanceTo(o) != PClassDescriptor::kNotAnAncestor)
                << (d->getElementName() != nullptr ? d->getElementName() : "(no element)") << " / "
                << (o->getElementName() != nullptr ? o->getElementName() : "(no element)");
        }
    }
}

// An id built this way is divisible by the id of each ancestor. PBase contributes 2 and PObject 3,
// so the id of any class below PObject is a multiple of 6. Distinct primes keep unrelated classes
// from dividing one another by accident.
TEST_F(PClassDescriptorTest, ClassIdIsTheProductOfTheAncestorsPrimes)
{
    EXPECT_EQ(Ruviv::PBase::classDescriptor.getPrime(), 2u);
    EXPECT_EQ(Ruviv::PObject::classDescriptor.getPrime(), 3u);
    for (const PClassDescriptor* d = PClassDescriptor::getFirst(); d != nullptr; d = d->getNext()) {
        uint64_t product = 1;
        // Starts at the class itself, so its own prime is a factor too, and ends after the root,
        // whose parent is null.
        for (const PClassDescriptor* a = d; a != nullptr; a = a->getParent()) {
            product *= a->getPrime();
        }
        EXPECT_EQ(d->getClassId(), product);
        // Every class gets a prime of its own.
        for (const PClassDescriptor* o = d->getNext(); o != nullptr; o = o->getNext()) {
            EXPECT_NE(d->getPrime(), o->getPrime());
        }
    }
    // Distance counts parent steps: TestSkinNode to TestRenderNode to TestNode makes 2, and a
    // class is 0 steps from itself. A sibling isn't on the chain and gives the marker value.
    EXPECT_EQ(TestSkinNode::classDescriptor.getDistanceTo(&TestNode::classDescriptor), 2);
    EXPECT_EQ(TestSkinNode::classDescriptor.getDistanceTo(&TestSkinNode::classDescriptor), 0);
    EXPECT_EQ(TestRootNode::classDescriptor.getDistanceTo(&TestRenderNode::classDescriptor),
              PClassDescriptor::kNotAnAncestor);
}

// The listing is in preorder: a class comes directly before its whole subtree. Code that walks it
// can therefore find all subclasses of an entry by comparing depths alone.
TEST_F(PClassDescriptorTest, ListsEverySubtreeAsOneRunWithGreaterDepths)
{
    const Ruviv::PListableClass* classes = PClassDescriptor::getListableClasses();
    uint32_t count = PClassDescriptor::getListableClassCount();
    ASSERT_NE(classes, nullptr);
    // Entry 0 is the root of the listing. An assertion, since the depth and run checks below mean
    // nothing with another root.
    ASSERT_EQ(classes[0].descriptor, &Ruviv::PObject::classDescriptor);
    EXPECT_EQ(classes[0].depth, 0);

    uint32_t persistentClasses = 0;
    for (const PClassDescriptor* d = PClassDescriptor::getFirst(); d != nullptr; d = d->getNext()) {
        if (d->isA(&Ruviv::PObject::classDescriptor)) {
            ++persistentClasses;
            // Asserted because the next line uses the index on the array, and -1 would read before
            // its start.
            ASSERT_GE(d->getListableIndex(), 0);
            EXPECT_EQ(classes[d->getListableIndex()].descriptor, d);
        } else {
            EXPECT_EQ(d->getListableIndex(), -1);
        }
    }
    // Each listed descriptor was found in its own slot, so equal counts prove that the array holds
    // no further entries.
    EXPECT_EQ(count, persistentClasses);

    for (uint32_t i = 0; i < count; ++i) {
        const PClassDescriptor* base = classes[i].descriptor;
        SCOPED_TRACE(base->getElementName());
        // Finds the end of the run: the first later entry that is not deeper than this one. With
        // depths 0, 1, 2, 2, 1 and i = 1, entries 2 and 3 are deeper and entry 4 is not, so end is
        // 4.
        uint32_t end = i + 1;
        while (end < count && classes[end].depth > classes[i].depth) {
            ++end;
        }
        // The run after a class holds exactly its subclasses.
        for (uint32_t j = 0; j < count; ++j) {
            // Checks both directions at once: entries inside the run must be subclasses and
            // entries outside must not. The run includes i, as a class is itself.
            EXPECT_EQ(classes[j].descriptor->isA(base), j >= i && j < end)
                << classes[j].descriptor->getElementName();
        }
        const PClassDescriptor* parent = base->getParent();
        // The parent of the root entry is not a PObject and has index -1, so the root has no depth
        // to compare with.
        if (parent != nullptr && parent->getListableIndex() >= 0) {
            EXPECT_EQ(classes[i].depth, classes[parent->getListableIndex()].depth + 1);
        }
    }
}

TEST_F(PClassDescriptorTest, ClassesOfOneInstanceSizeShareAFreelist)
{
    // Without class freelists there is nothing to share, so the test is skipped instead of
    // failing.
    if (!Ruviv::PClassDescriptor::areClassFreelistsEnabled()) {
        GTEST_SKIP() << "keep-local-data switched class freelists off in this process";
    }
    // The test rests on these sizes. If a member added to a test class changes them, the build
    // stops here instead of the checks below losing their meaning.
    static_assert(sizeof(TestNode) == sizeof(TestTexture));
    static_assert(sizeof(TestNode) != sizeof(TestRenderNode));
    EXPECT_EQ(TestNode::classDescriptor.getFreelistIndex(), TestTexture::classDescriptor.getFreelistIndex());
    EXPECT_NE(TestNode::classDescriptor.getFreelistIndex(),
              TestRenderNode::classDescriptor.getFreelistIndex());

    Ruviv::PDatabase* database = makeDatabase("freelists");
    ASSERT_NE(database, nullptr);
    // The index belongs to the class, the allocator to the database: equal indices must lead to
    // one allocator in the same database.
    Ruviv::PFreelistAllocator* nodes = database->getClassFreelist(TestNode::classDescriptor);
    ASSERT_NE(nodes, nullptr);
    EXPECT_EQ(database->getClassFreelist(TestTexture::classDescriptor), nodes);
    EXPECT_NE(database->getClassFreelist(TestRenderNode::classDescriptor), nodes);
    // TestAbstract can't be created, so it has no freelist, and callers must expect null.
    EXPECT_EQ(database->getClassFreelist(TestAbstract::classDescriptor), nullptr);
}

TEST_F(PClassDescriptorTest, FindsElementsAndTheEndOfChildrenMarker)
{
    const PClassDescriptor* end = PClassDescriptor::findByElementName("/");
    ASSERT_NE(end, nullptr);
    EXPECT_STREQ(end->getElementName(), "/");
    // A closing element's name gives the marker descriptor, not the class named after the slash.
    EXPECT_EQ(PClassDescriptor::findByElementName("/TESTNODE"), end);
    // XXX is the element name of PObject itself; the attribute name check further down prints it
    // as well.
    EXPECT_EQ(PClassDescriptor::findByElementName("XXX"), &Ruviv::PObject::classDescriptor);
    EXPECT_EQ(PClassDescriptor::findByElementName("RUVVDATABASE"), &Ruviv::PDatabase::classDescriptor);
    EXPECT_EQ(PClassDescriptor::findByElementName("TESTSKINNODE"), &TestSkinNode::classDescriptor);
    EXPECT_EQ(PClassDescriptor::findByElementName("NOTACLASS"), nullptr);
    EXPECT_EQ(PClassDescriptor::findByElementName(nullptr), nullptr);
    // The second descriptor of an element name stays out of the tree but is a registered class.
    EXPECT_EQ(PClassDescriptor::findByElementName("TESTNODE"), &TestNode::classDescriptor);
    // duplicateNodeClass uses the name TESTNODE too. Lookup keeps returning TestNode, yet the
    // duplicate must count as registered.
    EXPECT_TRUE(duplicateNodeClass.isRegistered());
}

TEST_F(PClassDescriptorTest, AttributesOfBaseClassesAreFound)
{
    const Ruviv::PAttributeDescriptor* id = TestSkinNode::classDescriptor.findAttribute("id");
    ASSERT_NE(id, nullptr);
    // The result points into PObject's own attribute array, not at a copy made for the subclass.
    EXPECT_EQ(id, Ruviv::PObject::classDescriptor.getAttributes());
    // The id field is a pointer to the variable that holds the number, hence the dereference.
    EXPECT_EQ(PClassDescriptor::getAttributeById(*id->id), id);

    const Ruviv::PAttributeDescriptor* value = TestSkinNode::classDescriptor.findAttribute("nodeValue");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, Ruviv::PAttributeType::Integer);
    EXPECT_EQ(PClassDescriptor::getAttributeById(nodeValueAttributeId), value);
    EXPECT_NE(nodeValueAttributeId, *id->id);

    // Attributes are searched along the ancestors, and PDatabase, which has creator, is not an
    // ancestor of TestSkinNode.
    EXPECT_EQ(TestSkinNode::classDescriptor.findAttribute("creator"), nullptr);
    EXPECT_NE(Ruviv::PDatabase::classDescriptor.findAttribute("creator"), nullptr);
    // Zero and the limit both lie just outside the valid ids, so neither has an attribute.
    EXPECT_EQ(PClassDescriptor::getAttributeById(0), nullptr);
    EXPECT_EQ(PClassDescriptor::getAttributeById(PClassDescriptor::getAttributeIdLimit()), nullptr);
}

TEST_F(PClassDescriptorTest, ReportsAttributeNamesThatRepeatABaseClass)
{
    // Establishes that the registered classes pass by themselves, so the failure below can come
    // from nothing but the class added here.
    EXPECT_TRUE(PClassDescriptor::checkAttributeNames());

    uint32_t repeatedId = 0;
    const Ruviv::PAttributeDescriptor repeated[] = {{"id", &repeatedId, Ruviv::PAttributeType::String}};
    // The descriptor, its attribute row and the id variable are all locals, so the registration
    // has to end within this scope.
    PClassDescriptor repeating("TESTREPEATING", nullptr, &TestNode::classDescriptor, repeated, 1);
    repeating.registerClass();
    TestSupport::PrintCapture capture;
    EXPECT_FALSE(PClassDescriptor::checkAttributeNames());
    // The match is with PObject, reported as XXX, although the direct parent is TestNode. The
    // check therefore has to climb the whole chain.
    EXPECT_NE(capture.text().find("Attribute TESTREPEATING:id matches base class XXX:id\n"),
              std::string::npos);

    // Restores the shared list. A leftover class would make the name check fail and would turn up
    // in every later walk of the descriptors.
    repeating.unregisterClass();
    EXPECT_FALSE(repeating.isRegistered());
    EXPECT_EQ(PClassDescriptor::findByElementName("TESTREPEATING"), nullptr);
    EXPECT_TRUE(PClassDescriptor::checkAttributeNames());
}

TEST_F(PClassDescriptorTest, CreatesObjectsOnlyThroughAFactory)
{
    // The second half needs a freelist whose blocks it can count.
    if (!Ruviv::PClassDescriptor::areClassFreelistsEnabled()) {
        GTEST_SKIP() << "keep-local-data switched class freelists off in this process";
    }
    Ruviv::PDatabase* database = makeDatabase("creation");
    ASSERT_NE(database, nullptr);
    Ruviv::PObject* object = nullptr;
    // A class without a factory reports an error and leaves the caller's pointer null.
    EXPECT_EQ(TestAbstract::classDescriptor.createObject(database, "abstract", object),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    EXPECT_EQ(object, nullptr);

    ASSERT_EQ(TestSkinNode::classDescriptor.createObject(database, "skin", object),
              Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->getType(), &TestSkinNode::classDescriptor);
    EXPECT_STREQ(object->getName(), "skin");
    // Creation through the descriptor names the object but doesn't file it, and the test deletes
    // it itself.
    EXPECT_FALSE(object->isFiled());
    delete object;

    Ruviv::PFreelistAllocator* freelist = database->getClassFreelist(TestRootNode::classDescriptor);
    ASSERT_NE(freelist, nullptr);
    // Measured first, because the check below is about growth and not about a total: reserving 50
    // objects must cost exactly one more block.
    uint32_t blocks = freelist->getBlockCount();
    EXPECT_EQ(TestRootNode::classDescriptor.reserveObjects(database, 50), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(freelist->getBlockCount(), blocks + 1);
    // Reserving for a class that can't be created succeeds without doing anything, unlike creating
    // one.
    EXPECT_EQ(TestAbstract::classDescriptor.reserveObjects(database, 50), Ruviv::PE_RESULT_NO_ERROR);
}

} // namespace
