#pragma once

#include <memory>

class BackgroundPaletteController;
struct SceneGeometryNode;

// The gradient behind a level: for each side of the split a top and a bottom half of the view, four
// quads in the layer DRAW_ORDER_BACKGROUND of the client world's top scene that follow the camera.
// Which side's quads show at a pixel is the stencil's choice: the up side's where the region geometry
// wrote 255, the down side's where it left 0. Made and owned by the level. Main thread only.
class Background
{
public:
    // The four quads and their controllers; none without a top scene.
    Background();
    // Destroys the nodes out of their scene and deletes the controllers.
    virtual ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // One quad of the view at CAMERA_ZOOM: the top half or the bottom half, its top-left corner at the
    // origin. Null without a top scene.
    static SceneGeometryNode* createLayer(bool top);
    // Scales the quads by the camera's zoom over CAMERA_ZOOM and moves their top-left corner to the
    // view's, at depth -50. Nothing without a camera.
    void update();

    SceneGeometryNode* getDownTopNode() const { return downTopNode; }
    SceneGeometryNode* getDownBottomNode() const { return downBottomNode; }
    SceneGeometryNode* getUpTopNode() const { return upTopNode; }
    SceneGeometryNode* getUpBottomNode() const { return upBottomNode; }

private:
    SceneGeometryNode* downTopNode = nullptr;
    SceneGeometryNode* downBottomNode = nullptr;
    SceneGeometryNode* upTopNode = nullptr;
    SceneGeometryNode* upBottomNode = nullptr;
    std::unique_ptr<BackgroundPaletteController> upTopController;
    std::unique_ptr<BackgroundPaletteController> downTopController;
    std::unique_ptr<BackgroundPaletteController> upBottomController;
    std::unique_ptr<BackgroundPaletteController> downBottomController;
};
