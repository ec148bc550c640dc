/*
 * Keeps a model's position, rotation, scale and world side, and writes them to its scene node as
 * one matrix. The setters store their value first and then rebuild: updateTransform makes the
 * whole matrix and ends in applyTranslation, which alone can move the node. Without a node the
 * values are still kept but nothing is written. The factories build the node through the client's
 * top scene and then attach the palette controller.
 */
#include "Client/Model.h"

#include "Client/Client.h"

#include "Foundation/Constants.h"
#include "Foundation/ContentPaths.h"
#include "Foundation/StringUtils.h"
#include "Presentation/ColorPaletteControllers.h"
#include "Presentation/LevelServices.h"
#include "Presentation/NodeDeconstructor.h"
#include "Presentation/Scene.h"

#include "scene/PNode.h"

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

namespace {

constexpr uint32_t kClampToEdge = 2;
constexpr size_t kExtensionLength = 4;

// The name Scene::addModel resolves to the same file as getModelFilePath.
std::string sceneModelName(const std::string& name)
{
    if (endsWith(name, ".dae")) {
        return name.substr(0, name.size() - kExtensionLength) + ".dae";
    }
    return eraseAll(name, ".ruvv");
}

} // namespace

// Only a model with a level takes its world side from the tiles it moves over; others keep theirs
// until setUpright is called.
Model::Model(Level* level, Ruviv::PNode* root) : root(root), followSplit(level != nullptr), level(level) {}

// The model owns both controllers. The node is handed to the NodeDeconstructor instead of being
// deleted here.
Model::~Model()
{
    delete animationController;
    NodeDeconstructor::getInstance().add(root);
    delete paletteController;
}

std::string Model::getModelFilePath(const std::string& name)
{
    if (endsWith(name, ".dae")) {
        return getModelPath(name.substr(0, name.size() - kExtensionLength), ".dae");
    }
    return getModelPath(eraseAll(name, ".ruvv"), ".ruvv");
}

// Returns a model even when there is no top scene; it then has no node. The caller owns the
// result.
Model* Model::createFromFile(Level* level, const std::string& name, int32_t paletteKind, Vector2i swatchA,
                             Vector2i swatchB, int32_t sceneIndex)
{
    Scene* scene = Client::getInstance().getTopScene();
    Ruviv::PNode* node = scene != nullptr ? scene->addModel(sceneModelName(name), sceneIndex) : nullptr;
    auto* model = new Model(level, node);
    model->createPaletteController(paletteKind, swatchA, swatchB);
    return model;
}

Model* Model::createAnimatedFromFile(IAnimationCallback* callback, Level* level, const std::string& name,
                                     int32_t paletteKind, Vector2i swatchA, Vector2i swatchB,
                                     const std::string& animationSetName, int32_t sceneIndex)
{
    Scene* scene = Client::getInstance().getTopScene();
    Ruviv::PNode* node = nullptr;
    // Without a top scene both the controller and the node stay null, which is why the callback is
    // set only after a check.
    AnimationController* controller =
        scene != nullptr ? scene->addAnimatedModel(sceneModelName(name), animationSetName, node, sceneIndex)
                         : nullptr;
    auto* model = new Model(level, node);
    model->animationController = controller;
    model->createPaletteController(paletteKind, swatchA, swatchB);
    if (controller != nullptr) {
        controller->setAnimationCallback(callback);
    }
    return model;
}

void Model::setPosition(const Vector3& p)
{
    if (p.equals(position)) {
        return;
    }
    // Stored before setUpright, whose rebuild already reads the new position. The applyTranslation
    // below is still needed for a move that does not change the side.
    position = p;
    if (followSplit) {
        setUpright(getLevelServices().getTileKindAt(*level, p.getX(), p.getY()));
    }
    applyTranslation();
}

void Model::setPosition(float x, float y)
{
    setPosition(Vector3(x, y, position.getZ()));
}

void Model::setDepth(float z)
{
    setPosition(Vector3(position.getX(), position.getY(), z));
}

void Model::setUniformScale(float s)
{
    setScale(Vector3(s, s, s));
}

void Model::setScale(float x, float y)
{
    setScale(Vector3(x, y, scale.getZ()));
}

void Model::setScale(const Vector3& s)
{
    if (s.equals(scale)) {
        return;
    }
    scale = s;
    updateTransform();
}

// The three single-axis setters skip an unchanged angle, while setRotation rebuilds the matrix
// every time.
void Model::setRotationX(float radians)
{
    if (radians != rotation.getX()) {
        setRotation(Vector3(radians, rotation.getY(), rotation.getZ()));
    }
}

void Model::setRotationY(float radians)
{
    if (radians != rotation.getY()) {
        setRotation(Vector3(rotation.getX(), radians, rotation.getZ()));
    }
}

void Model::setRotationZ(float radians)
{
    if (radians != rotation.getZ()) {
        setRotation(Vector3(rotation.getX(), rotation.getY(), radians));
    }
}

void Model::setRotation(const Vector3& radians)
{
    rotation = radians;
    updateTransform();
}

void Model::setBaseMatrix(const Matrix4& matrix)
{
    baseMatrix = matrix;
    updateTransform();
}

void Model::setUpright(int32_t value)
{
    if (value != upright) {
        upright = value;
        updateTransform();
    }
}

// Turns the box offset on for good. The node itself moves with the next position or transform
// change.
void Model::setBoxSize(const Vector2& size)
{
    boxSize = size;
    boxOffset = true;
}

// y grows downwards, so at y 100 with a box height of 40 the edge is 120 for an upright model and
// 80 for a mirrored one. Any other upright value gives 0.
float Model::getFloorEdgeY() const
{
    if (upright == 1) {
        return position.getY() + boxSize.y / 2.0f;
    }
    return upright == 0 ? position.getY() - boxSize.y / 2.0f : 0.0f;
}

void Model::updateTransform()
{
    if (root == nullptr) {
        return;
    }
    Matrix4 m = baseMatrix;
    if (upright == 0) {
        Matrix4 mirror = Matrix4::identity();
        mirror.setElem(1, 1, -1.0f);
        m = mirror * m;
    }
    // With column vectors the scale acts first, then the rotation, the base matrix and last the
    // mirror, which therefore flips the finished shape in y. Another order would skew a rotated
    // model with unequal scales or turn a mirrored one the wrong way.
    m = m * Matrix4::rotationZYX(rotation) * Matrix4::scale(scale);
    root->setLocalMatrix(m);
    // The matrix just set has lost the node's place, so the translation must follow. It also
    // replaces any translation held in baseMatrix.
    applyTranslation();
}

// Puts the node's origin on the floor edge once a box size is set, and negates y for the scene. At
// y 100 with box height 40 the node goes to -120 when upright and to -80 when mirrored. Only the
// translation changes; rotation and scale are read back and kept.
void Model::applyTranslation()
{
    if (root == nullptr) {
        return;
    }
    float y = position.getY();
    if (boxOffset && upright == 1) {
        y += boxSize.y / 2.0f;
    } else if (boxOffset && upright == 0) {
        y -= boxSize.y / 2.0f;
    }
    Matrix4 m = root->getLocalMatrix();
    m.setTranslation(Vector3(position.getX(), -y, position.getZ()));
    root->setLocalMatrix(m);
}

void Model::update(float frameTime)
{
    if (isDebugSwitchOn(DEBUGGING_SKIP_MODEL_UPDATE)) {
        return;
    }
    if (animationController != nullptr) {
        animationController->update(frameTime);
    }
}

Ruviv::PTexture* Model::getGradientTexture()
{
    Scene* scene = Client::getInstance().getTopScene();
    return scene != nullptr ? scene->loadTexture("gradient", kClampToEdge, -1, false) : nullptr;
}

// Kinds 1 and 3 use both swatches and the gradient texture, 2 and 4 only the first swatch; other
// kinds create nothing. An existing controller is not deleted, so this is for a freshly made
// model.
void Model::createPaletteController(int32_t kind, Vector2i a, Vector2i b)
{
    switch (kind) {
    case 1:
        paletteController =
            new ColorShadowPaletteController(*this, getGradientTexture(), a.x, a.y, b.x, b.y, false, 4);
        break;
    case 2:
        paletteController = new OneColorPaletteController(*this, a.x, a.y);
        break;
    case 3:
        paletteController =
            new TwoColorPaletteController(*this, getGradientTexture(), a.x, a.y, b.x, b.y, 4, false);
        break;
    case 4:
        paletteController = new ColorBrightnessPaletteController(*this, a.x, a.y);
        break;
    default:
        break;
    }
}

void Model::removePaletteController()
{
    Scene::replaceShadersInNode(root, nullptr, true);
    delete paletteController;
    // Cleared so that the destructor does not delete the controller a second time.
    paletteController = nullptr;
}
