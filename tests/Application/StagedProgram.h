#pragma once

#include "support/ChildProcess.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace ApplicationTest {

// The bytes of a file; empty when it cannot be read.
std::string readText(const std::string& path);

// Script frames of 16 ms each.
std::string frames(int count);

// A script key held for three frames, then let go for three.
std::string press(const std::string& key);

// The value of the first line at or after from that starts with key becomes value; a test failure when
// no line does.
void setConstant(std::string& constants, const std::string& key, const std::string& value, size_t from = 0);

// Settings of the constants file: the start of a line and the value it takes.
using Settings = std::vector<std::pair<std::string, std::string>>;

// The game's constants as shipped, with the settings changed.
std::string shippedConstantsWith(const Settings& settings);

// The program on a copy of the staged game root in a folder of its own: its user data there,
// offscreen with the dummy audio driver, the driver's own leaks left out of the leak check, in
// English, and the random numbers seeded alike in every run.
class StagedProgram : public testing::Test
{
protected:
    StagedProgram();

    // The constants file of the test root.
    void writeConstants(const std::string& constants);

    // Runs the program on a script of these commands.
    TestSupport::ChildOutcome runScript(const std::string& text);

    TestSupport::TempDir folder;
    TestSupport::ScopedEnvironment dataHome;
    TestSupport::ScopedEnvironment root;
    TestSupport::ScopedEnvironment video;
    TestSupport::ScopedEnvironment audio;
    TestSupport::ScopedEnvironment leaks;
    TestSupport::ScopedEnvironment language;
    TestSupport::ScopedEnvironment seed;
};

} // namespace ApplicationTest
