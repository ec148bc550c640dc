/*
 * Lets tests of render nodes see which instances and nodes were visited, and in what order. Two
 * test classes write to static logs from their overridden methods, and the fixture registers them,
 * starts the engine and makes a scene database with a camera. Its helpers create shader instances
 * and render instances, and turn linked lists into vectors of names that are easy to compare.
 * Modules and test classes have to be registered before initialise().
 */
#include "RenderNodeTestSupport.h"

#include "base/PScratchHeap.h"
#include "core/PDatabaseRegistry.h"
#include "core/PElementClasses.h"
#include "core/PEngineModule.h"
#include "core/PLinkHandler.h"
#include "core/PRuviv.h"
#include "render/PRenderModule.h"
#include "render/PRenderQueue.h"
#include "scene/PSceneModule.h"
#include "scene/PTraversalContext.h"

namespace RenderNodeTest {

using namespace Ruviv;

PClassDescriptor TestRenderInstance::classDescriptor("TESTRENDERINSTANCE",
                                                     &createInstance<TestRenderInstance>,
                                                     &PRenderInstance::classDescriptor, nullptr, 0);
// Shared by all instances, so it keeps the order of calls across them; SetUp() empties it because
// it outlives a test.
std::vector<std::string> TestRenderInstance::log;

PClassDescriptor ForcedNode::classDescriptor("TESTFORCEDNODE", &createInstance<ForcedNode>,
                                             &PRenderNode::classDescriptor, nullptr, 0);
std::vector<std::string> ForcedNode::log;

namespace {

// Passed to setApplicationClassRegistration() before initialise(). The sizes are those of the
// derived types, which include the fields they add to their bases.
void registerRenderNodeTestClasses()
{
    TestRenderInstance::classDescriptor.setObjectSize(sizeof(TestRenderInstance));
    ForcedNode::classDescriptor.setObjectSize(sizeof(ForcedNode));
}

} // namespace

// Notes the call and then leaves the decision to the base class, whose result is returned
// unchanged.
bool TestRenderInstance::preRender(uint32_t traversalId, PCameraNode* camera)
{
    log.emplace_back(getName());
    lastTraversal = traversalId;
    return PRenderInstance::preRender(traversalId, camera);
}

// Logs the name with the level of the context received, such as "a:3", or "a:null" without one.
// The base class still runs, but its result is dropped for a new context whose level is this
// node's number, so a later log entry can tell which node a context came from. If no context can
// be created, null is returned.
PTraversalContext* ForcedNode::onForcedVisibleTransform(PTraversalContext* context,
                                                        PVisibleTraversal* traversal)
{
    log.push_back(std::string(getName()) + ":" +
                  (context != nullptr ? std::to_string(static_cast<int>(context->getLevel())) : "null"));
    (void)PRenderNode::onForcedVisibleTransform(context, traversal);
    PTraversalContext* mine = PTraversalContext::create();
    if (mine != nullptr) {
        mine->setLevel(number);
    }
    return mine;
}

void RenderNodeFixture::SetUp()
{
    TestRenderInstance::log.clear();
    ForcedNode::log.clear();
    ASSERT_EQ(registerEngineModule(getSceneEngineModule()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(registerEngineModule(getRenderEngineModule()), PE_RESULT_NO_ERROR);
    setApplicationClassRegistration(&registerRenderNodeTestClasses);
    ASSERT_EQ(initialise(), PE_RESULT_NO_ERROR);
    getGlobalScratchHeap().reset();
    database = makeDatabase("scene");
    camera = make<PCameraNode>("camera");
    camera->updateViewMatrices();
}

// Databases go first, while the engine is still running. The registration function is cleared
// last, since it is global and would otherwise still be set when another fixture starts the
// engine.
void RenderNodeFixture::TearDown()
{
    for (uint32_t id : ids) {
        (void)PDatabaseRegistry::removeDatabase(id);
    }
    ids.clear();
    terminate();
    setApplicationClassRegistration(nullptr);
}

// Keeps the id so that TearDown() can remove the database.
PDatabase* RenderNodeFixture::makeDatabase(const char* name)
{
    uint32_t id = 0;
    EXPECT_EQ(PDatabase::createDatabase(name, nullptr, id), PE_RESULT_NO_ERROR);
    ids.push_back(id);
    return PDatabaseRegistry::getDatabase(id);
}

// Sorting belongs to the group and priority to the shader instance, so each call makes its own
// group, for example "redGroup" for "red", and materials do not affect each other's sorting. A
// null database means that of the fixture.
PShaderInstance* RenderNodeFixture::material(const char* name, bool sorting, uint32_t priority, PDatabase* in)
{
    PDatabase* target = in != nullptr ? in : database;
    auto* group = make<PShaderGroup>((std::string(name) + "Group").c_str(), target);
    group->setInstancesRequireSorting(sorting);
    PShaderInstance* shader = group->createShaderInstance(target, name, nullptr);
    EXPECT_NE(shader, nullptr) << name;
    if (shader != nullptr) {
        shader->setRenderSortPriority(priority);
    }
    return shader;
}

// With a null shader the instance is left without one, which is not counted as a failure.
TestRenderInstance* RenderNodeFixture::instance(const char* name, PShaderInstance* shader, PDatabase* in)
{
    auto* i = make<TestRenderInstance>(name, in);
    if (i != nullptr && shader != nullptr) {
        EXPECT_EQ(i->setShaderInstance(shader, false), PE_RESULT_NO_ERROR) << name;
    }
    return i;
}

// Follows the entries in list order; a null list gives an empty vector.
std::vector<std::string> RenderNodeFixture::names(const PRenderQueueEntry* list)
{
    std::vector<std::string> result;
    for (const PRenderQueueEntry* e = list; e != nullptr; e = e->getNext()) {
        result.emplace_back(e->instance->getName());
    }
    return result;
}

// Here the links run through the render instances themselves, not through queue entries. The node
// must not be null.
std::vector<std::string> RenderNodeFixture::instanceNames(const PVisibleRenderNode* node)
{
    std::vector<std::string> result;
    for (const PRenderInstance* i = node->getFirstRenderInstance(); i != nullptr;
         i = i->getNextRenderInstance()) {
        result.emplace_back(i->getName());
    }
    return result;
}

} // namespace RenderNodeTest
