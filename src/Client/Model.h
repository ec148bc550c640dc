#pragma once

#include "Foundation/Vector2.h"
#include "Presentation/AnimationController.h"
#include "Presentation/PaletteTarget.h"

#include "math/Vectormath.h"

#include <cstdint>
#include <string>

namespace Ruviv {
class PNode;
class PTexture;
} // namespace Ruviv

class AnimationController;
class Level;
class PaletteController;

// One loaded model of a client object, menu figure or decoration in the top scene, with its animation
// and palette controllers, and its placement in the world (y down) written into its node (y up). Given
// a level, it mirrors itself upside down whenever its position lands below the split (tile kind 0).
// Setters do nothing when the value is unchanged, so owners call them every frame. Main thread only.
class Model : public IAnimationCallback, public PaletteTarget
{
public:
    // A model over a node the caller made (may be null); with a level it follows the split.
    Model(Level* level, Ruviv::PNode* root);
    // Deletes the controllers and hands the node to the node deconstructor.
    ~Model() override;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // The model file, loaded into the top scene's database sceneIndex (-1 its current one), with a
    // palette controller of kind 0 (none) to 4 on the swatch cells. The caller owns the model.
    static Model* createFromFile(Level* level, const std::string& name, int32_t paletteKind, Vector2i swatchA,
                                 Vector2i swatchB, int32_t sceneIndex);
    // The same with the named animation description, whose events go to callback.
    static Model* createAnimatedFromFile(IAnimationCallback* callback, Level* level, const std::string& name,
                                         int32_t paletteKind, Vector2i swatchA, Vector2i swatchB,
                                         const std::string& animationSetName, int32_t sceneIndex);
    // The file a model name loads: a name ending in ".dae" (any case) loads that Collada file, any
    // other name with every ".ruvv" removed and ".ruvv" appended.
    static std::string getModelFilePath(const std::string& name);

    void onAnimationSound(std::string) override {}
    void onAnimationVibration(float, float, float, float, float) override {}
    void onAnimationCameraShake(std::string, float, float, float) override {}

    void setPosition(const Vectormath::Aos::Vector3& p);
    // Keeps the depth.
    void setPosition(float x, float y);
    // Keeps x and y.
    void setDepth(float z);
    void setUniformScale(float s);
    // Keeps the z factor.
    void setScale(float x, float y);
    void setScale(const Vectormath::Aos::Vector3& s);
    void setRotationX(float radians);
    void setRotationY(float radians);
    void setRotationZ(float radians);
    // Always rebuilds.
    void setRotation(const Vectormath::Aos::Vector3& radians);
    // Applied between the rotation and the mirroring; its translation is overwritten. Always rebuilds.
    void setBaseMatrix(const Vectormath::Aos::Matrix4& matrix);
    // 1 upright, 0 mirrored; other values draw upright without box offset.
    void setUpright(int32_t value);
    // From now on only setUpright changes the upright value.
    void clearFollowSplit() { followSplit = false; }
    // The origin sits on the box's floor edge from the next placement on.
    void setBoxSize(const Vector2& size);

    Ruviv::PNode* getRootNode() const override { return root; }
    // x, y and depth.
    Vectormath::Aos::Vector3 getPosition() const override { return position; }
    Vector2 getPositionXY() const { return Vector2(position.getX(), position.getY()); }
    Vectormath::Aos::Vector3 getScale() const { return scale; }
    Vectormath::Aos::Vector3 getRotation() const { return rotation; }
    int32_t isUpright() const { return upright; }
    // +1 upright, -1 otherwise.
    float getUpSign() const { return upright == 1 ? 1.0f : -1.0f; }
    // The y of the box's floor edge on the model's side of the split; 0 for another upright value.
    float getFloorEdgeY() const;
    AnimationController* getAnimationController() const { return animationController; }
    PaletteController* getPaletteController() const { return paletteController; }

    // The model owns the controller from now on; one set earlier is not deleted.
    void setPaletteController(PaletteController* controller) { paletteController = controller; }
    // Takes the shaders off the node and deletes the controller.
    void removePaletteController();
    // A controller of kind 0 (none) to 4 on the swatch cells; other kinds make none.
    void createPaletteController(int32_t kind, Vector2i a, Vector2i b);
    // The top scene's "gradient" texture, null without a scene.
    static Ruviv::PTexture* getGradientTexture();

    // Runs the animation.
    void update(float frameTime);

private:
    void updateTransform();
    void applyTranslation();

    Ruviv::PNode* root;
    bool boxOffset = false;
    Vector2 boxSize;
    Vectormath::Aos::Vector3 scale{1.0f, 1.0f, 1.0f};
    Vectormath::Aos::Vector3 position{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 rotation{0.0f, 0.0f, 0.0f};
    bool followSplit;
    int32_t upright = 1;
    Vectormath::Aos::Matrix4 baseMatrix = Vectormath::Aos::Matrix4::identity();
    AnimationController* animationController = nullptr;
    PaletteController* paletteController = nullptr;
    Level* level;
};
