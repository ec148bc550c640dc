#include "ExtraTestSupport.h"

#include "core/PEngineModule.h"
#include "framework/PFrameworkModule.h"
#include "render/PRenderInstance.h"
#include "render/PRenderNode.h"

namespace ExtraTest {

using namespace Ruviv;

void ExtraFixture::SetUp()
{
    ASSERT_EQ(registerEngineModule(getFrameworkEngineModule()), PE_RESULT_NO_ERROR);
    RenderInstanceFixture::SetUp();
}

PVisibleRenderNode* ExtraFixture::makeNode(const char* name)
{
    return make<PRenderNode>(name);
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
