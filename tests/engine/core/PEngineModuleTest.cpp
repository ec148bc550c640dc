#include "core/PEngineModule.h"

#include "core/PRuviv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Ruviv;

// What modules A and B saw, in order; "a1" is module A at initialise step 1, "B7" module B at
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

// What modules C and D saw, apart from A and B: the registry is one per process, so whichever test
// runs second finds the other's modules registered as well.
std::string dependencyCalls;

PResult initialiseDependent(PInitialiseStep step)
{
    dependencyCalls += "c" + std::to_string(static_cast<int>(step));
    return PE_RESULT_NO_ERROR;
}
PResult initialiseDependency(PInitialiseStep step)
{
    dependencyCalls += "d" + std::to_string(static_cast<int>(step));
    return PE_RESULT_NO_ERROR;
}

const PEngineModule moduleD{"d", &initialiseDependency, nullptr};
const PEngineModule& getModuleD()
{
    return moduleD;
}
const PEngineModuleGetter dependenciesOfC[] = {&getModuleD, nullptr};
const PEngineModule moduleC{"c", &initialiseDependent, nullptr, dependenciesOfC};

// Registering a module registers the modules it builds on first, once, so their steps run before
// its own even when the program names only the module above.
TEST(PEngineModule, DependenciesAreRegisteredBeforeTheModuleThatNamesThem)
{
    ASSERT_EQ(registerEngineModule(moduleC), PE_RESULT_NO_ERROR);
    ASSERT_EQ(registerEngineModule(moduleD), PE_RESULT_NO_ERROR);
    dependencyCalls.clear();
    ASSERT_EQ(initialise(), PE_RESULT_NO_ERROR);
    terminate();
    for (const char* step : {"1", "2", "3"}) {
        const size_t dependency = dependencyCalls.find(std::string("d") + step);
        const size_t dependent = dependencyCalls.find(std::string("c") + step);
        ASSERT_NE(dependency, std::string::npos) << dependencyCalls;
        ASSERT_NE(dependent, std::string::npos) << dependencyCalls;
        EXPECT_LT(dependency, dependent) << dependencyCalls;
        EXPECT_EQ(dependencyCalls.find(std::string("d") + step, dependency + 1), std::string::npos)
            << dependencyCalls;
    }
}

} // namespace
