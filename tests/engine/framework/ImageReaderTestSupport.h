#pragma once

#include "FrameworkTestSupport.h"

#include <cstdint>
#include <vector>

namespace Ruviv {
class PDatabase;
class PTexture;
} // namespace Ruviv

namespace FrameworkTest {

// The engine with the framework's utilities and one empty database; the default alpha is set to
// kTestAlpha (so it cannot be mistaken for an opaque or a transparent texel) and restored after.
class ImageReaderFixture : public FrameworkFixture
{
protected:
    static constexpr uint8_t kTestAlpha = 0x5A;

    void SetUp() override;
    void TearDown() override;

    // How many textures the database holds.
    size_t textureCount() const;

    Ruviv::PDatabase* database = nullptr;

private:
    uint32_t databaseId = 0;
};

using Bytes = std::vector<uint8_t>;

} // namespace FrameworkTest
