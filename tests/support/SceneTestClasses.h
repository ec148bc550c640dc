#pragma once

#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PNode.h"
#include "scene/PRootNode.h"
#include "support/EngineTestClasses.h"

#include <string>
#include <vector>

namespace EngineTest {

// Scene-graph test classes, registered with the classes of EngineTestClasses.h:
//   PNode -> RecordingNode (logs link releases, deletions and notifications)
//   PNode -> TeardownLogNode (logs teardown hooks and deletions) -> UnvouchedTeardownLogNode
//   PCameraNode -> CountingCamera (counts projection updates)
class RecordingNode : public Ruviv::PNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    // "release <name>" and "delete <name>" entries, in the order they happened.
    static std::vector<std::string> log;

    using PNode::PNode;
    ~RecordingNode() override;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    void releaseLinks() override;
    Ruviv::PResult cloneUserData(Ruviv::PObject* clone, Ruviv::PLinkHandler& handler) override;
    Ruviv::PTraversalContext* childContext(Ruviv::PTraversalContext* context, uint32_t flag) override;
    void onDescendantAdded(Ruviv::PNode* parent, Ruviv::PNode* child) override;
    void onDescendantRemoved(Ruviv::PNode* parent, Ruviv::PNode* child) override;

    // A failure cloneUserData answers instead of copying (0: the node's copy).
    Ruviv::PResult cloneResult = Ruviv::PE_RESULT_NO_ERROR;
    // Handed to the children instead of the inherited context when set.
    Ruviv::PTraversalContext* contextForChildren = nullptr;
    // "+<parent>/<child>" and "-<parent>/<child>" for each notification this node received.
    std::vector<std::string> notifications;
};

// A node that vouches for its teardown like PNode and logs its teardown hook and its deletion.
class TeardownLogNode : public Ruviv::PNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    struct Event
    {
        bool deleted = false;
        const Ruviv::PNode* node = nullptr;
    };
    // Hooks and deletions in the order they happened.
    static std::vector<Event> log;

    using PNode::PNode;
    ~TeardownLogNode() override;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
    void onDatabaseTeardown() override;
    const Ruviv::PClassDescriptor* getTeardownPlainClass() const override { return &classDescriptor; }
};

// A subclass that does not vouch for its teardown itself.
class UnvouchedTeardownLogNode : public TeardownLogNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using TeardownLogNode::TeardownLogNode;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
};

class CountingCamera : public Ruviv::PCameraNode
{
public:
    static Ruviv::PClassDescriptor classDescriptor;
    using PCameraNode::PCameraNode;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    void updateProjection() override
    {
        ++updates;
        PCameraNode::updateProjection();
    }

    int updates = 0;
};

// The classes of EngineTestClasses.h and the ones above.
void registerSceneTestClasses();

// EngineFixture with the scene test classes and one database "scene".
class SceneFixture : public EngineFixture
{
protected:
    void SetUp() override;

    // A new object of class T named `name` in the database (the fixture's when null); fails the
    // test when it cannot be made.
    template <typename T = Ruviv::PNode> T* make(const char* name, Ruviv::PDatabase* in = nullptr)
    {
        T* object = nullptr;
        EXPECT_EQ((in != nullptr ? in : database)->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR)
            << name;
        return object;
    }

    // Names of the children of `node`, first to last.
    static std::vector<std::string> childNames(const Ruviv::PNode* node);
    // Names of the subtree of `node` in pre-order, each followed by its children in brackets:
    // "a(b,c(d))".
    static std::string shape(const Ruviv::PNode* node);

    Ruviv::PDatabase* database = nullptr;
};

} // namespace EngineTest
