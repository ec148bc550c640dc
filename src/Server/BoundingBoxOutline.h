#pragma once

#include "Foundation/Rectangle.h"
#include "Presentation/PaletteController.h"

struct SceneGeometryNode;

// The debug view of a physics box: a unit square in the client's top scene, tinted with a random
// half-transparent colour and stretched over the box's rectangle. Builds nothing while there is no
// top scene or shader. Main thread only.
class BoundingBoxOutline : public PaletteController
{
public:
    BoundingBoxOutline();
    ~BoundingBoxOutline() override;

    // Whether the outlines are shown: the bounding-box debug view under the master debug switch.
    static bool isShown();
    // Covers the rectangle (world y is drawn upwards).
    void place(const Rectanglef& rect);

private:
    SceneGeometryNode* node = nullptr;
};
