/*
 * Extends the render instance fixture with the framework module and adds small builders and
 * queries for nodes and segment sets. Builder failures are reported as test expectations, so
 * callers need not check results themselves.
 */
#include "ExtraTestSupport.h"

#include "core/PEngineModule.h"
#include "framework/PFrameworkModule.h"
#include "render/PRenderInstance.h"
#include "render/PRenderNode.h"
#include "render/PSegmentSet.h"

#include <cstring>

namespace ExtraTest {

using namespace Ruviv;

void ExtraFixture::SetUp()
{
    // The module is registered before the base SetUp runs; if that fails, the assertion returns
    // and the base is never set up.
    ASSERT_EQ(registerEngineModule(getFrameworkEngineModule()), PE_RESULT_NO_ERROR);
    RenderInstanceFixture::SetUp();
}

PVisibleRenderNode* ExtraFixture::makeNode(const char* name)
{
    return make<PRenderNode>(name);
}

PSegmentSet* ExtraFixture::makeSet(const char* name, PRenderDataSource* a, PRenderDataSource* b)
{
    auto* set = make<PSegmentSet>(name);
    // Slot 1 is deliberately left unassigned, giving tests a gap to step over.
    EXPECT_EQ(set->setSegmentCount(3), PE_RESULT_NO_ERROR);
    EXPECT_EQ(set->setRenderDataSource(0, a), PE_RESULT_NO_ERROR);
    EXPECT_EQ(set->setRenderDataSource(2, b), PE_RESULT_NO_ERROR);
    return set;
}

bool startsWith(const char* text, const char* prefix)
{
    // An empty prefix matches any text that is not null.
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::vector<PRenderInstance*> ExtraFixture::instancesOf(const PVisibleRenderNode* node)
{
    std::vector<PRenderInstance*> instances;
    for (PRenderInstance* i = node->getFirstRenderInstance(); i != nullptr; i = i->getNextRenderInstance()) {
        instances.push_back(i);
    }
    return instances;
}

} // namespace ExtraTest
