#include "Levels/WarpBackTile.h"

WarpBackTile::WarpBackTile(int32_t width, int32_t height, const Vector2i& position, bool vertical)
    : width(width), height(height), position(position), vertical(vertical)
{
}
