/*
 * Registers the render module before the base set-up, which is skipped if that registration fails.
 */
#include "ModifierTestSupport.h"

#include "core/PEngineModule.h"
#include "render/PRenderModule.h"

namespace AnimationTest {

void ModifierFixture::SetUp()
{
    ASSERT_EQ(Ruviv::registerEngineModule(Ruviv::getRenderEngineModule()), Ruviv::PE_RESULT_NO_ERROR);
    AnimationFixture::SetUp();
}

} // namespace AnimationTest
