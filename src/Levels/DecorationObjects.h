#pragma once

#include "Levels/DecorationSettings.h"

#include "Foundation/Vector2.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One decoration of a chunk: its settings and the model it shows, with the horizontal place it drifts
// and parallaxes from.
class DecorationObject
{
public:
    // modelName is kept in lower case.
    DecorationObject(const DecorationSettings& settings, std::string modelName);
    virtual ~DecorationObject() = default;
    DecorationObject(const DecorationObject&) = delete;
    DecorationObject& operator=(const DecorationObject&) = delete;

    const DecorationSettings& getSettings() const { return settings; }
    const std::string& getModelName() const { return modelName; }
    float getParallaxSpeed() const { return parallaxSpeed; }
    // The x of the box's centre, chunk-relative, and of a cloud's current centre (the same at first).
    float getHomeX() const { return homeX; }
    float getCurrentX() const { return currentX; }
    bool isMirrored() const { return mirrored; }

private:
    DecorationSettings settings;
    std::string modelName;
    float parallaxSpeed;
    float homeX;
    float currentX;
    bool mirrored;
};

// The decorations of one chunk, owned, in the order they were added. Loading thread while the chunk is
// read, main thread afterwards.
class DecorationObjects
{
public:
    DecorationObjects() = default;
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
    // Puts the decorations into the scene at the chunk's level position; no decoration shows yet.
    void createAll(const class Vector2& /*chunkPosition*/) {}

private:
    std::vector<std::unique_ptr<DecorationObject>> objects;
};
