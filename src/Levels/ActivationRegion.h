#pragma once

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <string>

// A named rectangle of a chunk (level cells once the chunk is placed) that holds back the objects
// inside it until a trigger region of its name releases them. Owned by its chunk.
class ActivationRegion
{
public:
    ActivationRegion(std::string name, const Rectanglei& area);
    virtual ~ActivationRegion() = default;

    void move(int32_t columns, int32_t rows);
    const std::string& getName() const { return name; }
    const Rectanglei& getArea() const { return area; }

private:
    std::string name;
    Rectanglei area;
};
