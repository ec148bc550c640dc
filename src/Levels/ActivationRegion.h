#pragma once

#include "Server/ServerObjectHandle.h"

#include "Foundation/Rectangle.h"

#include <cstdint>
#include <string>
#include <vector>

// A named rectangle of a chunk (level cells once the chunk is placed) that holds back the objects
// inside it until a trigger region of its name releases them: the region itself is the token that
// disables them. It holds them by handle only, so an object that dies while held is skipped. Owned by
// its chunk; deleting it leaves its objects as they are. Main thread once its chunk is placed.
class ActivationRegion
{
public:
    ActivationRegion(std::string name, const Rectanglei& area);
    virtual ~ActivationRegion() = default;

    void move(int32_t columns, int32_t rows);
    // Disables every server object with a box whose centre lies inside the area (right and bottom
    // edges outside), player characters included, and holds it; held objects that are gone are
    // forgotten first.
    void activate();
    // Enables the held objects still alive and forgets them all.
    void release();
    bool isHeld(const ServerObjectHandle& handle) const;
    const std::vector<ServerObjectHandle>& getHeldObjects() const { return heldObjects; }
    const std::string& getName() const { return name; }
    const Rectanglei& getArea() const { return area; }

private:
    std::string name;
    Rectanglei area;
    std::vector<ServerObjectHandle> heldObjects;
};
