/*
 * Checks that the change stamps given out by shader parameter values stay unique when two threads
 * set values at once. The same lambda runs on a second thread and on the main one, each with its
 * own value and list, so the test itself shares nothing between them until the join.
 */
#include "render/PShaderParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

using namespace Ruviv;

// Loading threads set values while the main thread does: every stamp is taken once.
TEST(PShaderParameterValue, ChangeStampsStayDistinctAndIncreasingAcrossThreads)
{
    constexpr int kSets = 20000;
    std::vector<uint32_t> stamps[2];
    auto run = [](std::vector<uint32_t>& out) {
        PShaderParameterValue value;
        out.reserve(kSets);
        for (int i = 0; i < kSets; ++i) {
            value.setFloat(static_cast<float>(i), 0, 0);
            out.push_back(value.changeStamp);
        }
    };
    std::thread other(run, std::ref(stamps[1]));
    run(stamps[0]);
    other.join();
    std::vector<uint32_t> all;
    for (const std::vector<uint32_t>& list : stamps) {
        ASSERT_EQ(list.size(), static_cast<size_t>(kSets));
        // With greater_equal, a neighbouring pair matches when the earlier stamp is larger or
        // equal, so repeated stamps fail as well as falling ones.
        EXPECT_TRUE(std::adjacent_find(list.begin(), list.end(), std::greater_equal<uint32_t>()) ==
                    list.end())
            << "a thread's stamps do not increase";
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end()) << "a stamp was given twice";
}

} // namespace
