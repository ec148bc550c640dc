/*
 * Supplies object classes with link fields and a fixture that runs the engine with them, so tests
 * can clone objects and watch their links resolve. Cloning passes each link to the handler, and
 * when an object's links are complete its hook counts the call and logs the database id in a list
 * shared by the whole process. The fixture lends the element name "NODE" to LinkNode for the
 * length of one test, which makes the order of steps in SetUp and TearDown matter.
 */
#include "support/LinkTestClasses.h"

#include "core/PElementClasses.h"
#include "core/PLinkRequest.h"
#include "core/PLinkResolver.h"
#include "core/PRuviv.h"

#include <cstring>
#include <mutex>

namespace LinkTest {

using Ruviv::PE_RESULT_NO_ERROR;
using Ruviv::PResult;

namespace {

// Guards hookLog, since completion hooks may run on any thread.
std::mutex logMutex;
std::vector<uint32_t> hookLog;

// The class that holds the element name "NODE" when the link classes are not registered: the
// scene module's node class in every test program.
Ruviv::PClassDescriptor* findOtherNodeClass()
{
    for (Ruviv::PClassDescriptor* d = Ruviv::PClassDescriptor::getFirst(); d != nullptr; d = d->getNext()) {
        // A descriptor may have no element name, and strcmp must not be given null.
        if (d != &LinkNode::classDescriptor && d->getElementName() != nullptr &&
            std::strcmp(d->getElementName(), "NODE") == 0) {
            return d;
        }
    }
    return nullptr;
}

} // namespace

Ruviv::PClassDescriptor LinkNode::classDescriptor("NODE", &Ruviv::createInstance<LinkNode>,
                                                  &Ruviv::PObject::classDescriptor, nullptr, 0);
Ruviv::PClassDescriptor LinkTexture::classDescriptor("LINKTEXTURE", &Ruviv::createInstance<LinkTexture>,
                                                     &Ruviv::PObject::classDescriptor, nullptr, 0);

LinkNode::~LinkNode()
{
    // Released here because the base destructor can no longer reach this override: by then the
    // LinkNode part is gone.
    LinkNode::releaseLinks();
}

// Hands the three links to the handler after the base class has copied its own data. The first
// failure is returned at once and the remaining links are not set. `clone` must be a LinkNode, as
// the cast is unchecked.
PResult LinkNode::cloneUserData(Ruviv::PObject* clone, Ruviv::PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<LinkNode*>(clone);
    result = Ruviv::setLink(handler, clone, next, copy->next);
    if (result == PE_RESULT_NO_ERROR) {
        result = Ruviv::setLink(handler, clone, texture, copy->texture);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = Ruviv::setLink(handler, clone, any, copy->any);
    }
    return result;
}

void LinkNode::releaseLinks()
{
    (void)Ruviv::releaseLink(this, next);
    (void)Ruviv::releaseLink(this, texture);
    (void)Ruviv::releaseLink(this, any);
    PObject::releaseLinks();
}

PResult LinkNode::onCloneComplete()
{
    ++completeCalls;
    HookLog::add(getDatabase()->getId());
    return PE_RESULT_NO_ERROR;
}

PResult LinkTexture::onCloneComplete()
{
    ++completeCalls;
    HookLog::add(getDatabase()->getId());
    return PE_RESULT_NO_ERROR;
}

void HookLog::add(uint32_t databaseId)
{
    std::lock_guard<std::mutex> guard(logMutex);
    hookLog.push_back(databaseId);
}

std::vector<uint32_t> HookLog::get()
{
    std::lock_guard<std::mutex> guard(logMutex);
    // The copy is made before the guard unlocks, so the caller can read it while hooks go on
    // adding.
    return hookLog;
}

void HookLog::clear()
{
    std::lock_guard<std::mutex> guard(logMutex);
    hookLog.clear();
}

void registerLinkTestClasses()
{
    EngineTest::registerTestClasses();
    LinkNode::classDescriptor.setObjectSize(sizeof(LinkNode));
    LinkTexture::classDescriptor.setObjectSize(sizeof(LinkTexture));
}

// A class registration stays past terminate, and the first class registered under an element name
// keeps it. The link node stands in for "NODE" while a link test runs: the scene node class steps
// aside before initialise and takes the name back after terminate, so neither kind of test depends
// on which ran first in the process.
void LinkFixture::SetUp()
{
    // The log outlives a test, so entries of the previous one have to go first.
    HookLog::clear();
    if (Ruviv::PClassDescriptor* node = findOtherNodeClass()) {
        node->unregisterClass();
    }
    // Must be set before initialise, which is when the application classes get registered.
    Ruviv::setApplicationClassRegistration(&registerLinkTestClasses);
    ASSERT_EQ(Ruviv::initialise(), PE_RESULT_NO_ERROR);
    ASSERT_EQ(Ruviv::PClassDescriptor::findByElementName("NODE"), &LinkNode::classDescriptor);
}

// Runs even when an assertion in SetUp failed, so the scene node class gets its name back in that
// case too.
void LinkFixture::TearDown()
{
    Ruviv::terminate();
    EXPECT_EQ(Ruviv::PDatabase::getDatabaseCount(), 0u);
    Ruviv::setApplicationClassRegistration(nullptr);
    // The link classes give up their names before the other node class registers again; otherwise
    // "NODE" would still be taken.
    LinkNode::classDescriptor.unregisterClass();
    LinkTexture::classDescriptor.unregisterClass();
    if (Ruviv::PClassDescriptor* node = findOtherNodeClass()) {
        node->unregisterClass();
        node->registerClass();
    }
}

Ruviv::PDatabase* LinkFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void. The test goes on after a failure here.
    EXPECT_EQ(Ruviv::PDatabase::createDatabase(name, nullptr, id), PE_RESULT_NO_ERROR) << name;
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    EXPECT_NE(database, nullptr) << name;
    return database;
}

void LinkFixture::resolveAll()
{
    // The bound turns a link that never resolves into a failed expectation below instead of a test
    // that hangs.
    for (int i = 0; i < 1000000 && Ruviv::PLinkResolver::hasPendingWork(); ++i) {
        (void)Ruviv::PLinkResolver::resolvePendingLinks(false);
    }
    EXPECT_FALSE(Ruviv::PLinkResolver::hasPendingWork());
}

uint32_t LinkFixture::pendingCount(Ruviv::PDatabase* database)
{
    uint32_t count = 0;
    EXPECT_EQ(database->getPendingLinkCount(count), PE_RESULT_NO_ERROR);
    return count;
}

} // namespace LinkTest
