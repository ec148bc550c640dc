/*
 * Checks that each singleton class gets one lazily made instance and that instances are destroyed
 * at exit, last made first, which a child process reports on stderr.
 */
#include "Foundation/Singleton.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

int constructions = 0;
// Set in the child process of the exit test only, so the test program's own exit stays quiet.
bool reportDestruction = false;

class First : public Singleton<First>
{
public:
    First() { ++constructions; }
    ~First() override
    {
        if (reportDestruction) {
            std::fputs("first gone\n", stderr);
        }
    }
};

class Second : public Singleton<Second>
{
public:
    ~Second() override
    {
        if (reportDestruction) {
            std::fputs("second gone\n", stderr);
        }
    }
};

TEST(Singleton, MakesOneInstancePerClassOnTheFirstCall)
{
    // Holds even though GoogleTest runs the DeathTest suite first: its statement makes the
    // instances in a child process, so this process's counter stays at 0.
    EXPECT_EQ(constructions, 0);
    First& first = Singleton<First>::getInstance();
    EXPECT_EQ(&First::getInstance(), &first);
    EXPECT_EQ(constructions, 1);
    EXPECT_NE(static_cast<void*>(&Second::getInstance()), static_cast<void*>(&first));
}

TEST(SingletonDeathTest, DestroysInstancesAtExitInReverseOrderOfCreation)
{
    EXPECT_EXIT(
        {
            reportDestruction = true;
            First::getInstance();
            Second::getInstance();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "second gone\nfirst gone\n");
}

} // namespace
