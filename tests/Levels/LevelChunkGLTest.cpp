/*
 * Builds the geometry of a small known chunk, draws it with a real GL back end and reads back both
 * the colours and the stencil buffer. The fixture sets up the render databases, the scene and the
 * palette listener that the geometry needs, and fixtureChunk supplies the same chunk to both
 * tests. The first test compares the picture with a golden image and works out from the pixels
 * where each side's stencil value must stand. The second inspects the pass state of the region
 * shaders, which chunks share by name.
 */
#include "LevelGLSupport.h"
#include "SplitFile.h"

#include "../Presentation/PresentationGLEnvironment.h"

#include "Levels/ChunkRegionGrid.h"
#include "Levels/LevelChunk.h"
#include "Levels/Split.h"

#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"
#include "Presentation/PaletteListeners.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/BinaryFile.h"
#include "Foundation/DatabaseHolds.h"

#include "../engine/framework/SceneGLTestSupport.h"
#include "core/PDatabase.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PSceneRenderer.h"
#include "framework/PRenderBackEnd.h"
#include "render/PRenderInterface.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroupPass.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using PresentationTest::kFrameHeight;
using PresentationTest::kFrameWidth;

// Applies to the golden image comparison; the stencil values are checked exactly.
constexpr int kTolerance = 6;

// Right and bottom are exclusive: edges(0, 14, 40, 15) is the rectangle at (0, 14) that is 40 wide
// and 1 high.
Rectanglei edges(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return Rectanglei(left, top, right - left, bottom - top);
}

class LevelChunkGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override
    {
        LevelsTest::copyStagedShadersAndPalette(PIMLOX_STAGED_ROOT);
        // The counter goes up in the second call, so both databases of a test share a number, as
        // in "chunks0" and "unseen0", and the next test gets fresh names.
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(("chunks" + std::to_string(counter)).c_str(), nullptr, layer),
                  Ruviv::PE_RESULT_NO_ERROR);
        ASSERT_EQ(Ruviv::PDatabase::createDatabase(("unseen" + std::to_string(counter++)).c_str(), nullptr, unseen),
                  Ruviv::PE_RESULT_NO_ERROR);
        // The regions and the split draw in layer 0; the back tiles' layer is not drawn here.
        scene = std::make_unique<Scene>(std::vector<uint32_t>{layer, unseen, unseen}, 0);
        SceneStack::getInstance().pushScene(scene.get());
        setMainRenderDatabase(layer);
        registerPaletteManager(&palettes);
    }
    // Undoes SetUp from the outside in. The palette manager and the scene are registered by plain
    // pointer, so both are withdrawn before the objects go away, and the databases are released
    // after the scene that refers to them.
    void TearDown() override
    {
        registerPaletteManager(nullptr);
        SceneStack::getInstance().popScene();
        scene.reset();
        releaseDatabase(layer);
        releaseDatabase(unseen);
    }

    // The frame, and in stencil the stencil values it leaves, rows from the top.
    GLTest::RgbImage draw(std::vector<uint8_t>& stencil)
    {
        Ruviv::PRenderInterface* renderInterface = PresentationTest::getApplication().getRenderInterface();
        renderInterface->setClearColour(0.08f, 0.07f, 0.12f, 1.0f);
        const Ruviv::PRenderBackEnd& backEnd = Ruviv::getCoreGLRenderBackEnd();
        backEnd.beginScene(renderInterface, 3);
        EXPECT_EQ(Ruviv::Extra::renderDatabase(layer, renderInterface, kFrameWidth, kFrameHeight, 0xFFFFFFFFu,
                                               nullptr, nullptr),
                  Ruviv::PE_RESULT_NO_ERROR);
        backEnd.endScene(renderInterface);
        GLTest::RgbImage frame = readFrame(renderInterface);
        std::vector<uint8_t> rows(size_t(frame.width) * frame.height);
        // By default GL pads each row it returns to a multiple of 4 bytes. The buffer has exactly
        // one byte a pixel, so with another frame width the padding would run past its end and
        // skew the rows.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, GLsizei(frame.width), GLsizei(frame.height), GL_STENCIL_INDEX, GL_UNSIGNED_BYTE,
                     rows.data());
        stencil.resize(rows.size());
        // GL returns the bottom row first. Copying row height - 1 - y to row y lines the stencil
        // up with the frame, whose rows start at the top.
        for (uint32_t y = 0; y < frame.height; ++y) {
            std::memcpy(&stencil[size_t(y) * frame.width], &rows[size_t(frame.height - 1 - y) * frame.width],
                        frame.width);
        }
        return frame;
    }

    // Shared by the tests of this fixture, as the database names must differ from one test to the
    // next.
    static int counter;
    uint32_t layer = 0;
    uint32_t unseen = 0;
    std::unique_ptr<Scene> scene;
    LevelsTest::BasePaletteManager palettes;
};

int LevelChunkGL::counter = 0;

// A 40 x 30 chunk: the up side over rows 0-13 and a pocket of it at the bottom right, the down side
// elsewhere; a split row at row 14, tiktak cells and a warp gate below it.
std::unique_ptr<LevelChunk> fixtureChunk()
{
    auto chunk = std::make_unique<LevelChunk>(nullptr, Vector2i(40, 30), "gl_fixture");
    // The lists count by position: the first holds the split cells, the second the tiktak cells
    // and the last the warp gate. The two between stay empty.
    BinaryFile file(LevelsTest::splitFile({{edges(0, 14, 40, 15), edges(30, 20, 32, 30)},
                                           {edges(4, 20, 10, 22), edges(18, 6, 20, 12)},
                                           {},
                                           {},
                                           {edges(24, 16, 26, 20)}}));
    chunk->loadSplitGeometry(file);
    ChunkRegionGrid* up = chunk->addRegion();
    ChunkRegionGrid* down = chunk->addRegion();
    up->setKind(ChunkRegionGrid::kUp);
    for (int32_t y = 0; y < 30; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            // The pocket is the 6 x 6 cells of columns 34 to 39 and rows 24 to 29. Each cell goes
            // to exactly one of the two regions, so together they cover the chunk without overlap.
            const bool upSide = y < 14 || (x >= 34 && y >= 24);
            (upSide ? up : down)->markCell(x, y);
        }
    }
    up->mergeCells();
    down->mergeCells();
    return chunk;
}

TEST_F(LevelChunkGL, SplitAndTiktakCellsDrawInThePaletteAndTheRegionsMarkTheStencil)
{
    std::unique_ptr<LevelChunk> chunk = fixtureChunk();
    // The position is set before the geometry is built. The checks below do not compute where the
    // chunk lands in the frame; they find it from the drawn pixels.
    chunk->setPosition(5, -2);
    chunk->buildGeometry();
    ASSERT_EQ(chunk->getRegionNodes().size(), 2u);
    ASSERT_EQ(chunk->getSplit().getNodes().size(), 2u) << "one split and one tiktak node";

    std::vector<uint8_t> stencil;
    const GLTest::RgbImage frame = draw(stencil);
    const std::string verdict = GLTest::compareWithGolden("level_chunk_split_base", frame, kTolerance);
    // An empty verdict means the frame matches; otherwise the text says what differs.
    EXPECT_TRUE(verdict.empty()) << verdict;

    // The split row (chunk row 14) is where the up side ends: every frame column over the chunk holds
    // 255 from the frame's top (the up side's padding) down to the split row's first pixel and 0 from
    // there; the columns of the pocket turn to 255 once more and keep it to the frame's bottom (the
    // bottom row's side goes on). Beside the chunk nothing was drawn.
    const auto background = [&](uint32_t px, uint32_t py) {
        // The top left pixel serves as the background colour, so nothing may be drawn there.
        // Pixels are three bytes each.
        const uint8_t* pixel = &frame.pixels[(size_t(py) * frame.width + px) * 3];
        return pixel[0] == frame.pixels[0] && pixel[1] == frame.pixels[1] && pixel[2] == frame.pixels[2];
    };
    uint32_t first = frame.width;
    uint32_t last = 0;
    // The frame's height stands for "not found" and keeps the scan below running.
    uint32_t splitTop = frame.height;
    for (uint32_t py = 0; py < frame.height && splitTop == frame.height; ++py) {
        uint32_t count = 0;
        for (uint32_t px = 0; px < frame.width; ++px) {
            if (!background(px, py)) {
                first = std::min(first, px);
                last = std::max(last, px);
                ++count;
            }
        }
        // The split row is the first with at least 40 drawn pixels, one for each of the chunk's
        // columns. The tiktak cells at rows 6 to 11 are met earlier but fill just 2 pixels a row,
        // so they do not end the search. They do enter first and last, which does no harm as they
        // lie within the chunk's width.
        splitTop = count >= 40 ? py : frame.height;
    }
    ASSERT_LT(splitTop, frame.height) << "the split row is drawn";
    EXPECT_EQ(last - first + 1, 40u) << "one pixel a cell across";
    int32_t wrong = 0;
    for (uint32_t px = 0; px < frame.width; ++px) {
        const bool over = px >= first && px <= last;
        // With one pixel a cell, the offset from the first column is the chunk column, so the
        // pocket starts at 34.
        const bool pocket = over && px - first >= 34;
        int32_t changes = 0;
        // Exact values are checked above the split row, on it and in the frame's last row. In
        // between, the number of changes is enough: a column that starts at 255, is 0 at the split
        // row and ends at the right value with the right number of changes can have no stray
        // pixel. This avoids computing the row where the pocket begins.
        for (uint32_t py = 0; py < frame.height; ++py) {
            const uint8_t value = stencil[size_t(py) * frame.width + px];
            if (!over || py == splitTop) {
                wrong += value == 0 ? 0 : 1;
            } else if (py < splitTop || py + 1 == frame.height) {
                // The whole "or" is the condition of the inner choice: 255 above the split row or
                // in a pocket column, otherwise 0.
                wrong += value == (py < splitTop || pocket ? 255 : 0) ? 0 : 1;
            }
            changes += py > 0 && value != stencil[size_t(py - 1) * frame.width + px] ? 1 : 0;
        }
        // A pocket column goes 255, 0, 255 and so changes twice, another chunk column changes
        // once, and a column beside the chunk stays at 0.
        wrong += changes == (pocket ? 2 : over ? 1 : 0) ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0) << "pixels or columns whose stencil value is not their side's";
}

TEST_F(LevelChunkGL, RegionShadersAreNamedBySideAndTheirStateIsSetOncePerName)
{
    std::unique_ptr<LevelChunk> first = fixtureChunk();
    first->buildRegionGeometry(0, 0);
    ContentManager& content = ContentManager::getInstance();
    // Asking with the same name and sources gives the shader that the regions built above use, not
    // a separate one.
    Shader* up = content.getShader("ChunkRegionGeometryUp", "geometry_vert", "stencil_frag", false);
    Shader* down = content.getShader("ChunkRegionGeometryDown", "geometry_vert", "stencil_frag", false);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up->getFirstPass(), nullptr);
    const Ruviv::PPassState& upState = up->getFirstPass()->getState();
    const Ruviv::PPassState& downState = down->getFirstPass()->getState();
    // The references are the values the first test finds in the stencil buffer, 255 for the up
    // side and 0 for the down side. The remaining state is the same for both sides.
    EXPECT_EQ(upState.stencilFront.reference, 255u);
    EXPECT_EQ(downState.stencilFront.reference, 0u);
    for (const Ruviv::PPassState* state : {&upState, &downState}) {
        EXPECT_EQ(state->stencilFront.function, 0u);
        // The three operations are equal, so what happens to the stencil value does not depend on
        // the outcome of the stencil or depth test.
        EXPECT_EQ(state->stencilFront.failOperation, 2u);
        EXPECT_EQ(state->stencilFront.depthFailOperation, 2u);
        EXPECT_EQ(state->stencilFront.passOperation, 2u);
        EXPECT_EQ(state->depthTestEnable, 0);
    }
    // A second chunk's regions find the state as a test left it.
    up->getFirstPass()->setDepthTestState(true, 3);
    // A copy, because upState refers to the live state and would compare equal to itself whatever
    // the second chunk did.
    const Ruviv::PPassState changed = upState;
    std::unique_ptr<LevelChunk> second = fixtureChunk();
    second->buildRegionGeometry(40, 0);
    EXPECT_EQ(std::memcmp(&changed, &up->getFirstPass()->getState(), sizeof changed), 0);
    // The shader is shared through the content manager, so depth testing is switched off again for
    // whoever asks for it next.
    up->getFirstPass()->setDepthTestState(false, 1);

    // A region without cells still gets its node, with empty geometry.
    LevelChunk empty(nullptr, Vector2i(3, 3), "empty");
    empty.addRegion()->mergeCells();
    empty.buildRegionGeometry(0, 0);
    EXPECT_EQ(empty.getRegionNodes().size(), 1u);
}

} // namespace
