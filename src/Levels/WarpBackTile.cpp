/*
 * Draws and animates the tile behind a gate. Placing moves the rectangle to level cells, asks the
 * level about one neighbouring cell, turns the texture by the answer and then builds the node,
 * which takes the corners as they are at that moment. Updating advances two looping phases and
 * hands them to the tile's own shader instance. The shader itself is shared between tiles, so the
 * values common to them are set by its first user alone.
 */
#include "Levels/WarpBackTile.h"

#include "Levels/Level.h"

#include "Presentation/ContentManager.h"
#include "Presentation/PaletteController.h"
#include "Presentation/Scene.h"
#include "Presentation/SceneGeometry.h"
#include "Presentation/SceneGeometryNode.h"
#include "Presentation/SceneStack.h"
#include "Presentation/Shader.h"

#include "Foundation/Constants.h"

#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"

#include <cmath>

namespace {

// The side of the level whose colours the texture's top edge shows when it faces it.
constexpr int32_t kDownSide = 1;

// a mod 1, made non-negative.
float wrapUnit(float a)
{
    // fmod keeps the sign of its argument: 2.25 gives 0.25, but -0.25 stays -0.25 and needs the
    // added 1 to become 0.75.
    const float wrapped = std::fmod(a, 1.0f);
    return wrapped < 0.0f ? wrapped + 1.0f : wrapped;
}

// The group's shared values: the palette cells of both sides' three swatches, the first pass drawn
// without depth test, sorted last.
void setUpShader(const Shader& shader)
{
    Ruviv::PShaderGroup* group = shader.getGroup();
    if (group == nullptr) {
        return;
    }
    group->setDefaultRenderSortPriority(kLastSortPriority);
    const struct
    {
        const char* name;
        int32_t row;
        // Chooses the texture coordinate to write: true takes x, false takes y. Only swatchType
        // takes x; the six IDs take the y of their own rows.
        bool u;
    } swatches[] = {
        {"swatchType", SHADER_SWATCH_UP_1, true},       {"swatchIDUp1", SHADER_SWATCH_UP_1, false},
        {"swatchIDUp2", SHADER_SWATCH_UP_2, false},     {"swatchIDUp3", SHADER_SWATCH_UP_3, false},
        {"swatchIDDown1", SHADER_SWATCH_DOWN_1, false}, {"swatchIDDown2", SHADER_SWATCH_DOWN_2, false},
        {"swatchIDDown3", SHADER_SWATCH_DOWN_3, false},
    };
    for (const auto& swatch : swatches) {
        const Vector2 uv = getPaletteTexCoord(SHADER_PALETTE_COLUMN, swatch.row);
        (void)group->setParameterFloatByName(swatch.name, swatch.u ? uv.x : uv.y, 0);
    }
    if (Ruviv::PShaderGroupPass* pass = shader.getFirstPass()) {
        pass->setDepthTestState(false, kCompareLess);
    }
}

} // namespace

WarpBackTile::WarpBackTile(int32_t width, int32_t height, const Vector2i& position, bool vertical)
    : width(width), height(height), position(position), vertical(vertical)
{
}

WarpBackTile::~WarpBackTile()
{
    destroyGeometryNode(node);
}

void WarpBackTile::place(const Level* level, int32_t column, int32_t row)
{
    const Rectanglei rectangle(column + position.x, row + position.y, width, height);
    const Vector2i probe = getProbeCell(rectangle.left, rectangle.top);
    // Without a level the tile is turned as if the probe cell were on the down side.
    orientTexture(level != nullptr ? level->lookupTileKind(probe.x, probe.y) : kDownSide);
    createNode(rectangle);
}

Vector2i WarpBackTile::getProbeCell(int32_t left, int32_t top) const
{
    // For a top-left of (10, 6), a vertical tile of 1 by 4 probes (9, 8) and a horizontal one of 4
    // by 1 probes (12, 5). Halves round down, so a height of 3 adds 1.
    return vertical ? Vector2i(left - 1, top + height / 2) : Vector2i(left + width / 2, top - 1);
}

void WarpBackTile::orientTexture(int32_t probedKind)
{
    // Every kind other than 1 counts as the opposite side. The two points chosen below are the
    // texture coordinates of the quad's top-left and bottom-right corners; the remaining two
    // follow from them.
    const bool facingDown = probedKind == kDownSide;
    if (vertical) {
        // Facing down, (1, 1) and (0, 0) give the corners (1, 1), (1, 0), (0, 0), (0, 1). The
        // quad's left edge then has t = 1 at both ends, which puts the texture's top edge beside
        // the probe cell on the left.
        setTextureCorners(facingDown ? Vector2(1.0f, 1.0f) : Vector2(0.0f, 0.0f),
                          facingDown ? Vector2(0.0f, 0.0f) : Vector2(1.0f, 1.0f));
    } else {
        setTextureCorners(facingDown ? Vector2(0.0f, 1.0f) : Vector2(1.0f, 0.0f),
                          facingDown ? Vector2(1.0f, 0.0f) : Vector2(0.0f, 1.0f));
    }
}

void WarpBackTile::setTextureCorners(const Vector2& p1, const Vector2& p2)
{
    corners = {p1, turnedCorner(p1, p2), p2, turnedCorner(p2, p1)};
}

Vector2 WarpBackTile::turnedCorner(const Vector2& from, const Vector2& towards)
{
    // The way round is (0, 1), (1, 1), (1, 0), (0, 0) and back to the start. From (0, 1) towards
    // (1, 0) x grows and y falls, which gives (1, 1). The points must be opposite corners, because
    // an equal coordinate is treated like a growing one.
    if (towards.x < from.x) {
        return towards.y < from.y ? Vector2(1.0f, 0.0f) : Vector2(0.0f, 0.0f);
    }
    return towards.y < from.y ? Vector2(1.0f, 1.0f) : Vector2(0.0f, 1.0f);
}

void WarpBackTile::createNode(const Rectanglei& rectangle)
{
    Scene* scene = SceneStack::getInstance().getTopScene();
    // A node that exists is kept, so placing again changes the stored corners but not the quad on
    // screen. Without a scene the tile stays undrawn.
    if (scene == nullptr || node != nullptr) {
        return;
    }
    SceneGeometry geometry;
    geometry.fromIntRectangles({rectangle}, 0.0f);
    // The texture coordinates made with the rectangle give way to the turned ones, two floats per
    // corner in the order of TextureCorners.
    geometry.texCoords.clear();
    for (const Vector2& corner : corners) {
        geometry.texCoords.insert(geometry.texCoords.end(), {corner.x, corner.y});
    }
    ContentManager& content = ContentManager::getInstance();
    const Shader* shader =
        content.getPaletteShader("backtile_shader", "backtile_vert", "backtile_frag", false);
    if (shader == nullptr) {
        return;
    }
    if (content.isFirstShaderReference(shader)) {
        setUpShader(*shader);
    }
    instance = shader->createShaderInstance();
    // The indices are looked up once here, to spare update a search by name. They stay -1 when
    // there is no instance.
    if (instance != nullptr) {
        waveTimeIndex = instance->findParameter("waveTime", 0);
        scrollTimeIndex = instance->findParameter("scrollTime", 0);
    }
    node = scene->addGeometryAsNode(geometry, instance, DRAW_ORDER_WARP_TILES, true);
}

void WarpBackTile::update(float dt)
{
    // Both phases run on even without an instance. A phase of 0.9 and a step of 0.2 wrap to 0.1;
    // keeping the value small also keeps short steps from being lost to float rounding.
    waveTime = wrapUnit(waveTime + dt / MISC_WARP_WAVE_TIME);
    scrollTime = wrapUnit(scrollTime + dt / MISC_WARP_SCROLL_TIME);
    if (instance == nullptr) {
        return;
    }
    // A negative index would become a huge one in the cast to unsigned, so a parameter that was
    // not found is skipped.
    if (waveTimeIndex >= 0) {
        (void)instance->setParameterFloat(uint32_t(waveTimeIndex), waveTime);
    }
    if (scrollTimeIndex >= 0) {
        (void)instance->setParameterFloat(uint32_t(scrollTimeIndex), scrollTime);
    }
}
