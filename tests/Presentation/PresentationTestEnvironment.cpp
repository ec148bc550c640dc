#include "Presentation/PAnimationTransitionController.h"

#include "core/PRuviv.h"
#include "framework/PFrameworkUtilities.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The content catalogue and the node deconstructor are single instances that hold engine objects
// until the process ends, as in the game: the engine is initialised once for the whole test program.
class EngineEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        Ruviv::registerFrameworkUtilities();
        PAnimationTransitionController::registerClass();
        if (Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            std::fprintf(stderr, "the engine cannot be initialised\n");
            std::abort();
        }
    }
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new EngineEnvironment);

} // namespace
