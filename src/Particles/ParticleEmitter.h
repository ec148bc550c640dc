#pragma once

#include "Particles/ParticleArrays.h"

#include "Foundation/Vector2.h"
#include "math/Vectormath.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PRenderNode;
class PSegmentSet;
} // namespace Ruviv

class ParticleBehavior;
class Scene;
class ParticlePaletteController;
class ParticleEmitter;

// An owner of an emitter that is not a client object (a trail): told once, from the emitter's
// destructor, that the emitter is going, so it drops its pointer.
class ParticleEmitterListener
{
public:
    virtual ~ParticleEmitterListener() = default;
    virtual void onEmitterDestroyed(ParticleEmitter* emitter) = 0;
};

// One particle effect on screen: count particles, each drawn as one textured, palette-coloured quad
// of the segment set "pointSegmentSet", in one render node of the top scene's particle layer. The
// behaviour moves the particles; each update the emitter recomputes its bounds, rewrites its quads
// and feeds the particle shader the two characters' screen positions and flicker, the camera zoom and
// the level's cave. Without a top scene nothing is drawn but the particles still move. Main thread.
class ParticleEmitter
{
public:
    ParticleEmitter(uint32_t count, const std::string& textureName, int32_t paletteColumn, int32_t paletteRow);
    // Tells the listeners, then frees the render objects, the behaviour, the controller and the arrays.
    virtual ~ParticleEmitter();
    ParticleEmitter(const ParticleEmitter&) = delete;
    ParticleEmitter& operator=(const ParticleEmitter&) = delete;

    // Takes the behaviour, attaches it and starts over. A behaviour held before (a reused emitter's
    // finished one) hands its particle storage to the new one and is deleted.
    void setBehaviour(ParticleBehavior* value);
    void update(float frameTime);
    bool isAlive() const;

    uint32_t getParticleCount() const { return arrays.count; }
    const ParticleArrays& getArrays() const { return arrays; }
    ParticleBehavior* getBehaviour() const { return behaviour; }
    Ruviv::PRenderNode* getNode() const { return node; }
    Ruviv::PSegmentSet* getSegmentSet() const { return segmentSet; }
    ParticlePaletteController* getPaletteController() const { return palette; }
    // What the emitter was made with.
    const std::string& getTextureName() const { return textureName; }
    int32_t getPaletteColumn() const { return paletteColumn; }
    int32_t getPaletteRow() const { return paletteRow; }

    // The node's translation (scene frame, y up); the world position is it with y negated.
    Vectormath::Aos::Vector3 getTranslation() const { return transform.getTranslation(); }
    Vector2 getPosition() const;
    void setPosition(const Vectormath::Aos::Vector3& p);
    float getBoundsMinX() const { return boundsMinimum.getX(); }
    float getBoundsMaxX() const { return boundsMaximum.getX(); }
    const Vectormath::Aos::Vector3& getBoundsMinimum() const { return boundsMinimum; }
    const Vectormath::Aos::Vector3& getBoundsMaximum() const { return boundsMaximum; }

    // The runtime id of a client object to tell when the emitter goes; duplicates are told twice.
    void addListener(int32_t runtimeId) { listenerIds.push_back(runtimeId); }
    // An owner to tell when the emitter goes, until it takes itself off again.
    void addListener(ParticleEmitterListener* listener) { listeners.push_back(listener); }
    void removeListener(ParticleEmitterListener* listener);

    // Keeping a finished emitter for another effect of the same look: the listeners are told, as the
    // destructor tells them, and forgotten, and the node is hidden. The behaviour stays until the
    // next setBehaviour, for its storage.
    void retire();
    // Whether a retired emitter can show an effect of count particles with this texture and palette
    // cell in the current top scene.
    bool fits(uint32_t count, const std::string& textureName, int32_t paletteColumn, int32_t paletteRow) const;
    // Readies a retired emitter as a new one would stand: empty quads, no glow, its node shown and
    // first in the particle layer, where a new emitter's node goes.
    void reuse();

    // Rewrites the quads from the particle arrays (nothing without render data) and marks the position
    // and colour streams for the renderer.
    void uploadQuads();

private:
    // The segment set and the node in the scene's particle layer.
    void createRenderData(Scene& top);
    void writeTextureCoordinates();
    void updateBounds(bool includeParticles);
    void setShaderParameters();
    // The two characters' glows far out of view, until the first update says where they are.
    void placeGlowsOutOfView();

    std::vector<int32_t> listenerIds;
    std::vector<ParticleEmitterListener*> listeners;
    std::string textureName;
    int32_t paletteColumn = 0;
    int32_t paletteRow = 0;
    // The scene the render data was made in (null without one).
    Scene* scene = nullptr;
    Ruviv::PRenderNode* node = nullptr;
    Ruviv::PSegmentSet* segmentSet = nullptr;
    ParticleBehavior* behaviour = nullptr;
    ParticlePaletteController* palette = nullptr;
    ParticleArrays arrays;
    bool started = false;
    int32_t caveEnabledIndex = -1;
    int32_t zoomIndex = -1;
    int32_t pimPositionIndex = -1;
    int32_t loxPositionIndex = -1;
    int32_t pimFluctuationIndex = -1;
    int32_t loxFluctuationIndex = -1;
    // The placement and box kept beside the node, so an emitter without a scene still has them.
    Vectormath::Aos::Matrix4 transform = Vectormath::Aos::Matrix4::identity();
    Vectormath::Aos::Vector3 boundsMinimum{0.0f, 0.0f, 0.0f};
    Vectormath::Aos::Vector3 boundsMaximum{0.0f, 0.0f, 0.0f};
};
