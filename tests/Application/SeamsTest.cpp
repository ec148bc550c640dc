/*
 * Checks that the network and client services give neutral answers while nothing is registered,
 * and that each writes its log line once however often it is asked.
 */
#include "Application/NetworkServices.h"

#include "Foundation/Log.h"
#include "Foundation/Vector2.h"

#include "Presentation/ClientServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The search goes on one character after each match, so overlapping matches count too.
size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(Seams, EmptySeamsAnswerNoneAndLogOnceEach)
{
    // Repeated so that a line written on every call would give a count above 1.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(getNetworkServices().getMode(), 0);
        EXPECT_FALSE(getNetworkServices().isGuest());
        Vector2 position(1.0f, 2.0f);
        EXPECT_FALSE(getClientServices().getPlayerPosition(0, position));
        // The failed query must leave the caller's position untouched.
        EXPECT_EQ(position, Vector2(1.0f, 2.0f));
    }

    std::ifstream file(Log::getInstance().getPath());
    std::stringstream log;
    log << file.rdbuf();
    for (const char* seam : {"network services", "client services"}) {
        SCOPED_TRACE(seam);
        EXPECT_EQ(countOf(log.str(), std::string(seam) + ": nothing registered"), 1u);
    }
}

} // namespace
