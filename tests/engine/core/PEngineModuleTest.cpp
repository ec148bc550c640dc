#include "core/PEngineModule.h"

#include "core/PRuviv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ruviv;

// What the two test modules saw, in order; "a1" is module A at initialise step 1, "B7" module B at
// terminate step 7.
std::string calls;
PResult failureOfA = PE_RESULT_NO_ERROR;

PResult initialiseA(PInitialiseStep step)
{
    calls += "a" + std::to_string(static_cast<int>(step));
    return step == PInitialiseStep::RegisterClasses ? failureOfA : PE_RESULT_NO_ERROR;
}
void terminateA(PTerminateStep step)
{
    calls += "A" + std::to_string(static_cast<int>(step));
}
PResult initialiseB(PInitialiseStep step)
{
    calls += "b" + std::to_string(static_cast<int>(step));
    return PE_RESULT_NO_ERROR;
}
void terminateB(PTerminateStep step)
{
    calls += "B" + std::to_string(static_cast<int>(step));
}

const PEngineModule moduleA{"a", &initialiseA, &terminateA};
const PEngineModule moduleB{"b", &initialiseB, &terminateB};

TEST(PEngineModule, StepsRunInRegistrationOrderAndTearDownInReverse)
{
    ASSERT_EQ(registerEngineModule(moduleA), PE_RESULT_NO_ERROR);
    ASSERT_EQ(registerEngineModule(moduleB), PE_RESULT_NO_ERROR);
    ASSERT_EQ(registerEngineModule(moduleA), PE_RESULT_NO_ERROR);

    calls.clear();
    ASSERT_EQ(initialise(), PE_RESULT_NO_ERROR);
    EXPECT_EQ(calls, "a1b1a2b2a3b3");
    calls.clear();
    terminate();
    EXPECT_EQ(calls, "B7A7B8A8");

    // A module failing its class registration stops initialise before any later module or step and
    // still gets its terminate steps.
    failureOfA = PE_RESULT_OUT_OF_MEMORY;
    calls.clear();
    EXPECT_EQ(initialise(), PE_RESULT_OUT_OF_MEMORY);
    EXPECT_FALSE(isInitialised());
    EXPECT_EQ(calls, "a1B7A7B8A8");
    failureOfA = PE_RESULT_NO_ERROR;
}

} // namespace
