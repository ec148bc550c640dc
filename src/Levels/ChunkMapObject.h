#pragma once

#include "Foundation/Rectangle.h"
#include "Foundation/Vector2.h"

#include <cstdint>
#include <map>
#include <string>

// One object of a chunk map's object layers, in map cells (x to the right, y downwards from the map's
// top-left corner): its id, name, type, gid (0 for a plain rectangle, else the tile it shows, without
// Tiled's flip bits, which become the three flags), its top-left corner and size, and its properties
// by name. A plain value.
struct ChunkMapObject
{
    explicit ChunkMapObject(const Vector2& position) : position(position) {}

    // The centre of the object's rectangle.
    Vector2 getCenter() const { return position + size * 0.5f; }
    // The object's rectangle in whole cells: x, y, width and height each truncated toward zero.
    Rectanglei getCellRectangle() const;
    // The property's value; empty when the object does not have it.
    std::string getProperty(const std::string& propertyName) const;
    bool hasProperty(const std::string& propertyName) const { return properties.count(propertyName) != 0; }
    // The property read as a number (stringToFloat, stringToInt) or a flag (stringToBool); fallback
    // when the object does not have it.
    float getFloat(const std::string& propertyName, float fallback) const;
    int32_t getInt(const std::string& propertyName, int32_t fallback) const;
    bool getBool(const std::string& propertyName, bool fallback) const;

    int32_t id = 0;
    std::string name;
    std::string type;
    int32_t gid = 0;
    bool flippedHorizontally = false;
    bool flippedVertically = false;
    bool flippedDiagonally = false;
    Vector2 position;
    Vector2 size;
    std::map<std::string, std::string> properties;
};
