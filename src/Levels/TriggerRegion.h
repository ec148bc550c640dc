#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <string>

// A named rectangle of a chunk (level cells once the chunk is placed) in which a player releases the
// chunk's activation regions of that name. Owned by its chunk.
class TriggerRegion
{
public:
    TriggerRegion(std::string name, const Rectanglei& area);
    virtual ~TriggerRegion() = default;

    void move(int32_t columns, int32_t rows);
    const std::string& getName() const { return name; }
    const Rectanglei& getArea() const { return area; }

private:
    std::string name;
    Rectanglei area;
};
