#pragma once

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace FoundationTest {

// Game files go through the engine's file streams: tests of them run with the engine initialised and
// the game's root directory pointing at the test's own folder.
class EngineFilesTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A file of the test folder, by its path relative to it.
    std::string pathOf(const std::string& name) const { return folder.file(name); }
    void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> readBytes(const std::string& name) const;

    TestSupport::TempDir folder;

private:
    std::string previousRoot;
};

} // namespace FoundationTest
