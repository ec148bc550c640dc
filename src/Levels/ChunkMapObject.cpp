#include "Levels/ChunkMapObject.h"

Rectanglei ChunkMapObject::getCellRectangle() const
{
    return Rectanglei(truncateToInt32(position.x), truncateToInt32(position.y), truncateToInt32(size.x),
                      truncateToInt32(size.y));
}

std::string ChunkMapObject::getProperty(const std::string& propertyName) const
{
    const auto found = properties.find(propertyName);
    return found != properties.end() ? found->second : std::string();
}
