/*
 * Records what the scene graph does to its nodes and prepares the engine for tests that read those
 * records. RecordingNode and TeardownLogNode append to static logs shared by their instances, and
 * link release and teardown then go on to PNode; descendant notifications stay with the node that
 * received them. SceneFixture::SetUp empties both logs, hands over the class registration,
 * initialises the engine and makes the database, in that order.
 */
#include "support/SceneTestClasses.h"

#include "core/PElementClasses.h"
#include "core/PRuviv.h"

namespace EngineTest {

using Ruviv::PClassDescriptor;

std::vector<std::string> RecordingNode::log;

PClassDescriptor RecordingNode::classDescriptor("TESTRECORDINGNODE", &Ruviv::createInstance<RecordingNode>,
                                                &Ruviv::PNode::classDescriptor, nullptr, 0);
std::vector<TeardownLogNode::Event> TeardownLogNode::log;
PClassDescriptor TeardownLogNode::classDescriptor("TESTTEARDOWNLOGNODE",
                                                  &Ruviv::createInstance<TeardownLogNode>,
                                                  &Ruviv::PNode::classDescriptor, nullptr, 0);
PClassDescriptor UnvouchedTeardownLogNode::classDescriptor("TESTUNVOUCHEDTEARDOWNLOGNODE",
                                                           &Ruviv::createInstance<UnvouchedTeardownLogNode>,
                                                           &TeardownLogNode::classDescriptor, nullptr, 0);
PClassDescriptor CountingCamera::classDescriptor("TESTCAMERANODE", &Ruviv::createInstance<CountingCamera>,
                                                 &Ruviv::PCameraNode::classDescriptor, nullptr, 0);

// The name can still be read here, as the base-class part of the node is destroyed only after this
// body has run.
RecordingNode::~RecordingNode()
{
    log.push_back(std::string("delete ") + getName());
}

TeardownLogNode::~TeardownLogNode()
{
    // Only the address is kept. The node is gone by the time a test reads this entry, so the
    // pointer may be compared but not dereferenced.
    log.push_back({true, this});
}

void TeardownLogNode::onDatabaseTeardown()
{
    // Logged before PNode's own hook, so this entry precedes whatever the base does in it.
    log.push_back({false, this});
    PNode::onDatabaseTeardown();
}

void RecordingNode::releaseLinks()
{
    log.push_back(std::string("release ") + getName());
    PNode::releaseLinks();
}

Ruviv::PResult RecordingNode::cloneUserData(Ruviv::PObject* clone, Ruviv::PLinkHandler& handler)
{
    // A preset failure returns before PNode copies anything, which lets a test make the clone of
    // one chosen node fail.
    if (cloneResult != Ruviv::PE_RESULT_NO_ERROR) {
        return cloneResult;
    }
    return PNode::cloneUserData(clone, handler);
}

Ruviv::PTraversalContext* RecordingNode::childContext(Ruviv::PTraversalContext* context, uint32_t flag)
{
    // A preset context wins whatever the inherited context and the flag are.
    return contextForChildren != nullptr ? contextForChildren : PNode::childContext(context, flag);
}

void RecordingNode::onDescendantAdded(Ruviv::PNode* parent, Ruviv::PNode* child)
{
    notifications.push_back(std::string("+") + parent->getName() + "/" + child->getName());
}

void RecordingNode::onDescendantRemoved(Ruviv::PNode* parent, Ruviv::PNode* child)
{
    notifications.push_back(std::string("-") + parent->getName() + "/" + child->getName());
}

void registerSceneTestClasses()
{
    registerTestClasses();
    // Each descriptor gets the size of the very class it creates, so a further test class needs
    // its own line here.
    RecordingNode::classDescriptor.setObjectSize(sizeof(RecordingNode));
    CountingCamera::classDescriptor.setObjectSize(sizeof(CountingCamera));
    TeardownLogNode::classDescriptor.setObjectSize(sizeof(TeardownLogNode));
    UnvouchedTeardownLogNode::classDescriptor.setObjectSize(sizeof(UnvouchedTeardownLogNode));
}

void SceneFixture::SetUp()
{
    // The logs are static and outlive a test; entries of the previous one would otherwise count as
    // this one's.
    RecordingNode::log.clear();
    TeardownLogNode::log.clear();
    Ruviv::setApplicationClassRegistration(&registerSceneTestClasses);
    ASSERT_EQ(Ruviv::initialise(), Ruviv::PE_RESULT_NO_ERROR);
    database = makeDatabase("scene");
}

std::vector<std::string> SceneFixture::childNames(const Ruviv::PNode* node)
{
    std::vector<std::string> names;
    for (const Ruviv::PNode* child = node->getFirstChild(); child != nullptr;
         child = child->getNextSibling()) {
        names.push_back(child->getName());
    }
    return names;
}

// Recurses into each child and writes a comma only when a sibling follows. For a with children b
// and c, where c holds d, the inner calls return "b" and "c(d)", giving "a(b,c(d))"; a leaf gets
// no brackets.
std::string SceneFixture::shape(const Ruviv::PNode* node)
{
    std::string text = node->getName();
    if (node->hasChildren()) {
        text += "(";
        for (const Ruviv::PNode* child = node->getFirstChild(); child != nullptr;
             child = child->getNextSibling()) {
            text += shape(child);
            if (child->getNextSibling() != nullptr) {
                text += ",";
            }
        }
        text += ")";
    }
    return text;
}

} // namespace EngineTest
