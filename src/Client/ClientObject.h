#pragma once

#include "Foundation/Vector2.h"
#include "Networking/ObjectType.h"
#include "Presentation/AnimationController.h"

#include <cstdint>
#include <memory>
#include <string>

class Level;
class Model;
class ParticleEmitter;
class StatePacket;

// The drawable mirror of one server object: built from the first state message of its runtime id,
// given every later one, updated once per frame (twice when it asks for a late update) and destroyed
// with its server object. The base plays its animations' sounds at its position, sends their
// vibrations to every player's pad and their shakes to the camera; everything else does nothing.
// Main thread only.
class ClientObject : public IAnimationCallback
{
public:
    // The message is not read here; the creator sets the runtime id and the type afterwards.
    explicit ClientObject(const StatePacket& message);
    ~ClientObject() override;
    ClientObject(const ClientObject&) = delete;
    ClientObject& operator=(const ClientObject&) = delete;

    void onAnimationSound(std::string name) override;
    void onAnimationVibration(float fadeIn, float full, float fadeOut, float smallMotor,
                              float largeMotor) override;
    void onAnimationCameraShake(std::string name, float strength, float duration,
                                float deteriorationRate) override;

    // The message is of the object's own type (the creator checks it).
    virtual void applyState(const StatePacket& message, float frameTime);
    virtual void update(float frameTime);
    // The world position the object's sounds come from; (0, 0) in the base.
    virtual Vector2 getPosition() const;
    virtual void onDestroy();
    virtual void onDance();
    // The emitter the object may hold is being destroyed.
    virtual void onEmitterDestroyed(ParticleEmitter* emitter);

    uint32_t getRuntimeId() const { return runtimeId; }
    void setRuntimeId(uint32_t id) { runtimeId = id; }
    ObjectType getObjectType() const { return objectType; }
    void setObjectType(ObjectType type) { objectType = type; }
    Model* getModel() const { return model.get(); }
    Level* getLevel() const { return level; }
    // Set by subclasses from their state messages; eyes do not look at an object while it is set.
    bool isFlagSet() const { return flag; }

protected:
    // The object's main model; null until a subclass makes one.
    std::unique_ptr<Model> model;
    uint32_t runtimeId = 0xFFFFFFFFu;
    ObjectType objectType = ObjectType(-1);
    // The in-game state's level when the object was made; may be null.
    Level* level = nullptr;
    bool flag = false;
};
