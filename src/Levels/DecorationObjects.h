#pragma once

#include "Levels/DecorationSettings.h"

#include "Foundation/Vector2.h"

#include "math/Vectormath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ruviv {
class PShaderInstance;
} // namespace Ruviv

class Camera;
class DecorationModel;
class Level;

// The draw-order layer of a decoration bubble's mask value v: one of DRAW_ORDER_DECORATION_BUBBLE_START
// to DRAW_ORDER_DECORATION_BUBBLE_END, v taken modulo their count.
int32_t decorationBubbleDrawOrder(int32_t value);
// The database handle of the top scene's layer decorationBubbleDrawOrder(value); 0 without a top scene.
uint32_t decorationMaskLayer(int32_t value);
// The palette texture a decoration's controller shows: none ("") for an empty palette field, else
// DECORATION_LIMBO_PALETTE in a level started in limbo (start kind 4), else the field.
std::string getDecorationPalette(const std::string& paletteField, int32_t startKind);
// Whether the level the chunk at the column belongs to is the cave level: it is listed and its short
// code is CAVE_LEVEL. False without a level.
bool isCaveLevelAt(const Level* level, int32_t column);

// What the decorations of one frame read of the client world, gathered once: the camera, its zoom and
// the parallax factor of that zoom, the level's cave effect, and the two player characters' screen
// positions and phase sines, asked for only once a decoration needs them. Main thread only.
class DecorationFrame
{
public:
    // The character of the client slot (0 Pim, 1 Lox) as the shaders take it.
    struct Player
    {
        bool present = false;
        Vectormath::Aos::Vector4 screenPosition{0.0f, 0.0f, 0.0f, 0.0f};
        float phaseSine = 0.0f;
    };

    // The client world's camera now, and the level's cave effect (none without a level).
    explicit DecorationFrame(const Level* level);

    const Camera* getCamera() const { return camera; }
    float getZoom() const { return zoom; }
    // (1 - E) + E / (zoom / CAMERA_ZOOM), E = DECORATION_PARALLAX_ZOOM_EFFECT.
    float getParallaxFactor() const { return parallaxFactor; }
    bool isCaveEnabled() const { return caveEnabled; }
    // The span of width w centred on x overlaps the camera's view (Camera::isSpanVisible); false without
    // a camera.
    bool isSpanVisible(float x, float w) const
    {
        return camera != nullptr && viewLeft < x + w * 0.5f && viewRight > x - w * 0.5f;
    }
    const Player& getPlayer(int32_t slot);

private:
    const Camera* camera;
    float viewLeft = 0.0f;
    float viewRight = 0.0f;
    float zoom = 0.0f;
    float parallaxFactor = 1.0f;
    bool caveEnabled;
    bool playersRead = false;
    Player players[2];
};

// One decoration of a chunk: its settings and the model it shows in the client world's top scene, kept
// in step with the camera (parallax by depth, drifting clouds) and fed the shader values of the cave,
// the zoom and the two player characters. Constructed on the chunk's loading thread; everything else
// runs on the main thread.
class DecorationObject
{
public:
    // The indices of the decoration shader's parameters, in lookup order.
    enum ShaderParameter {
        kCaveEnabled,
        kZoom,
        kPimPosition,
        kLoxPosition,
        kPimFluctuation,
        kLoxFluctuation,
        kShaderParameterCount
    };

    // modelName is kept in lower case. The level (not owned, may be null) is the one the chunk joins.
    DecorationObject(const DecorationSettings& settings, std::string modelName, Level* level = nullptr);
    // Deletes the model.
    virtual ~DecorationObject();
    DecorationObject(const DecorationObject&) = delete;
    DecorationObject& operator=(const DecorationObject&) = delete;

    // Stores the chunk's level position (cells) without creating anything.
    void setChunkOffset(const Vector2& offset) { chunkOffset = offset; }
    // create at the stored chunk offset.
    void createDeferred() { create(chunkOffset); }
    // Makes the model at the chunk offset: its layer, scale, side, place, palette controller and
    // mirroring, and the cloud's drift. A model that cannot be made is logged once per model name; the
    // decoration then stays without one and its updates do nothing.
    void create(const Vector2& offset);
    bool isCreated() const { return created; }
    // One frame (dt seconds) with the camera node's translation (scene units, y up): the cloud's drift,
    // the parallax, the shader values while the decoration is near the view, or a mask's layer.
    void update(float dt, const Vectormath::Aos::Vector3& cameraPosition);
    // The same with what the frame's decorations share.
    void update(float dt, const Vectormath::Aos::Vector3& cameraPosition, DecorationFrame& frame);
    void updateCloud(float dt);
    void updateParallax(const Vectormath::Aos::Vector3& cameraPosition, const DecorationFrame& frame);
    void updateShader(DecorationFrame& frame);
    // The player character of the client slot (0 Pim, 1 Lox): its screen position and fluctuation;
    // nothing when the slot has none.
    void setPlayerParameters(int32_t player, const DecorationFrame::Player& character);

    const DecorationSettings& getSettings() const { return settings; }
    const std::string& getModelName() const { return modelName; }
    float getParallaxSpeed() const { return parallaxSpeed; }
    // The x of the box's centre, chunk-relative, and of a cloud's current centre (the same at first).
    float getHomeX() const { return homeX; }
    float getCurrentX() const { return currentX; }
    bool isMirrored() const { return mirrored; }
    const Vector2& getChunkOffset() const { return chunkOffset; }
    // Null until created, and when the model could not be made.
    DecorationModel* getModel() const { return model.get(); }
    float getCloudVelocity() const { return cloudVelocity; }

private:
    // The fields every frame reads come first, so the decorations of a chunk touch few cache lines.
    bool created = false;
    int32_t masker;
    float parallaxSpeed;
    float homeX;
    float currentX;
    float cloudVelocity = 0.0f;
    float cloudMaxSpeed = 0.0f;
    float cloudLeftBound = 0.0f;
    float cloudRightBound = 0.0f;
    float cloudAcceleration = 0.0f;
    Vector2 chunkOffset;
    // Where the model was last placed, so a frame that moves nothing does not touch it.
    Vectormath::Aos::Vector3 placed{0.0f, 0.0f, 0.0f};
    std::unique_ptr<DecorationModel> model;
    // The instance of the model's palette controller, which stays the model's once made; null when the
    // controller has none.
    Ruviv::PShaderInstance* shaderInstance = nullptr;
    // -1 in the first: not looked up yet; -1 elsewhere: the shader lacks the parameter.
    std::array<int32_t, kShaderParameterCount> shaderParameters{-1, -1, -1, -1, -1, -1};
    bool mirrored;
    Level* level;
    std::string modelName;
    DecorationSettings settings;
};

// The decorations of one chunk, owned, in the order they were added. Loading thread while the chunk is
// read, main thread afterwards.
class DecorationObjects
{
public:
    // The level (not owned, may be null) is the one the chunk joins.
    explicit DecorationObjects(Level* level = nullptr) : level(level) {}
    virtual ~DecorationObjects() = default;
    DecorationObjects(const DecorationObjects&) = delete;
    DecorationObjects& operator=(const DecorationObjects&) = delete;

    // A decoration showing the model of its decoration set and tile index; none when the set has no
    // such model (logged by the set table).
    void add(const DecorationSettings& settings);
    // A decoration showing the named model.
    void addNamed(const DecorationSettings& settings, const std::string& modelName);

    size_t getCount() const { return objects.size(); }
    const DecorationObject& at(size_t index) const { return *objects.at(index); }
    // The chunk joined the level at that offset (cells): every decoration is created now, or, with
    // delayed spawning while the level holds at least three loaded slots, only told the offset.
    void createAll(const Vector2& chunkOffset);
    // One frame: under delayed spawning the first decoration not created yet is created, then every
    // decoration updates (dt seconds, the camera node's translation).
    void update(float dt, const Vectormath::Aos::Vector3& cameraPosition);

private:
    std::vector<std::unique_ptr<DecorationObject>> objects;
    Level* level;
};
