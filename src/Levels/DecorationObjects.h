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
    void updateCloud(float dt);
    void updateParallax(const Vectormath::Aos::Vector3& cameraPosition);
    void updateShader();
    // The player character of the client slot (0 Pim, 1 Lox): its screen position and fluctuation;
    // nothing when the slot has none.
    void setPlayerParameters(int32_t player);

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
    DecorationSettings settings;
    std::string modelName;
    float parallaxSpeed;
    float homeX;
    float currentX;
    std::unique_ptr<DecorationModel> model;
    Vector2 chunkOffset;
    bool mirrored;
    float cloudVelocity = 0.0f;
    float cloudMaxSpeed = 0.0f;
    float cloudLeftBound = 0.0f;
    float cloudRightBound = 0.0f;
    float cloudAcceleration = 0.0f;
    bool created = false;
    // -1 in the first: not looked up yet; -1 elsewhere: the shader lacks the parameter.
    std::array<int32_t, kShaderParameterCount> shaderParameters{-1, -1, -1, -1, -1, -1};
    Level* level;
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
