/*
 * Gives access to an object's properties with a fallback for absent ones, and to its rectangle in
 * whole cells.
 */
#include "Levels/ChunkMapObject.h"

#include "Foundation/StringUtils.h"

Rectanglei ChunkMapObject::getCellRectangle() const
{
    // Position and size are cut separately: x 2.9 with width 1.5 gives cell 2 and width 1,
    // although the object reaches to 4.4.
    return Rectanglei(truncateToInt32(position.x), truncateToInt32(position.y), truncateToInt32(size.x),
                      truncateToInt32(size.y));
}

std::string ChunkMapObject::getProperty(const std::string& propertyName) const
{
    const auto found = properties.find(propertyName);
    return found != properties.end() ? found->second : std::string();
}

float ChunkMapObject::getFloat(const std::string& propertyName, float fallback) const
{
    // The fallback stands for an absent property only; a value that is there is converted,
    // whatever its text.
    const auto found = properties.find(propertyName);
    return found != properties.end() ? stringToFloat(found->second) : fallback;
}

int32_t ChunkMapObject::getInt(const std::string& propertyName, int32_t fallback) const
{
    const auto found = properties.find(propertyName);
    return found != properties.end() ? stringToInt(found->second) : fallback;
}

bool ChunkMapObject::getBool(const std::string& propertyName, bool fallback) const
{
    const auto found = properties.find(propertyName);
    return found != properties.end() ? stringToBool(found->second) : fallback;
}
