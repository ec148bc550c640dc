#pragma once

#include "base/PError.h"
#include "core/PDatabase.h"
#include "render/PRenderInterface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RenderTest {

// A render interface that records what the bound objects ask of it. Its handles are plain
// PRenderInterfaceBoundData objects it deletes on release.
class RecordingRenderInterface final : public Ruviv::PRenderInterface
{
public:
    ~RecordingRenderInterface() override;

    Ruviv::PRenderInterfaceBoundData* createIndexSourceData(Ruviv::PRenderIndexSource* source) override;
    Ruviv::PRenderInterfaceBoundData* createDataBlockData(Ruviv::PDataBlock* block) override;
    Ruviv::PRenderInterfaceBoundData* createTextureData(Ruviv::PTexture* texture) override;
    Ruviv::PRenderInterfaceBoundData* updateIndexSourceData(Ruviv::PRenderIndexSource*, Ruviv::PRenderInterfaceBoundData* data,
                                                            uint32_t mask) override;
    Ruviv::PRenderInterfaceBoundData* updateDataBlockData(Ruviv::PDataBlock*, Ruviv::PRenderInterfaceBoundData* data,
                                                          uint32_t mask) override;
    Ruviv::PRenderInterfaceBoundData* updateTextureData(Ruviv::PTexture*, Ruviv::PRenderInterfaceBoundData* data,
                                                        uint32_t mask) override;
    void releaseTextureData(Ruviv::PRenderInterfaceBoundData* data) override;
    void releaseDataBlockData(Ruviv::PRenderInterfaceBoundData* data) override;
    void releaseIndexSourceData(Ruviv::PRenderInterfaceBoundData* data) override;
    bool drawArrays(uint32_t primitive, uint32_t first, uint32_t count) override;
    bool drawIndexSource(Ruviv::PRenderIndexSource* source) override;

    // Create operations answer null while set.
    bool refuseCreate = false;
    int creates = 0;
    int updates = 0;
    int releases = 0;
    uint32_t lastMask = 0;
    std::string draws;

private:
    Ruviv::PRenderInterfaceBoundData* create(Ruviv::PRenderInterfaceBound* owner);
    Ruviv::PRenderInterfaceBoundData* update(Ruviv::PRenderInterfaceBoundData* data, uint32_t mask);
    void release(Ruviv::PRenderInterfaceBoundData* data);
    int live = 0;
};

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
// loadFromStream under the lock, then the database is marked loaded and its links resolved.
Ruviv::PResult load(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes);
std::string textOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(const std::string& text);

// Fills the database with objects of every render data class: data blocks of several layouts and
// flag sets, index sources of each index type (with restart, external and without local data), a
// dynamic index source, data sources with streams, index sources and packets, a segment set, and
// textures of plain, half-float, DXT and 3-D formats with mips, swizzled copies and cube maps.
void generate(Ruviv::PDatabase* database);

} // namespace RenderTest
