#pragma once

#include "Foundation/Vector2.h"

#include <cstdint>

// The animated back tile over one gate rectangle of a chunk's split: the rectangle's size and top-left
// cell (chunk cells), and whether it stands upright. Made while the chunk is
// read, without scene work; owned by the split.
class WarpBackTile
{
public:
    WarpBackTile(int32_t width, int32_t height, const Vector2i& position, bool vertical);
    virtual ~WarpBackTile() = default;
    WarpBackTile(const WarpBackTile&) = delete;
    WarpBackTile& operator=(const WarpBackTile&) = delete;

    int32_t getWidth() const { return width; }
    int32_t getHeight() const { return height; }
    const Vector2i& getPosition() const { return position; }
    bool isVertical() const { return vertical; }

private:
    int32_t width;
    int32_t height;
    Vector2i position;
    bool vertical;
};
