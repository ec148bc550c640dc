#include "Presentation/PaletteController.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneStack.h"

#include "Foundation/Constants.h"
#include "Foundation/DatabaseHolds.h"

#include "core/PDatabase.h"
#include "render/PTexture.h"
#include "support/MakeObject.h"

#include <gtest/gtest.h>

namespace {

// The default palette's size is read once, through the top scene: without one every coordinate is
// (0, 0), never a division by zero; a 16 x 16 palette then gives the left edge of the column and the
// lower edge of the row, bottom-up.
TEST(PaletteCoordinates, SwatchesAddressTheDefaultPalettesCellsOnceItCanBeLoaded)
{
    EXPECT_EQ(getPaletteTexCoord(3, 2), Vector2(0, 0));

    uint32_t layer = 0;
    ASSERT_EQ(Ruviv::PDatabase::createDatabase("paletteCoordinates", nullptr, layer), Ruviv::PE_RESULT_NO_ERROR);
    {
        Scene scene(layer);
        Ruviv::PDatabase* database = lockDatabase(layer, kDatabaseExclusive);
        auto* palette = TestSupport::makeObject<Ruviv::PTexture>(database, "pal16.png");
        palette->setAutomipmap(false);
        ASSERT_EQ(palette->initialise2D(16, 16, Ruviv::kTexelFormatU8x4, 0), Ruviv::PE_RESULT_NO_ERROR);
        unlockDatabase(layer);
        const std::string previous = PALETTES_DEFAULT;
        PALETTES_DEFAULT = "pal16";
        SceneStack::getInstance().pushScene(&scene);
        const struct
        {
            int32_t column, row;
            Vector2 uv;
        } cases[] = {{1, 1, {0.0f, 0.9375f}}, {16, 16, {0.9375f, 0.0f}}, {3, 2, {0.125f, 0.875f}}};
        for (const auto& c : cases) {
            EXPECT_EQ(getPaletteTexCoord(c.column, c.row), c.uv) << c.column << ", " << c.row;
        }
        SceneStack::getInstance().popScene();
        EXPECT_EQ(getPaletteTexCoord(16, 16), Vector2(0.9375f, 0.0f)) << "the size is kept for the run";
        PALETTES_DEFAULT = previous;
    }
    releaseDatabase(layer);
}

} // namespace
