#include "core/PRuviv.h"
#include "core/PUtility.h"
#include "render/PShaderGroup.h"
#include "render/gl/PCoreGLShader.h"
#include "render/gl/PUtilityCg.h"
#include "render/gl/PUtilityCoreGL.h"
#include "render/PUtilitySemantic.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Ruviv;

// The order in which the given utilities stand in the global list.
std::vector<std::string> listedOrder(const std::vector<const PUtility*>& utilities)
{
    std::vector<std::string> order;
    for (const PUtility* each = PUtility::getFirst(); each != nullptr; each = each->getNext()) {
        for (const PUtility* mine : utilities) {
            if (each == mine) {
                order.emplace_back(each->getName());
            }
        }
    }
    return order;
}

TEST(RenderUtilities, TheListHoldsThemByPriorityWhateverTheConstructionOrder)
{
    const std::vector<std::string> expected = {"Cg", "CoreGL", "Semantic"};
    // Construction orders as permutations of (Cg, CoreGL, Semantic).
    const int kOrders[][3] = {{0, 1, 2}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : kOrders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        std::unique_ptr<PUtility> made[3];
        for (int which : order) {
            if (which == 0) {
                made[0] = std::make_unique<PUtilityCg>();
            } else if (which == 1) {
                made[1] = std::make_unique<PUtilityCoreGL>();
            } else {
                made[2] = std::make_unique<PUtilitySemantic>();
            }
        }
        EXPECT_EQ(listedOrder({made[0].get(), made[1].get(), made[2].get()}), expected);
        EXPECT_EQ(made[0]->getPriority(), 64u);
        EXPECT_EQ(made[1]->getPriority(), 128u);
        EXPECT_EQ(made[2]->getPriority(), 255u);
    }
}

// The GL shader class is in the class list only while the engine runs: terminate takes it out, and
// an engine initialised again registers it and gives the built-in groups their GL shaders anew.
TEST(RenderUtilities, TheGLShaderClassIsRegisteredOnlyWhileTheEngineRuns)
{
    registerCoreGLUtility();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(initialise(), PE_RESULT_NO_ERROR);
        EXPECT_TRUE(PCoreGLShader::classDescriptor.isRegistered());
        PShaderGroup* group = getBuiltInShaderGroup(0);
        ASSERT_NE(group, nullptr);
        EXPECT_NE(group->findShader(&PCoreGLShader::classDescriptor), nullptr);
        terminate();
        EXPECT_FALSE(PCoreGLShader::classDescriptor.isRegistered());
        bool listed = false;
        for (const PClassDescriptor* each = PClassDescriptor::getFirst(); each != nullptr; each = each->getNext()) {
            listed = listed || each == &PCoreGLShader::classDescriptor;
        }
        EXPECT_FALSE(listed);
    }
}

} // namespace
