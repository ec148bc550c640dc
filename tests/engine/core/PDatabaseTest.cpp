/*
 * Exercises the object database end to end: creation and renaming through the registry, filing of
 * objects by name, ownership and user data, walks and traversals, cloning, saving and reloading,
 * freelists, dependency counts and teardown. The fixture gives its tests a fresh database called
 * "objects", and its helpers create objects in it or list what a walk meets. Monitors that record,
 * delete or walk during a removal check the database from inside its own callbacks. Teardown tests
 * rely on TestNode::liveCount to show that nothing was leaked, and two tests keep a separate model
 * of the name order to compare with.
 */
#include "core/PDatabase.h"

#include "base/PFreelistAllocator.h"
#include "base/PHashName.h"
#include "core/PDatabaseIterator.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDatabaseTraversal.h"
#include "core/PRuviv.h"
#include "support/EngineTestClasses.h"
#include "support/MemoryStream.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::PDatabase;
using Ruviv::PDatabaseRegistry;
using Ruviv::PObject;

// Shared ground for the tests written with TEST_F. Failures inside the helpers are reported as
// non-fatal, so a test that goes on to use a result which may be null checks it itself.
class PDatabaseTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: createDatabase answers PE_RESULT_NOT_INITIALIZED
        // until the engine is initialised.
        EngineFixture::SetUp();
        database = makeDatabase("objects");
    }

    // Creates an object of class T in the given database, or in the fixture's when none is given.
    // The pointer starts as null and is returned even after a failed creation.
    template <typename T = TestNode> T* make(const char* name, PDatabase* in = nullptr)
    {
        T* object = nullptr;
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and so cannot
        // stand in a function that returns a pointer. The name is added to the message since many
        // callers create objects in loops.
        EXPECT_EQ((in != nullptr ? in : database)->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR)
            << name;
        return object;
    }

    // Names met by a walk over class T, in walk order.
    template <typename T> std::vector<std::string> walk()
    {
        std::vector<std::string> names;
        // The iterator covers T and its subclasses, so the same call lists one leaf class or, with
        // PObject, the whole database.
        for (Ruviv::PDatabaseListableIterator<T> it(database); it.isValid(); it.next()) {
            names.push_back(it.getCurrent()->getName());
        }
        return names;
    }

    // Looked up again by no helper, so a test that removes this database must not use the pointer
    // afterwards; it reads the id first if it still needs it.
    PDatabase* database = nullptr;
};

// Records what a monitor is told.
class RecordingMonitor : public Ruviv::PDatabaseMonitor
{
public:
    explicit RecordingMonitor(PDatabase* database) : PDatabaseMonitor(database) {}
    // The name is copied as text at the moment of the call, so the record stays readable after the
    // object is deleted and shows which name it bore during a rename.
    void objectAdded(PObject* object) override { events.push_back(std::string("+") + object->getName()); }
    void objectRemoved(PObject* object) override { events.push_back(std::string("-") + object->getName()); }
    std::vector<std::string> events;
};

using Names = std::vector<std::string>;

// The name tree's order: by name hash, and names of one hash by falling text.
bool isBeforeInNameOrder(const std::string& x, const std::string& y)
{
    const uint32_t hx = Ruviv::hashName(x.c_str());
    const uint32_t hy = Ruviv::hashName(y.c_str());
    // Text falls within one hash, so "n!me" comes before "Name": the two share a hash, and 'n'
    // (110) is greater than 'N' (78). Equal names give false, which std::sort and std::set require
    // of a comparison.
    return hx != hy ? hx < hy : x > y;
}

// The names a traversal of the database meets, in its order.
Names namesInTraversalOrder(PDatabase* database)
{
    class Collect : public Ruviv::PDatabaseTraversal
    {
    public:
        bool visit(PObject* object) override
        {
            order.push_back(object->getName());
            // True lets the traversal go on to the next object, so the list comes out complete.
            return true;
        }
        Names order;
    };
    Collect collect;
    EXPECT_TRUE(collect.traverse(database));
    return collect.order;
}

// A plain TEST without the fixture, since the engine must still be uninitialised when
// createDatabase is called.
TEST(PDatabase, CannotBeCreatedBeforeInitialise)
{
    ASSERT_FALSE(Ruviv::isInitialised());
    // Starts at a value other than 0, so the check below proves that the failing call wrote the
    // id.
    uint32_t id = 7;
    EXPECT_EQ(PDatabase::createDatabase("early", nullptr, id), Ruviv::PE_RESULT_NOT_INITIALIZED);
    EXPECT_EQ(id, 0u);
}

TEST_F(PDatabaseTest, CreationGivesIdsAndRefusesTakenNames)
{
    EXPECT_NE(database->getId(), 0u);
    EXPECT_STREQ(database->getName(), "objects");
    EXPECT_TRUE(database->isHeldByApplication());
    EXPECT_FALSE(database->isLoaded());
    // A new database has defaults before anything is loaded into it: scale 1 on the first axis and
    // an up vector along the second.
    EXPECT_EQ(database->getScale()[0], 1.0f);
    EXPECT_EQ(database->getUp()[1], 1.0f);
    EXPECT_NE(database->getCreationDate()[0], '\0');

    uint32_t id = 0;
    // With a taken name the call fails but still hands back the id of the database that holds the
    // name, so a caller can go on with that one.
    EXPECT_EQ(PDatabase::createDatabase("objects", "dir", id), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(id, database->getId());
    EXPECT_EQ(PDatabase::createDatabase(nullptr, nullptr, id), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    ASSERT_EQ(PDatabase::createDatabase("second", "models/", id), Ruviv::PE_RESULT_NO_ERROR);
    // Ids rise with creation, which lets getNextDatabaseId below step from the first database to
    // the second.
    EXPECT_GT(id, database->getId());
    PDatabase* second = PDatabaseRegistry::getDatabase(id);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->getDirectory(), "models/");
    EXPECT_EQ(PDatabaseRegistry::findDatabaseByName("second"), second);
    EXPECT_EQ(PDatabaseRegistry::getNextDatabaseId(database->getId()), id);

    // Renaming to the name it already has is a success, not a clash with itself.
    EXPECT_EQ(second->rename("second"), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(second->rename("objects"), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(second->rename(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(second->rename("third"), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(PDatabaseRegistry::findDatabaseByName("third"), second);
    // The old name must leave the registry's lookup together with the rename, or it would stay
    // taken by a database no longer called that.
    EXPECT_EQ(PDatabaseRegistry::findDatabaseByName("second"), nullptr);

    EXPECT_EQ(PDatabaseRegistry::removeDatabase(id), Ruviv::PE_RESULT_NO_ERROR);
    // The id is not found the second time. From the first removal on, the pointer in second must
    // not be used; only the id is.
    EXPECT_EQ(PDatabaseRegistry::removeDatabase(id), Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(PDatabaseRegistry::getDatabase(id), nullptr);
}

TEST_F(PDatabaseTest, FilesObjectsByNameAndTellsMonitors)
{
    // Attached before the first object is made, so that the event list at the end covers the whole
    // test.
    RecordingMonitor monitor(database);
    TestNode* a = make("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(database->findObject("a"), a);
    EXPECT_TRUE(database->isNameUsed("a"));
    EXPECT_FALSE(database->isNameUsed(nullptr));
    EXPECT_EQ(database->findObject("b"), nullptr);

    // A taken name: the new object cannot get it and is deleted again.
    TestNode* duplicate = nullptr;
    EXPECT_EQ(database->createObject("a", duplicate), Ruviv::PE_RESULT_OUT_OF_MEMORY);
    EXPECT_EQ(duplicate, nullptr);
    // Counts live nodes, so it shows that the refused duplicate was destroyed and only "a"
    // remains.
    EXPECT_EQ(TestNode::liveCount, 1);

    PObject* unfiled = nullptr;
    EXPECT_EQ(database->instantiateObject(&TestNode::classDescriptor, nullptr, unfiled),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(unfiled, nullptr);
    // Instantiating gives the object its name but does not file it: the lookup below still misses
    // "b" until addObject is called.
    ASSERT_EQ(database->instantiateObject(&TestNode::classDescriptor, "b", unfiled),
              Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->findObject("b"), nullptr);
    ASSERT_EQ(database->addObject(unfiled), Ruviv::PE_RESULT_NO_ERROR);
    // Filing an object that is already filed succeeds and does nothing more; the single "+b" in
    // the event list shows that monitors are not told twice.
    EXPECT_EQ(database->addObject(unfiled), Ruviv::PE_RESULT_NO_ERROR);

    delete a;
    EXPECT_EQ(database->findObject("a"), nullptr);
    // Deletion unfiles the object by itself, without a removeObject call. The "-a" entry also
    // shows that the name could still be read while the monitor was being told.
    EXPECT_EQ(monitor.events, (Names{"+a", "+b", "-a"}));
}

TEST_F(PDatabaseTest, AnObjectWhoseNameIsTakenWhenFiledStaysOutOfTheNameTree)
{
    PObject* early = nullptr;
    // The name is still free at this point, so instantiation accepts it; the clash arises only
    // when the second object has been filed first.
    ASSERT_EQ(database->instantiateObject(&TestNode::classDescriptor, "shared", early),
              Ruviv::PE_RESULT_NO_ERROR);
    TestNode* filed = make("shared");
    RecordingMonitor monitor(database);
    EXPECT_EQ(database->addObject(early), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    EXPECT_EQ(database->findObject("shared"), filed);
    // An object that could not be filed is not announced as added, and the lookup keeps answering
    // with the one that holds the name.
    EXPECT_TRUE(monitor.events.empty());
    // It stands in its class slot; the database deletes it with the rest.
    EXPECT_EQ(walk<TestNode>(), (Names{"shared", "shared"}));
    EXPECT_EQ(TestNode::liveCount, 2);
}

TEST_F(PDatabaseTest, RenameKeepsNamesUnique)
{
    TestNode* a = make("a");
    TestNode* b = make("b");
    // The object's own name does not count as taken.
    EXPECT_EQ(a->rename("a"), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->findObject("a"), a);
    EXPECT_EQ(a->rename("b"), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    // A refused rename changes neither the object's name nor the lookup.
    EXPECT_STREQ(a->getName(), "a");
    EXPECT_EQ(database->findObject("a"), a);
    EXPECT_EQ(database->findObject("b"), b);
    EXPECT_EQ(a->rename(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);

    RecordingMonitor monitor(database);
    EXPECT_EQ(a->rename("c"), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_STREQ(a->getName(), "c");
    EXPECT_EQ(database->findObject("a"), nullptr);
    EXPECT_EQ(database->findObject("c"), a);
    // A rename reaches monitors as a removal followed by an addition. The recorder reads the name
    // at each call, so "-a" and "+c" prove that the name changes between the two.
    EXPECT_EQ(monitor.events, (Names{"-a", "+c"}));
}

TEST_F(PDatabaseTest, OwnersFormNoCycleAndStayInTheDatabase)
{
    TestNode* a = make("a");
    TestNode* b = make("b");
    TestNode* c = make("c");
    TestNode* other = make("other", makeDatabase("otherDatabase"));
    // Builds the chain c to b to a, read as "is owned by", for the cycle checks below.
    ASSERT_EQ(b->setOwner(a), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(c->setOwner(b), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(a->setOwner(a), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    // Would close the ring a to c to b to a. Looking only at the direct owner of c would find b
    // and miss it, so the whole chain has to be followed.
    EXPECT_EQ(a->setOwner(c), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(c->setOwner(other), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    // The refused owner from the other database leaves the earlier owner in place.
    EXPECT_EQ(c->getOwner(), b);
    EXPECT_EQ(c->setOwner(nullptr), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(c->getOwner(), nullptr);
}

TEST_F(PDatabaseTest, UserDataIsWalkedFoundAndDetached)
{
    TestNode* holder = make("holder");
    TestTexture* texture = make<TestTexture>("texture");
    TestSkinNode* skin = make<TestSkinNode>("skin");
    TestNode* stranger = make("stranger");
    ASSERT_EQ(holder->addUserData(texture), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->addUserData(skin), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(holder->addUserData(nullptr), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);

    // User data is kept in the order it was added: texture, then skin. The refused null leaves no
    // entry behind.
    EXPECT_EQ(holder->getFirstUserData(), texture);
    EXPECT_EQ(holder->getNextUserData(texture), skin);
    EXPECT_EQ(holder->getNextUserData(skin), nullptr);
    // An object that is not in the list has no successor, so the answer is null just as at the end
    // of the list.
    EXPECT_EQ(holder->getNextUserData(stranger), nullptr);
    // Subclasses match as well: the skin node is found when its base class TestRenderNode is asked
    // for. With PObject both entries match and the first one added wins.
    EXPECT_EQ(holder->findUserDataOfType(&TestRenderNode::classDescriptor), skin);
    EXPECT_EQ(holder->findUserDataOfType(&PObject::classDescriptor), texture);
    EXPECT_EQ(holder->findUserDataOfType(&TestRootNode::classDescriptor), nullptr);

    EXPECT_EQ(holder->removeUserData(stranger), Ruviv::PE_RESULT_NOT_FOUND);
    EXPECT_EQ(holder->removeUserData(texture), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(holder->getFirstUserData(), skin);
    // Taking user data away only detaches it; the texture is still filed in the database.
    EXPECT_EQ(database->findObject("texture"), texture);
}

TEST_F(PDatabaseTest, UserDataInAnotherDatabaseKeepsThatDatabaseLoaded)
{
    PDatabase* textures = makeDatabase("textures");
    TestTexture* texture = make<TestTexture>("texture", textures);
    TestNode* holder = make("holder");
    ASSERT_EQ(holder->addUserData(texture), Ruviv::PE_RESULT_NO_ERROR);
    // The same texture is attached twice on purpose. That makes two references on the texture
    // database but a single dependency entry on the holder's side, because dependencies are
    // counted per database.
    ASSERT_EQ(holder->addUserData(texture), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(textures->getDependantReferenceCount(), 2u);
    EXPECT_EQ(database->getDependencyCount(), 1u);
    // Removal is refused while references from another database exist, since the holder would be
    // left pointing at a deleted texture.
    EXPECT_EQ(PDatabaseRegistry::removeDatabase(textures->getId()),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);

    // Takes away one of the two entries, so the reference count falls from 2 to 1 and the texture
    // database still counts as needed.
    ASSERT_EQ(holder->removeUserData(texture), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(textures->getDependantReferenceCount(), 1u);
    // Deleting the holder has to release the reference it still has, which frees the texture
    // database for removal.
    delete holder;
    EXPECT_EQ(textures->getDependantReferenceCount(), 0u);
    EXPECT_EQ(database->getDependencyCount(), 0u);
    EXPECT_EQ(PDatabaseRegistry::removeDatabase(textures->getId()), Ruviv::PE_RESULT_NO_ERROR);
}

TEST_F(PDatabaseTest, DeletingAnObjectDeletesTheUserDataItOwns)
{
    TestNode* holder = make("holder");
    TestNode* owned = make("owned");
    TestNode* referenced = make("referenced");
    // Both the owner link and the user data entry are set for this one; the other object gets the
    // user data entry alone. That difference decides which of them dies with the holder.
    ASSERT_EQ(owned->setOwner(holder), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->addUserData(owned), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->addUserData(referenced), Ruviv::PE_RESULT_NO_ERROR);
    delete holder;
    EXPECT_EQ(database->findObject("owned"), nullptr);
    EXPECT_EQ(database->findObject("referenced"), referenced);
    EXPECT_EQ(TestNode::liveCount, 1);
}

TEST_F(PDatabaseTest, DestroyingTheDatabaseFreesEveryObjectOnce)
{
    // Outlives the database it watches. The database must clear the monitor's pointer when it
    // goes, as checked at the end, or the monitor would keep a dangling one.
    RecordingMonitor survivor(database);
    TestNode* holder = make("holder");
    TestNode* owned = make("owned");
    TestNode* deeper = make("deeper");
    TestNode* referenced = make("referenced");
    TestNode* second = make("second");
    TestNode* ownedOnly = make("ownedOnly");
    ASSERT_EQ(owned->setOwner(holder), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->addUserData(owned), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(deeper->setOwner(owned), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(owned->addUserData(deeper), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(holder->addUserData(referenced), Ruviv::PE_RESULT_NO_ERROR);
    // Shared by two holders and owned by neither, so neither holder may delete it and the database
    // must do so once.
    ASSERT_EQ(second->addUserData(referenced), Ruviv::PE_RESULT_NO_ERROR);
    // Owned, but not through user data: nothing of PObject's deletes it but the database.
    ASSERT_EQ(ownedOnly->setOwner(second), Ruviv::PE_RESULT_NO_ERROR);
    for (int i = 0; i < 40; ++i) {
        make<TestSkinNode>(("skin" + std::to_string(i)).c_str());
    }
    // Six nodes by name plus 40 skin nodes, which count as TestNode through their base class.
    EXPECT_EQ(TestNode::liveCount, 46);

    // Read before the removal, because the pointer is not usable for the last check.
    uint32_t id = database->getId();
    ASSERT_EQ(PDatabaseRegistry::removeDatabase(id), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(TestNode::liveCount, 0);
    EXPECT_EQ(survivor.getDatabase(), nullptr);
    EXPECT_EQ(PDatabaseRegistry::getDatabase(id), nullptr);
}

// Deletes the partner of each object it sees leave, while that partner is still there: an object
// whose removal deletes another object without owner, as some destructors do.
class PartnerDeletingMonitor : public Ruviv::PDatabaseMonitor
{
public:
    explicit PartnerDeletingMonitor(PDatabase* database) : PDatabaseMonitor(database) {}
    void objectAdded(PObject*) override {}
    void objectRemoved(PObject* object) override
    {
        // Must be noted before the partner is deleted, because that deletion calls this method
        // again from within. When n0 leaves it deletes n1; the nested call for n1 finds n0 as its
        // partner, sees it already counted and stops.
        ++removals[object];
        auto partner = partners.find(object);
        if (partner != partners.end() && removals.count(partner->second) == 0) {
            delete partner->second;
        }
    }
    // Both maps use object addresses as keys and are read after the objects are gone, so the keys
    // are compared but never dereferenced once the database has been removed.
    std::map<PObject*, PObject*> partners;
    std::map<PObject*, int> removals;
};

TEST_F(PDatabaseTest, DestroyingTheDatabaseSurvivesDeletionsThatDeleteOtherObjects)
{
    PartnerDeletingMonitor monitor(database);
    // Made before its name is taken, so filing it fails: it stands in its class slot only.
    PObject* unfiled = nullptr;
    // "n5" is still free here; the loop below then makes and files another object of that name.
    ASSERT_EQ(database->instantiateObject(&TestNode::classDescriptor, "n5", unfiled),
              Ruviv::PE_RESULT_NO_ERROR);
    std::vector<PObject*> objects;
    for (int i = 0; i < 64; ++i) {
        const std::string name = "n" + std::to_string(i);
        // The first 32 are TestNode and the rest TestSkinNode, so the deletions during teardown
        // happen in two class slots.
        objects.push_back(i < 32 ? make(name.c_str()) : make<TestSkinNode>(name.c_str()));
    }
    // Pairs of neighbours in their class slot, each deleting the other.
    for (size_t i = 0; i < objects.size(); i += 2) {
        // Partners are set in both directions, so whichever of the two leaves first takes the
        // other with it: 0 with 1, 2 with 3 and so on. The teardown loop must therefore expect a
        // neighbour of the object it is deleting to vanish.
        monitor.partners[objects[i]] = objects[i + 1];
        monitor.partners[objects[i + 1]] = objects[i];
    }
    // Owned objects whose owner deletes nothing.
    ASSERT_EQ(objects[20]->setOwner(objects[21]), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(objects[21]->setOwner(objects[2]), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->addObject(unfiled), Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
    // One direction only: the unfiled object deletes number 40, whose own partner is 41, so a
    // single removal can set off a chain of three.
    monitor.partners[unfiled] = objects[40];
    objects.push_back(unfiled);
    ASSERT_EQ(TestNode::liveCount, 65);

    ASSERT_EQ(PDatabaseRegistry::removeDatabase(database->getId()), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(TestNode::liveCount, 0);
    // Compared before the loop, because operator[] would insert any missing object and hide a
    // removal that was never announced. The 65 entries include the object whose filing failed.
    EXPECT_EQ(monitor.removals.size(), objects.size());
    for (PObject* object : objects) {
        EXPECT_EQ(monitor.removals[object], 1);
    }
}

// Walks the database at each removal, as a monitor that looks at what is left may: the walk must meet
// only objects that are still there.
class WalkingMonitor : public Ruviv::PDatabaseMonitor
{
public:
    explicit WalkingMonitor(PDatabase* database) : PDatabaseMonitor(database) {}
    void objectAdded(PObject*) override {}
    void objectRemoved(PObject* object) override
    {
        // Noted before the walk, so that meeting the leaving object itself also counts as an
        // error.
        gone.push_back(object);
        for (Ruviv::PDatabaseListableIterator<PObject> it(getDatabase()); it.isValid(); it.next()) {
            if (std::find(gone.begin(), gone.end(), it.getCurrent()) != gone.end()) {
                ++goneMet;
            }
            // Reads from the object rather than just comparing its address, so the walk really
            // touches everything it meets.
            met += it.getCurrent()->getDatabase() == getDatabase() ? 1 : 0;
        }
    }
    std::vector<PObject*> gone;
    int goneMet = 0;
    int met = 0;
};

TEST_F(PDatabaseTest, DestroyingTheDatabaseLeavesAWalkDuringARemovalOnlyObjectsStillThere)
{
    std::vector<TestNode*> objects;
    for (int i = 0; i < 12; ++i) {
        objects.push_back(make(("w" + std::to_string(i)).c_str()));
    }
    // One node is owned and also user data, and another below is owned only. These take different
    // ways out during teardown, and neither may stay visible to the walk once removed.
    ASSERT_EQ(objects[3]->setOwner(objects[7]), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(objects[7]->addUserData(objects[3]), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(objects[5]->setOwner(objects[1]), Ruviv::PE_RESULT_NO_ERROR);
    WalkingMonitor monitor(database);
    ASSERT_EQ(PDatabaseRegistry::removeDatabase(database->getId()), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(monitor.gone.size(), objects.size());
    EXPECT_EQ(monitor.goneMet, 0);
    // Each removal's walk meets every object not yet removed: 11 + 10 + ... + 0.
    EXPECT_EQ(monitor.met, 66);
    EXPECT_EQ(TestNode::liveCount, 0);
}

// The name order is what traversals and saved files show: hash rising, and for names of one hash
// the text falling. It holds however the objects arrived: made in code in rising, falling or mixed
// order, or read back from a file.
TEST_F(PDatabaseTest, ObjectsAreVisitedInNameOrderHoweverTheyArrived)
{
    std::vector<std::string> names = {"Name", "name", "N!me", "n!me"};
    for (int i = 0; i < 120; ++i) {
        names.push_back("node" + std::to_string(i));
    }
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), isBeforeInNameOrder);
    // Guards the test data: without two different names of one hash, the falling text order would
    // not be exercised.
    ASSERT_EQ(Ruviv::hashName("Name"), Ruviv::hashName("n!me"));

    std::vector<std::string> falling(names.rbegin(), names.rend());
    std::vector<std::string> mixed;
    for (size_t i = 0; i < names.size(); ++i) {
        // Steps through the 124 names by 37: 0, 37, 74, 111, 24 and so on. As 37 and 124 share no
        // factor, each name is taken once; a change to the number of names must keep that true.
        mixed.push_back(names[(i * 37) % names.size()]);
    }
    const std::vector<std::pair<const char*, std::vector<std::string>>> arrivals = {
        {"rising", names}, {"falling", falling}, {"mixed", mixed}};
    for (const auto& [label, arrival] : arrivals) {
        SCOPED_TRACE(label);
        // A database of its own for each order of arrival, so that the same names can be filed
        // again.
        PDatabase* built = makeDatabase(label);
        for (const std::string& name : arrival) {
            make(name.c_str(), built);
        }
        EXPECT_EQ(namesInTraversalOrder(built), expected);
    }

    for (const std::string& name : mixed) {
        make(name.c_str());
    }
    TestSupport::MemoryStream file(std::vector<uint8_t>{});
    ASSERT_EQ(database->saveToStream(&file, true), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_TRUE(file.close());
    PDatabase* read = makeDatabase("read");
    TestSupport::MemoryStream readStream(file.written);
    // The exclusive lock is taken by the caller and held across the whole load.
    read->getLock().lockExclusive();
    ASSERT_EQ(read->loadFromStream(&readStream), Ruviv::PE_RESULT_NO_ERROR);
    read->getLock().unlockExclusive();
    EXPECT_EQ(namesInTraversalOrder(read), expected);
    for (const std::string& name : names) {
        ASSERT_NE(read->findObject(name.c_str()), nullptr) << name;
        // Comparing the text matters for names of one hash, where a lookup by hash alone could
        // return the wrong object.
        EXPECT_STREQ(read->findObject(name.c_str())->getName(), name.c_str());
    }
}

// Names filed one at a time by code, in runs and in no order, meet reads, renames and taken names
// between them: each read sees every object filed so far, a taken name is refused when it comes, and
// the walk at the end is in name order.
TEST_F(PDatabaseTest, NamesFiledOneAtATimeMeetReadsRenamesAndTakenNames)
{
    std::vector<std::string> rising;
    for (int i = 0; i < 300; ++i) {
        rising.push_back("filed" + std::to_string(i));
    }
    std::vector<std::string> shuffled = rising;
    // The seed is fixed, so a failing order comes back on the next run with the same standard
    // library.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    const std::vector<std::pair<const char*, std::vector<std::string>>> arrivals = {{"rising", rising},
                                                                                    {"shuffled", shuffled}};
    for (const auto& [label, arrival] : arrivals) {
        SCOPED_TRACE(label);
        PDatabase* built = makeDatabase(label);
        // A model of what the database should hold, sorted by the same rule, and updated at each
        // filing and rename. Its first and last elements serve below as names known to be taken.
        std::set<std::string, decltype(&isBeforeInNameOrder)> expected(&isBeforeInNameOrder);
        for (size_t i = 0; i < arrival.size(); ++i) {
            TestNode* node = make(arrival[i].c_str(), built);
            ASSERT_NE(node, nullptr);
            expected.insert(arrival[i]);
            // The remainders differ so that lookups, traversals, renames and refused names fall on
            // different rounds and mix with runs of plain filing. The name looked up may have been
            // renamed away: at i = 80 it is number 40, renamed in round 40, so it must not be
            // found.
            if (i % 7 == 3) {
                EXPECT_EQ(built->findObject(arrival[i / 2].c_str()) != nullptr,
                          expected.count(arrival[i / 2]) == 1);
            }
            if (i % 13 == 5) {
                // A full traversal in the middle of the filing shows that later additions are put
                // into place correctly after the order has been read.
                EXPECT_EQ(namesInTraversalOrder(built), Names(expected.begin(), expected.end()));
            }
            if (i % 29 == 11) {
                const std::string renamed = "renamed" + std::to_string(i);
                // A rename moves the node to another place in the order, so the model erases the
                // old name and inserts the new one.
                ASSERT_EQ(node->rename(renamed.c_str()), Ruviv::PE_RESULT_NO_ERROR);
                expected.erase(arrival[i]);
                expected.insert(renamed);
                EXPECT_EQ(built->findObject(arrival[i].c_str()), nullptr);
                EXPECT_EQ(built->findObject(renamed.c_str()), node);
            }
            if (i % 31 == 17) {
                // instantiateObject answers a taken name as a name it could not make.
                TestNode* taken = nullptr;
                EXPECT_EQ(built->createObject(expected.begin()->c_str(), taken),
                          Ruviv::PE_RESULT_OUT_OF_MEMORY);
                EXPECT_EQ(taken, nullptr);
                // The last name in the order may be the node's own, and renaming to that succeeds;
                // otherwise it belongs to another object and is refused. Either way the model
                // needs no update.
                EXPECT_EQ(node->rename(expected.rbegin()->c_str()),
                          *expected.rbegin() == node->getName() ? Ruviv::PE_RESULT_NO_ERROR
                                                                : Ruviv::PE_RESULT_NAME_ALREADY_EXISTS);
            }
        }
        EXPECT_EQ(namesInTraversalOrder(built), Names(expected.begin(), expected.end()));
        for (const std::string& name : expected) {
            ASSERT_NE(built->findObject(name.c_str()), nullptr) << name;
            EXPECT_STREQ(built->findObject(name.c_str())->getName(), name.c_str());
        }
    }
}

TEST_F(PDatabaseTest, WalksAClassWithAllItsSubclasses)
{
    make("node1");
    make<TestRenderNode>("render1");
    make<TestSkinNode>("skin1");
    make("node2");
    make<TestRootNode>("root1");
    make<TestTexture>("texture1");
    make<TestSkinNode>("skin2");

    // Puts names in alphabetical order where the check concerns which objects are met and not the
    // order among subclasses.
    auto sorted = [](Names names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(walk<TestRenderNode>()), (Names{"render1", "skin1", "skin2"}));
    // Compared unsorted: a single class without subclass objects shows the newest-first order
    // directly.
    EXPECT_EQ(walk<TestSkinNode>(), (Names{"skin2", "skin1"}));
    EXPECT_EQ(sorted(walk<TestNode>()), (Names{"node1", "node2", "render1", "root1", "skin1", "skin2"}));
    EXPECT_EQ(walk<TestTexture>(), (Names{"texture1"}));
    // A class without objects gives an empty walk rather than an error.
    EXPECT_TRUE(walk<TestAbstract>().empty());
    EXPECT_EQ(walk<PObject>().size(), 7u);
    EXPECT_EQ(sorted(walk<PObject>()),
              (Names{"node1", "node2", "render1", "root1", "skin1", "skin2", "texture1"}));

    // A walk meets a class's own objects newest first, before those of its subclasses.
    Names nodes = walk<TestNode>();
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[0], "node2");
    EXPECT_EQ(nodes[1], "node1");

    // A class that cannot be listed gives an iterator that is at its end from the start, and so
    // does a null database below. Callers can use the same loop without checking first.
    Ruviv::PDatabaseListableIterator<TestStream> notListable(database);
    EXPECT_FALSE(notListable.isValid());
    Ruviv::PDatabaseListableIterator<PObject> noDatabase(nullptr);
    EXPECT_FALSE(noDatabase.isValid());
}

TEST_F(PDatabaseTest, DeletingTheCurrentObjectEndsTheWalkAndAnotherOneOnlyLeavesIt)
{
    TestNode* first = make("first");
    TestNode* second = make("second");
    TestNode* third = make("third");
    make<TestSkinNode>("skin");
    {
        Ruviv::PDatabaseListableIterator<TestNode> it(database);
        ASSERT_EQ(it.getCurrent(), third);
        // The walk stands on third and second would come next. Its deletion must move the
        // iterator's way on to first instead of leaving it pointing at a freed object.
        delete second;
        it.next();
        EXPECT_EQ(it.getCurrent(), first);
        it.next();
        ASSERT_TRUE(it.isValid());
        EXPECT_STREQ(it.getCurrent()->getName(), "skin");
    }
    {
        Ruviv::PDatabaseListableIterator<TestNode> it(database);
        ASSERT_EQ(it.getCurrent(), third);
        // Deleting the object the iterator stands on ends the walk, although first and the skin
        // node are still there. A caller that deletes as it goes has to start a new walk or step
        // on beforehand.
        delete third;
        EXPECT_FALSE(it.isValid());
        it.next();
        EXPECT_FALSE(it.isValid());
    }
    {
        Ruviv::PDatabaseListableIterator<TestNode> it(database);
        ASSERT_EQ(it.getCurrent(), first);
        // Unfiling ends the walk just as deletion does, but the object itself stays alive and now
        // belongs to the test, which deletes it at the end.
        database->removeObject(first);
        EXPECT_FALSE(it.isValid());
        EXPECT_EQ(database->findObject("first"), nullptr);
    }
    EXPECT_EQ(walk<TestNode>(), (Names{"skin"}));
    delete first;
}

TEST_F(PDatabaseTest, ClonesCopyOwnedUserDataAndShareReferencedUserData)
{
    // The name holds printf conversions. It must come through cloning unchanged, which would fail
    // if it were ever used as a format string.
    TestNode* source = make("50%d%s%n");
    TestNode* owned = make("owned");
    TestNode* referenced = make("referenced");
    ASSERT_EQ(owned->setOwner(source), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(source->addUserData(owned), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(source->addUserData(referenced), Ruviv::PE_RESULT_NO_ERROR);
    source->setSaveDisabled(true);

    // The counter is shared by all databases and feeds the suffix of clone names, so it is set to
    // a known value to make the "B" below predictable.
    PDatabase::setUniqueNameCounter(1);
    PObject* clone = nullptr;
    ASSERT_EQ(source->clone(nullptr, clone), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->getName(), "50%d%s%nB");
    EXPECT_EQ(clone->getType(), &TestNode::classDescriptor);
    EXPECT_EQ(database->findObject("50%d%s%nB"), clone);
    EXPECT_TRUE(clone->isSaveDisabled());
    // The clone is told once that it is complete, not once for each user data entry copied.
    EXPECT_EQ(static_cast<TestNode*>(clone)->cloneCompleteCalls, 1);

    PObject* ownedCopy = clone->getFirstUserData();
    ASSERT_NE(ownedCopy, nullptr);
    // Owned user data is copied, and the copy is owned by the clone; the referenced entry after it
    // is the same object as in the source. The order of the entries is kept.
    EXPECT_NE(ownedCopy, owned);
    EXPECT_EQ(ownedCopy->getOwner(), clone);
    EXPECT_STREQ(ownedCopy->getName(), "ownedB");
    EXPECT_EQ(clone->getNextUserData(ownedCopy), referenced);

    // Into another database the free name is kept as it is.
    PDatabase* other = makeDatabase("cloneTarget");
    PObject* moved = nullptr;
    ASSERT_EQ(source->clone(other, moved), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_STREQ(moved->getName(), "50%d%s%n");
    EXPECT_EQ(moved->getDatabase(), other);
    // The owned copy follows the clone into the target database instead of being made beside the
    // source.
    EXPECT_EQ(moved->getFirstUserData()->getDatabase(), other);
}

TEST_F(PDatabaseTest, CloningAnAbstractClassFailsWithoutTrace)
{
    auto* abstract = new (nullptr) TestAbstract(database, "abstract");
    ASSERT_NE(abstract, nullptr);
    ASSERT_EQ(database->addObject(abstract), Ruviv::PE_RESULT_NO_ERROR);
    // Set to a real object first, so the null below proves that the failing clone call cleared it.
    PObject* clone = abstract;
    EXPECT_EQ(abstract->clone(nullptr, clone), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(clone, nullptr);
    // Just the source object is left, so the failed clone put nothing into the class slots.
    EXPECT_EQ(walk<PObject>().size(), 1u);
}

TEST_F(PDatabaseTest, CloneCompleteStopsAtTheFirstFailure)
{
    make("a");
    TestNode* failing = make("b");
    failing->cloneCompleteResult = Ruviv::PE_RESULT_CORRUPT_DATA;
    // The object's own error code comes back unchanged. The second call, after the result is
    // reset, succeeds, so a failure is not remembered.
    EXPECT_EQ(database->callOnCloneComplete(), Ruviv::PE_RESULT_CORRUPT_DATA);
    failing->cloneCompleteResult = Ruviv::PE_RESULT_NO_ERROR;
    EXPECT_EQ(database->callOnCloneComplete(), Ruviv::PE_RESULT_NO_ERROR);
}

TEST_F(PDatabaseTest, ObjectsComeFromTheClassFreelistsAndTheirBlocksGoBack)
{
    // With class freelists off there is no freelist to look at, and the checks below would fail
    // for a reason that has nothing to do with the database.
    if (!Ruviv::PClassDescriptor::areClassFreelistsEnabled()) {
        GTEST_SKIP() << "keep-local-data switched class freelists off in this process";
    }
    std::vector<TestRenderNode*> nodes;
    for (int i = 0; i < 45; ++i) {
        nodes.push_back(make<TestRenderNode>(("render" + std::to_string(i)).c_str()));
    }
    int32_t slot = TestRenderNode::classDescriptor.getFreelistIndex();
    Ruviv::PFreelistAllocator* freelist = database->getClassSlots()[slot].freelist;
    ASSERT_NE(freelist, nullptr);
    // 45 objects in three blocks means that blocks of equal size hold 15 to 22 objects each; a
    // change to that size outside this range breaks the check.
    EXPECT_EQ(freelist->getBlockCount(), 3u);
    for (TestRenderNode* node : nodes) {
        delete node;
    }
    // Trimming after the last object is gone drops the whole freelist, not just its blocks. The
    // local pointer is stale from here on, so the slot is read again.
    EXPECT_EQ(database->trimClassFreelists(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->getClassSlots()[slot].freelist, nullptr);
    // The next creation has to work from the empty slot.
    EXPECT_NE(make<TestRenderNode>("again"), nullptr);
}

TEST_F(PDatabaseTest, ScenesTakeOnlyRootNodes)
{
    TestNode* node = make("node");
    // An ordinary node is refused with the same result as null, and removal applies the same test,
    // so the scene list stays empty.
    EXPECT_EQ(database->addScene(node), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(database->addScene(nullptr), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(database->removeScene(node), Ruviv::PE_RESULT_INVALID_ARGUMENT);
    EXPECT_TRUE(database->getScenes().isEmpty());
}

TEST_F(PDatabaseTest, PendingLinksNeverCountBelowZero)
{
    // Starts at 99, so the 0 below must have been written by the call and not left over.
    uint32_t count = 99;
    // Removing from a count of zero fails and leaves it at zero; an unsigned count would otherwise
    // wrap to a huge value.
    EXPECT_EQ(database->removePendingLink(), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    ASSERT_EQ(database->getPendingLinkCount(count), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(database->addPendingLink(), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->addPendingLink(), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->removePendingLink(), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->getPendingLinkCount(count), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(count, 1u);
}

TEST_F(PDatabaseTest, DependantsAreCountedPerDatabaseAndKeepItLoaded)
{
    // Dependants are plain ids here; the test makes no databases for them. Adding 5 twice and 7
    // once gives two dependants but three references.
    ASSERT_EQ(database->addDependant(5), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->addDependant(5), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->addDependant(7), Ruviv::PE_RESULT_NO_ERROR);
    ASSERT_EQ(database->addDependency(3), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->getDependantCount(), 2u);
    EXPECT_EQ(database->getDependantReferenceCount(), 3u);
    EXPECT_EQ(database->getDependencyCount(), 1u);

    uint32_t ids[2] = {};
    // Room for one id when there are two is an error rather than a cut-off list.
    EXPECT_EQ(database->getDependants(ids, 1), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    ASSERT_EQ(database->getDependants(ids, 2), Ruviv::PE_RESULT_NO_ERROR);
    // Checks the sum, 5 + 7, because the order in which the ids come is not part of the check.
    EXPECT_EQ(ids[0] + ids[1], 12u);
    EXPECT_EQ(database->getDependants(nullptr, 2), Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    ASSERT_EQ(database->getDependencies(ids, 1), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(ids[0], 3u);

    EXPECT_EQ(database->removeDependant(9), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_EQ(database->removeDependency(9), Ruviv::PE_RESULT_UNKNOWN_ERROR);
    EXPECT_EQ(PDatabaseRegistry::removeDatabase(database->getId()),
              Ruviv::PE_RESULT_INSUFFICIENT_INFORMATION);
    ASSERT_EQ(database->removeDependant(5), Ruviv::PE_RESULT_NO_ERROR);
    // One of the two references from 5 is gone, so 5 still counts as a dependant; the next removal
    // takes it off the list.
    EXPECT_EQ(database->getDependantCount(), 2u);
    ASSERT_EQ(database->removeDependant(5), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->getDependantCount(), 1u);
    ASSERT_EQ(database->removeDependant(7), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->getDependantReferenceCount(), 0u);
    ASSERT_EQ(database->removeDependency(3), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->getDependencyCount(), 0u);
    // With the last reference gone, the removal that was refused above now succeeds.
    EXPECT_EQ(PDatabaseRegistry::removeDatabase(database->getId()), Ruviv::PE_RESULT_NO_ERROR);
}

TEST_F(PDatabaseTest, WaitingForTheLoadEndsWhenItIsMarkedLoaded)
{
    // If the wait never ended, join() would block for good, so the whole exchange runs under the
    // watchdog.
    TestSupport::runWithWatchdog([&] {
        std::atomic<bool> waiting{false};
        std::thread waiter([&] {
            // Set just before the wait, so it shows that the thread is running but not that it is
            // already waiting. setLoaded may thus come slightly before or during the wait, and the
            // waiter must return in both cases.
            waiting = true;
            database->waitUntilLoaded();
        });
        while (!waiting.load()) {
            std::this_thread::yield();
        }
        database->setLoaded();
        waiter.join();
        EXPECT_TRUE(database->isLoaded());
        // Once the database is loaded, a later wait must return without needing another signal.
        database->waitUntilLoaded();
    });
}

} // namespace
