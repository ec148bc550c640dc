/*
 * Exercises the node helpers behind a scene on small databases: finding joints, destroying queued
 * nodes, swapping shader instances, recording geometry, tearing down animation networks, taking
 * holds, cloning from files and layering scenes. The fixture gives each test a database of its
 * own, and the tests look objects up by name to see what a call deleted or kept. The node
 * deconstructor and the scene stack are shared by the whole program, so a test has to allow for
 * what is already there and take its own entries out again. Databases made beside the fixture's
 * own are released by the test that made them.
 */
#include "Presentation/FindBoneWithName.h"
#include "Presentation/NodeDeconstructor.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"

#include "Foundation/AnimationNetworkTeardown.h"
#include "Foundation/DatabaseHolds.h"
#include "Foundation/NodeClones.h"
#include "Foundation/ReplaceShadersInNode.h"

#include "animation/PAnimationController.h"
#include "animation/PAnimationNetworkInstanceSimpleHierarchy.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "animation/PTimeController.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PLinkHandler.h"
#include "framework/PDatabaseConveniences.h"
#include "render/PRenderNode.h"
#include "render/PRenderStreamInstance.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PCameraNode.h"
#include "scene/PJointNode.h"
#include "scene/PRootNode.h"
#include "support/MakeObject.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using Ruviv::PDatabase;
using Ruviv::PNode;
using TestSupport::makeObject;

// A database of its own for each test, released at the end.
class SceneNodes : public testing::Test
{
protected:
    void SetUp() override
    {
        // The counter lives on between tests, so the names run sceneNodes1, sceneNodes2 and so on,
        // and a lookup by name cannot meet the database of an earlier test.
        static int counter = 0;
        name = "sceneNodes" + std::to_string(++counter);
        ASSERT_EQ(PDatabase::createDatabase(name.c_str(), ("file:" + folder.path().string()).c_str(), id),
                  Ruviv::PE_RESULT_NO_ERROR);
        database = Ruviv::PDatabaseRegistry::getDatabase(id);
        database->setLoaded();
    }

    // Runs before the fixture's members are destroyed, so the temporary folder still stands while
    // the database is released.
    void TearDown() override { releaseDatabase(id); }

    // With a null parent the node stays loose, which is how the tests make their roots. A failed
    // addChild is reported, but the node is returned all the same.
    template <typename T> T* make(const std::string& objectName, PNode* parent)
    {
        T* node = makeObject<T>(database, objectName);
        if (parent != nullptr && node != nullptr) {
            EXPECT_EQ(parent->addChild(node), Ruviv::PE_RESULT_NO_ERROR);
        }
        return node;
    }

    TestSupport::TempDir folder;
    std::string name;
    uint32_t id = 0;
    PDatabase* database = nullptr;
};

// Joints Head and HeadTop, one the parent of the other, so walk order does not hang on sibling order;
// a plain node whose name matches is passed over.
TEST_F(SceneNodes, TheFirstJointWhoseNameStartsWithTheWantedOneIsFound)
{
    // Both arrangements use the same joint names and findObject goes by name, so each arrangement
    // needs a database of its own.
    uint32_t otherId = 0;
    ASSERT_EQ(PDatabase::createDatabase((name + "b").c_str(), nullptr, otherId), Ruviv::PE_RESULT_NO_ERROR);
    PDatabase* other = Ruviv::PDatabaseRegistry::getDatabase(otherId);
    // The last column is the joint expected, or null for none. With HeadTop on the outside, "Head"
    // finds HeadTop, because the walk meets the parent first and a matching start is enough. With
    // Head on the outside, "HeadT" passes Head by and goes on to HeadTop. "Plain" finds nothing,
    // since only the plain node's name starts with it.
    const struct
    {
        const char* order;
        PDatabase* database;
        const char* outer;
        const char* inner;
        const char* wanted;
        const char* found;
    } cases[] = {
        {"Head above HeadTop", database, "Head", "HeadTop", "Head", "Head"},
        {"HeadTop above Head", other, "HeadTop", "Head", "Head", "HeadTop"},
        {"HeadTop above Head", other, "HeadTop", "Head", "HeadT", "HeadTop"},
        {"Head above HeadTop", database, "Head", "HeadTop", "HeadT", "HeadTop"},
        {"Head above HeadTop", database, "Head", "HeadTop", "Spine", "Spine"},
        {"Head above HeadTop", database, "Head", "HeadTop", "Tail", nullptr},
        {"Head above HeadTop", database, "Head", "HeadTop", "Plain", nullptr},
    };
    for (PDatabase* db : {database, other}) {
        const bool headFirst = db == database;
        PNode* root = makeObject<PNode>(db, "root");
        PNode* plain = makeObject<PNode>(db, "PlainHead");
        PNode* spine = makeObject<Ruviv::PJointNode>(db, "Spine");
        PNode* outer = makeObject<Ruviv::PJointNode>(db, headFirst ? "Head" : "HeadTop");
        PNode* inner = makeObject<Ruviv::PJointNode>(db, headFirst ? "HeadTop" : "Head");
        ASSERT_EQ(root->addChild(plain), Ruviv::PE_RESULT_NO_ERROR);
        // The joints hang below the plain node, so the walk must pass that node over and still go
        // down into its children.
        ASSERT_EQ(plain->addChild(spine), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(spine->addChild(outer), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(outer->addChild(inner), Ruviv::PE_RESULT_NO_ERROR);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << ", wanted " << c.wanted);
        // A new finder for each case, since the result is kept in the object and read afterwards
        // through getFound.
        FindBoneWithName finder(c.wanted);
        (void)finder.traverseFrom(static_cast<PNode*>(c.database->findObject("root")), nullptr);
        EXPECT_EQ(finder.getFound(), c.found != nullptr ? c.database->findObject(c.found) : nullptr);
    }
    releaseDatabase(otherId);
}

TEST_F(SceneNodes, QueuedNodesAreDetachedAtOnceAndDestroyedLastFirstOnePerUpdate)
{
    PNode* root = make<PNode>("root", nullptr);
    NodeDeconstructor& deconstructor = NodeDeconstructor::getInstance();
    // The queue is shared with the other tests, so this update takes out a node that one of them
    // may have left behind.
    deconstructor.update();
    const char* names[] = {"first", "second", "third"};
    for (const char* nodeName : names) {
        PNode* node = make<PNode>(nodeName, root);
        deconstructor.add(node);
        // Queueing alone cuts the node from its parent; the object itself stays in the database
        // until an update reaches it.
        EXPECT_EQ(node->getParent(), nullptr);
    }
    EXPECT_FALSE(root->hasChildren());
    // The names left after each update: the first update destroys "third", the next "second" and
    // the last "first".
    const std::vector<std::vector<const char*>> remaining = {{"first", "second"}, {"first"}, {}};
    for (const std::vector<const char*>& expected : remaining) {
        deconstructor.update();
        for (const char* nodeName : names) {
            // The names are compared as text, because equal string literals need not share an
            // address.
            const bool kept = std::find_if(expected.begin(), expected.end(), [&](const char* n) {
                                  return std::string(n) == nodeName;
                              }) != expected.end();
            EXPECT_EQ(database->findObject(nodeName) != nullptr, kept) << nodeName;
        }
    }
    EXPECT_EQ(deconstructor.getQueuedCount(), 0u);
}

TEST_F(SceneNodes, ASharedShaderInstanceIsReplacedAndCollectedOnce)
{
    PNode* root = make<PNode>("root", nullptr);
    Ruviv::PShaderInstance* shared =
        Ruviv::getBuiltInShaderGroup(2)->createShaderInstance(database, "shared", nullptr);
    ASSERT_NE(shared, nullptr);
    std::vector<Ruviv::PRenderStreamInstance*> draws;
    for (const char* nodeName : {"left", "right"}) {
        auto* node = make<Ruviv::PRenderNode>(nodeName, root);
        auto* draw = makeObject<Ruviv::PRenderStreamInstance>(database, std::string(nodeName) + "Draw");
        ASSERT_EQ(draw->setShaderInstance(shared, false), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(node->addRenderInstance(draw), Ruviv::PE_RESULT_NO_ERROR);
        draws.push_back(draw);
    }
    Ruviv::PShaderInstance* other =
        Ruviv::getBuiltInShaderGroup(0)->createShaderInstance(database, "other", nullptr);
    ReplaceShadersInNode replace(other, false);
    (void)replace.traverse(root, nullptr);
    // The walk meets the shared instance at both draws but must list it once. The span is copied
    // into a vector because std::span has no equality operator.
    const std::span<Ruviv::PShaderInstance* const> replaced = replace.getReplaced();
    EXPECT_EQ(std::vector<Ruviv::PShaderInstance*>(replaced.begin(), replaced.end()),
              std::vector<Ruviv::PShaderInstance*>{shared});
    for (Ruviv::PRenderStreamInstance* draw : draws) {
        EXPECT_EQ(draw->getShaderInstance(), other);
    }

    // Here the draws are given no shader and the instance they used, "other", is deleted. "shared"
    // survives: the walk above took it off the draws without deleting it, so this call no longer
    // meets it.
    Scene::replaceShadersInNodeAndDelete(root, nullptr, true);
    EXPECT_EQ(database->findObject("other"), nullptr);
    EXPECT_NE(database->findObject("shared"), nullptr);
    for (Ruviv::PRenderStreamInstance* draw : draws) {
        EXPECT_EQ(draw->getShaderInstance(), nullptr);
    }
}

// A subtree of more instances than the walk keeps in place: every instance is collected exactly once,
// the one shared by three draws too, whether it is met again before the walk spills or after.
TEST_F(SceneNodes, AWalkOverManyInstancesCollectsEachOnce)
{
    PNode* root = make<PNode>("root", nullptr);
    std::vector<Ruviv::PShaderInstance*> expected;
    Ruviv::PShaderInstance* shared = nullptr;
    for (int i = 0; i < 40; ++i) {
        const std::string nodeName = "node" + std::to_string(i);
        Ruviv::PShaderInstance* own =
            Ruviv::getBuiltInShaderGroup(2)->createShaderInstance(database, (nodeName + "Shader").c_str(), nullptr);
        ASSERT_NE(own, nullptr);
        // Node 3 comes before nodes 10 and 30, so the shared instance is set by the time they need
        // it.
        if (i == 3) {
            shared = own;
        }
        // Nodes 10 and 30 draw with node 3's instance instead of one of their own.
        Ruviv::PShaderInstance* used = (i == 10 || i == 30) ? shared : own;
        // Nodes 10 and 30 create an instance too, but no draw uses it and the walk cannot meet it.
        // The 40 nodes therefore give 38 expected instances.
        if (used == own) {
            expected.push_back(own);
        }
        auto* node = make<Ruviv::PRenderNode>(nodeName, root);
        auto* draw = makeObject<Ruviv::PRenderStreamInstance>(database, nodeName + "Draw");
        ASSERT_EQ(draw->setShaderInstance(used, false), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(node->addRenderInstance(draw), Ruviv::PE_RESULT_NO_ERROR);
    }
    ReplaceShadersInNode replace(nullptr, false);
    (void)replace.traverse(root, nullptr);
    const std::span<Ruviv::PShaderInstance* const> replaced = replace.getReplaced();
    std::vector<Ruviv::PShaderInstance*> collected(replaced.begin(), replaced.end());
    // Sorting both lists leaves the order of the walk out of the comparison, while an instance
    // collected twice or missed still makes them differ.
    std::sort(collected.begin(), collected.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(collected, expected);
}

TEST_F(SceneNodes, AGeometryThatCannotBeBuiltGivesARecordOfWhatExists)
{
    PNode* root = make<PNode>("root", nullptr);
    SceneGeometry empty;
    empty.fromRectangles({}, 0.0f);
    SceneGeometry quad;
    quad.fromRectangles({Rectanglef(0, 0, 1, 1)}, 0.0f);
    // Each case lacks one of the things that addGeometry needs and has the others, so a failure
    // points at the missing one.
    const struct
    {
        const char* name;
        PDatabase* database;
        PNode* root;
        const SceneGeometry* geometry;
    } cases[] = {
        {"no vertices", database, root, &empty},
        {"no database", nullptr, root, &quad},
        {"no root", database, nullptr, &quad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller owns the returned record even when nothing could be built, and tells that
        // outcome by the null fields, not by a null record.
        std::unique_ptr<SceneGeometryNode> record(
            Scene::addGeometry(c.database, c.root, *c.geometry, nullptr, true));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->renderNode, nullptr);
        EXPECT_EQ(record->segmentSet, nullptr);
        EXPECT_EQ(record->shader, nullptr);
        // This looks at the test's own root, not at the one in the case, which is null for "no
        // root".
        EXPECT_FALSE(root->hasChildren());
    }
}

TEST_F(SceneNodes, ARecordWithoutSegmentSetHandsItsNodeToTheDeconstructor)
{
    PNode* root = make<PNode>("root", nullptr);
    auto* node = make<Ruviv::PRenderNode>("orphan", root);
    NodeDeconstructor& deconstructor = NodeDeconstructor::getInstance();
    // The count is taken beforehand, since the shared queue may already hold nodes from elsewhere.
    const size_t queued = deconstructor.getQueuedCount();
    auto record = std::make_unique<SceneGeometryNode>();
    record->renderNode = node;
    // Destroying the record only detaches and queues the node, so it can still be found by name
    // until the next update.
    record.reset();
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(deconstructor.getQueuedCount(), queued + 1);
    EXPECT_NE(database->findObject("orphan"), nullptr);
    // One update is enough even if older nodes are waiting, because the node queued last is
    // destroyed first.
    deconstructor.update();
    EXPECT_EQ(database->findObject("orphan"), nullptr);
}

// A cloned network: its instance and its target blender are deleted; a controller that is no node of
// the network stays with its links, and a network without blender takes only its instance.
TEST_F(SceneNodes, DestroyingAnAnimationNetworkDeletesItsInstanceAndNodes)
{
    auto* clock = makeObject<Ruviv::PTimeController>(database, "clock");
    auto* controller = makeObject<Ruviv::PAnimationController>(database, "controller");
    ASSERT_EQ(controller->setTimeController(clock, Ruviv::getDefaultLinkHandler()),
              Ruviv::PE_RESULT_NO_ERROR);
    auto* blender = makeObject<Ruviv::PAnimationTargetBlenderController>(database, "blender");
    auto* network = makeObject<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>(database, "network");
    ASSERT_EQ(network->setTarget(blender, Ruviv::getDefaultLinkHandler()), Ruviv::PE_RESULT_NO_ERROR);
    auto* lone = makeObject<Ruviv::PAnimationNetworkInstanceSimpleHierarchy>(database, "lone");

    destroyAnimationNetwork(network);
    destroyAnimationNetwork(lone);
    // A null network is accepted and changes nothing.
    destroyAnimationNetwork(nullptr);
    // The deleted objects are looked up by name, because the pointers to them are dangling after
    // the calls above.
    for (const char* gone : {"network", "blender", "lone"}) {
        EXPECT_EQ(database->findObject(gone), nullptr) << gone;
    }
    EXPECT_EQ(database->findObject("controller"), controller);
    EXPECT_EQ(database->findObject("clock"), clock);
}

TEST_F(SceneNodes, HoldsAreTakenPerModeAndReleasedById)
{
    // Mode 2 is neither the shared nor the exclusive one: the call returns null and the lock word
    // stays 0, so there is nothing to give back.
    EXPECT_EQ(lockDatabase(id, 2), nullptr);
    EXPECT_EQ(database->getLock().getWord(), 0u);
    // Unlocking an id that belongs to no database is ignored.
    unlockDatabase(id + 1000);
    EXPECT_EQ(lockDatabase(id, kDatabaseShared), database);
    EXPECT_NE(database->getLock().getReaderBits(), 0u);
    unlockDatabase(id);
    EXPECT_EQ(database->getLock().getWord(), 0u);
    EXPECT_EQ(lockDatabase(id, kDatabaseExclusive), database);
    // The same thread may take the exclusive hold again, but each hold needs its own unlock: after
    // two locks and one unlock the exclusive bit is still set, and only the second unlock brings
    // the word back to 0.
    EXPECT_EQ(lockDatabase(id, kDatabaseExclusive), database);
    unlockDatabase(id);
    EXPECT_NE(database->getLock().getWord() & Ruviv::PReaderWriterLock::kExclusiveBit, 0u);
    unlockDatabase(id);
    EXPECT_EQ(database->getLock().getWord(), 0u);
    // An unknown id gives null, so a caller has to check the result before using it.
    EXPECT_EQ(lockDatabase(id + 1000, kDatabaseShared), nullptr);
}

TEST_F(SceneNodes, ALoadedFileGivesItsRootNodeCloneAndIsReleasedEitherWay)
{
    // The two files differ in the name of their root node, which decides whether a clone comes
    // back: only "RootNode" gives one.
    const struct
    {
        const char* file;
        const char* rootName;
        bool cloned;
    } cases[] = {{"withroot.ruvv", "RootNode", true}, {"noroot.ruvv", "SomethingElse", false}};
    // The files go into the folder that the fixture's database was created with; loadRootNodeClone
    // is given just a file name and the target.
    const std::string directory = "file:" + folder.path().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        uint32_t fileId = 0;
        ASSERT_EQ(PDatabase::createDatabase(c.file, directory.c_str(), fileId), Ruviv::PE_RESULT_NO_ERROR);
        PDatabase* file = Ruviv::PDatabaseRegistry::getDatabase(fileId);
        PNode* root = makeObject<PNode>(file, c.rootName);
        makeObject<PNode>(file, "child");
        ASSERT_EQ(root->addChild(static_cast<PNode*>(file->findObject("child"))), Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(Ruviv::Extra::saveDatabaseToFile(fileId, true), Ruviv::PE_RESULT_NO_ERROR);
        releaseDatabase(fileId);
        // The database must be out of the registry by now, so that the call below has to read the
        // saved file instead of finding the one just built.
        ASSERT_EQ(Ruviv::PDatabaseRegistry::findDatabaseByName(c.file), nullptr);

        // The target is held exclusively while the clone's nodes are added to it.
        PDatabase* target = lockDatabase(id, kDatabaseExclusive);
        PNode* clone = loadRootNodeClone(c.file, target);
        unlockDatabase(id);
        EXPECT_EQ(clone != nullptr, c.cloned);
        if (clone != nullptr) {
            // Both the clone and its child must belong to the target, since the file's database is
            // released before the call returns and a node left in it would dangle.
            EXPECT_EQ(clone->getDatabase(), database);
            ASSERT_NE(clone->getFirstChild(), nullptr);
            EXPECT_EQ(clone->getFirstChild()->getDatabase(), database);
        }
        // The loaded file is gone from the registry in both cases, also when it held no root to
        // clone.
        EXPECT_EQ(Ruviv::PDatabaseRegistry::findDatabaseByName(c.file), nullptr);
    }
    EXPECT_EQ(loadRootNodeClone("missing.ruvv", database), nullptr);
}

TEST_F(SceneNodes, ASceneOverThreeDatabasesHasARootAndCameraPerLayer)
{
    std::vector<uint32_t> ids = {id};
    for (int layer = 1; layer < 3; ++layer) {
        uint32_t more = 0;
        ASSERT_EQ(PDatabase::createDatabase((name + "_" + std::to_string(layer)).c_str(), nullptr, more),
                  Ruviv::PE_RESULT_NO_ERROR);
        ids.push_back(more);
    }
    {
        // Layer 1 is the one used when none is named, so -1 stands for it below and the scene's
        // handle is ids[1]. The block ends the scene before its databases are released.
        Scene scene(ids, 1);
        ASSERT_EQ(scene.getCameras().size(), 3u);
        for (int32_t layer = 0; layer < 3; ++layer) {
            SCOPED_TRACE(layer);
            EXPECT_STREQ(scene.getRootNode(layer)->getName(), "root");
            EXPECT_STREQ(scene.getCameras()[layer]->getName(), "cam1");
            EXPECT_EQ(scene.getCameras()[layer]->getParent(), scene.getRootNode(layer));
            EXPECT_FALSE(scene.getCameras()[layer]->isPerspective());
            EXPECT_EQ(scene.getRootNode(layer)->getDatabase()->getId(), ids[layer]);
        }
        // The scene's single camera is that of the last layer, not that of the default layer 1.
        EXPECT_EQ(scene.getCamera(), scene.getCameras()[2]);
        EXPECT_EQ(scene.getRootNode(-1), scene.getRootNode(1));
        EXPECT_EQ(scene.getDatabaseHandle(), ids[1]);

        SceneStack& stack = SceneStack::getInstance();
        EXPECT_EQ(stack.getTopScene(), nullptr);
        // The stack keeps a pointer to this local scene, so the scene must be popped before the
        // block ends.
        stack.pushScene(&scene);
        EXPECT_EQ(stack.getTopScene(), &scene);
        stack.popScene();
        // A second pop meets an empty stack and leaves it empty.
        stack.popScene();
        EXPECT_EQ(stack.getTopScene(), nullptr);
    }
    // ids[0] is the fixture's own database and is left to TearDown.
    releaseDatabase(ids[1]);
    releaseDatabase(ids[2]);
}

} // namespace
