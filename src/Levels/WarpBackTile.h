#pragma once

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <array>
#include <cstdint>

namespace Ruviv {
class PShaderInstance;
} // namespace Ruviv

class Level;
struct SceneGeometryNode;

// The animated back tile over one gate rectangle of a chunk's split: a quad in the layer
// DRAW_ORDER_WARP_TILES drawn with the shader "backtile_shader" in the colours of both sides, its
// texture turned towards the side of the upper world (tile kind 1), and two phases (wave and scroll)
// running in loops of MISC_WARP_WAVE_TIME and MISC_WARP_SCROLL_TIME seconds. Made while the chunk is
// read, without scene work; placed, updated and destroyed on the main thread. Owned by the split.
class WarpBackTile
{
public:
    // The quad's corners: top-left, top-right, bottom-right, bottom-left.
    using TextureCorners = std::array<Vector2, 4>;

    WarpBackTile(int32_t width, int32_t height, const Vector2i& position, bool vertical);
    // Destroys the node, when placed.
    virtual ~WarpBackTile();
    WarpBackTile(const WarpBackTile&) = delete;
    WarpBackTile& operator=(const WarpBackTile&) = delete;

    // Builds the quad over the rectangle in level cells (the chunk's top-left at column, row), turned
    // by the side of the probe cell the level (may be null: the down side) reports, and its node.
    void place(const Level* level, int32_t column, int32_t row);
    // The neighbouring cell whose side decides the turn, for the rectangle's top-left at level cell
    // (left, top): left of a vertical tile at half its height, above a horizontal one at half its width.
    Vector2i getProbeCell(int32_t left, int32_t top) const;
    // The corners' texture coordinates for the probe cell's tile kind: the texture's top edge faces the
    // probe cell when it is on the down side (kind 1), the opposite side otherwise.
    void orientTexture(int32_t probedKind);
    // p1, its corner turned towards p2, p2, p2's corner turned towards p1.
    void setTextureCorners(const Vector2& p1, const Vector2& p2);
    // The corner of the unit square beside (s, t) on the way round towards (s', t').
    static Vector2 turnedCorner(const Vector2& from, const Vector2& towards);
    // Advances both phases by dt seconds (each kept in 0 to 1) and writes them; only once placed.
    void update(float dt);

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    const Vector2i& getPosition() const { return position; }
    bool isVertical() const { return vertical; }
    const TextureCorners& getTextureCorners() const { return corners; }
    float getWaveTime() const { return waveTime; }
    float getScrollTime() const { return scrollTime; }
    SceneGeometryNode* getNode() const { return node; }
    Ruviv::PShaderInstance* getInstance() const { return instance; }

private:
    // The shader (set up by its first user), the tile's instance and the node in the top scene.
    void createNode(const Rectanglei& rectangle);

    float waveTime = 0.0f;
    float scrollTime = 0.0f;
    int32_t width;
    int32_t height;
    Vector2i position;
    bool vertical;
    TextureCorners corners{Vector2(0.0f, 1.0f), Vector2(1.0f, 1.0f), Vector2(1.0f, 0.0f),
                           Vector2(0.0f, 0.0f)};
    SceneGeometryNode* node = nullptr;
    Ruviv::PShaderInstance* instance = nullptr;
    int32_t waveTimeIndex = -1;
    int32_t scrollTimeIndex = -1;
};
