#pragma once

#include "Foundation/EngineFilesFixture.h"

#include "support/ScopedEnvironment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace SavesTest {

// A game root and a user data folder (with its cloud folder) of the test's own, with helpers that
// write a catalogue into the root.
class SavesFixture : public FoundationTest::EngineFilesTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes content/levels/<name>.txt.
    void writeLevelText(const std::string& name, const std::string& text) const;
    // A master list "test_list" of those normal and secret level names, each with one chunk.
    void writeCatalogue(const std::vector<std::string>& normal, const std::vector<std::string>& secret) const;

    std::string userFolder() const { return pathOf("user/pimlox"); }
    std::string cloudFolder() const { return pathOf("user/pimlox/cloud"); }
    std::vector<uint8_t> userFile(const std::string& name) const { return readBytes("user/pimlox/" + name); }
    std::vector<uint8_t> cloudFile(const std::string& name) const
    {
        return readBytes("user/pimlox/cloud/" + name);
    }

    std::unique_ptr<TestSupport::ScopedEnvironment> dataHome;
};

// "08 00 ab" → bytes; blanks and line breaks between pairs are ignored, "#" starts a comment line.
std::vector<uint8_t> fromHex(const std::string& text);
// The bytes of a hex fixture of tests/data/saves.
std::vector<uint8_t> readHexFixture(const std::string& name);

} // namespace SavesTest
