#pragma once

#include "base/PError.h"
#include "core/PDatabase.h"
#include "support/RecordingRenderInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RenderTest {

using RecordingRenderInterface = TestSupport::RecordingRenderInterface;

// The engine with the render module, and one database "render" for each test.
class RenderFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // A second database, removed with the fixture.
    Ruviv::PDatabase* makeDatabase(const char* name);

    Ruviv::PDatabase* database = nullptr;

private:
    std::vector<uint32_t> ids;
};

// The database saved in one form.
std::vector<uint8_t> save(Ruviv::PDatabase* database, bool binary);
// loadFromStream under the lock, then the database is marked loaded and its links resolved. The
// stream knows the bytes it has left when `sizeKnown` is set (as a local file does; loads then make
// the blocks the file backs whole at once), else it does not (as a network stream).
Ruviv::PResult load(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes, bool sizeKnown = false);
std::string textOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(const std::string& text);

// Fills the database with objects of every render data class: data blocks of several layouts and
// flag sets, index sources of each index type (with restart, external and without local data), a
// dynamic index source, data sources with streams, index sources and packets, a segment set, and
// textures of plain, half-float, DXT and 3-D formats with mips, swizzled copies and cube maps.
void generate(Ruviv::PDatabase* database);

} // namespace RenderTest
