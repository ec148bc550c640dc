#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One decoration of a chunk: the model it shows.
struct DecorationObject
{
    std::string modelName;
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

    size_t getCount() const { return objects.size(); }
    // Puts the decorations into the scene at the chunk's level position; no decoration shows yet.
    void createAll(const class Vector2& /*chunkPosition*/) {}

private:
    std::vector<std::unique_ptr<DecorationObject>> objects;
};
