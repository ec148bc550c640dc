#pragma once

#include <cstdint>

namespace Ruviv {

class PNode;

// The value handed down a scene walk: a level value the engine only copies, and the lights in effect
// (root nodes give their subtree the enabled lights of their light list). Contexts live in the
// global scratch heap (getGlobalScratchHeap): they are never freed one by one and vanish when that
// heap is reset before the next render traversal. Main thread only, like the scratch heap.
class PTraversalContext
{
public:
    PTraversalContext() = default;
    virtual ~PTraversalContext() = default;
    PTraversalContext(const PTraversalContext&) = delete;
    PTraversalContext& operator=(const PTraversalContext&) = delete;

    // A new context in the global scratch heap; null when the heap is exhausted.
    static PTraversalContext* create();

    // Copies the level value, the light count and the light array pointer into target, or into a
    // new context from the global scratch heap when target is null; returns the target (null when
    // no new context could be made). A copy shares the source's light array.
    virtual PTraversalContext* copyTo(PTraversalContext* target) const;

    float getLevel() const { return level; }
    void setLevel(float value) { level = value; }
    uint32_t getLightCount() const { return lightCount; }
    // The lights in effect (light nodes); lightCount entries, null when there are none.
    PNode* const* getLights() const { return lights; }
    // The array is not copied: it must live as long as the context (scratch heap memory).
    void setLights(PNode* const* array, uint32_t count)
    {
        lights = array;
        lightCount = count;
    }

private:
    float level = -1.0f;
    uint32_t lightCount = 0;
    PNode* const* lights = nullptr;
};

} // namespace Ruviv
