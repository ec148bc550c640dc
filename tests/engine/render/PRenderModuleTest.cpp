/*
 * Starts and stops the engine twice with the render module registered, checking what each start
 * enters and what a stop removes.
 */
#include "render/PRenderModule.h"

#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PRenderLayer.h"
#include "render/PRenderType.h"

#include <gtest/gtest.h>

namespace {

using namespace Ruviv;

TEST(PRenderModule, EngineInitialiseEntersRenderTypesAndTerminateDeletesCreatedLayers)
{
    // Registered once, before the first start; the second initialise below relies on the same
    // registration.
    ASSERT_EQ(registerEngineModule(getRenderEngineModule()), PE_RESULT_NO_ERROR);
    ASSERT_EQ(initialise(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PRenderType::findRenderType("Vertex"), &PRenderType::vertex);
    EXPECT_EQ(PRenderType::findRenderType("VertexIndexWithRestart"), nullptr);
    ASSERT_NE(PLayer::getLayer("moduleTestLayer", true), nullptr);
    terminate();
    // Goes through findLayer, which never creates, so the check cannot bring the layer back.
    EXPECT_EQ(PLayer::findLayer("moduleTestLayer"), nullptr);

    // A second start enters the same types again without complaint.
    ASSERT_EQ(initialise(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(PRenderType::findRenderType("Normal"), &PRenderType::normal);
    terminate();
}

} // namespace
