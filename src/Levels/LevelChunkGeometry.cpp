/*
 * Places a chunk's split and turns its region grids into scene nodes that write stencil values.
 * The chunk's position is read here, so it must be set before buildGeometry runs. Each region's
 * rectangles stay in chunk cells, while its node carries the column and row.
 */
#include "Levels/LevelChunk.h"

#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelGeometry.h"
#include "Levels/Split.h"

#include "Presentation/ContentManager.h"
#include "Presentation/PaletteController.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"

#include "render/PShaderGroupPass.h"

namespace {

constexpr uint32_t kCompareNever = 0;
// The stencil values the regions leave: the player characters are drawn against them.
constexpr uint32_t kDownReference = 0;
constexpr uint32_t kUpReference = 255;

} // namespace

void LevelChunk::buildGeometry()
{
    split->place(level, position.x, position.y);
    buildRegionGeometry(position.x, position.y);
}

void LevelChunk::buildRegionGeometry(int32_t column, int32_t row)
{
    ContentManager& content = ContentManager::getInstance();
    for (const std::unique_ptr<ChunkRegionGrid>& region : regions) {
        const bool down = region->getKind() == ChunkRegionGrid::kDown;
        const uint32_t reference = down ? kDownReference : kUpReference;
        Shader* shader = content.getShader(std::string("ChunkRegionGeometry") + (down ? "Down" : "Up"),
                                           "geometry_vert", "stencil_frag", false);
        Ruviv::PShaderGroupPass* pass = shader != nullptr ? shader->getFirstPass() : nullptr;
        // The pass state is set up only on the shader's first reference; later requests for the
        // same shader skip it.
        if (pass != nullptr && content.isFirstShaderReference(shader)) {
            pass->setDepthTestState(false, kCompareLess);
            Ruviv::PStencilSet stencil;
            // With this function the stencil test fails for each covered pixel, so failOperation
            // writes the reference and no colour is drawn. The other two operations are not
            // reached.
            stencil.function = kCompareNever;
            stencil.reference = reference;
            stencil.mask = 0xFFFFFFFFu;
            stencil.failOperation = kStencilReplace;
            stencil.depthFailOperation = kStencilReplace;
            stencil.passOperation = kStencilReplace;
            stencil.writeMask = 0xFFFFFFFFu;
            pass->setStencilState(true, stencil);
        }
        std::vector<Rectanglei> rectangles = region->getRectangles();
        padRegionRectangles(rectangles);
        SceneGeometryNode* node =
            addPlacedGeometry(rectangles, 0.0f, shader != nullptr ? shader->createShaderInstance() : nullptr,
                              DRAW_ORDER_FILL_REGIONS, column, row);
        // Without a top scene no node is made, so regionNodes holds no null entries.
        if (node != nullptr) {
            regionNodes.push_back(node);
        }
    }
}

void LevelChunk::padRegionRectangles(std::vector<Rectanglei>& rectangles) const
{
    // Only rectangles that touch the chunk's top or bottom edge grow. In a chunk 30 rows high, one
    // spanning rows 0 to 30 grows at both ends, while one from 5 to 20 stays as it is.
    for (Rectanglei& r : rectangles) {
        if (r.top == 0) {
            r.top = -LEVEL_REGION_PADDING_TOP;
        }
        if (r.bottom == size.y) {
            r.bottom = size.y + LEVEL_REGION_PADDING_BOTTOM;
        }
    }
}
