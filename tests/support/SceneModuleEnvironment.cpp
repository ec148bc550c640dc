#include "core/PEngineModule.h"
#include "scene/PSceneModule.h"

#include <gtest/gtest.h>

namespace {

// Every engine test program knows the node classes: the scene module is registered once, before
// the first test initialises the engine, so no test depends on another having registered it.
class SceneModuleEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_EQ(Ruviv::registerEngineModule(Ruviv::getSceneEngineModule()), Ruviv::PE_RESULT_NO_ERROR);
    }
};

[[maybe_unused]] testing::Environment* const sceneModuleEnvironment =
    testing::AddGlobalTestEnvironment(new SceneModuleEnvironment);

} // namespace
