#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"
#include "core/PClassDescriptor.h"

#include <cstdint>

namespace Ruviv {

class PParser;

// True when every bit of b is set in a (so the empty mask is contained in every mask).
constexpr bool layerMaskContains(uint64_t a, uint64_t b)
{
    return (a & b) == b;
}

// Sets the bits in mask: PE_RESULT_INVALID_ARGUMENT when mask holds all of them already (nothing changes),
// else PE_RESULT_NO_ERROR.
PResult layerMaskAdd(uint64_t& mask, uint64_t bits);

// A render layer: a named bit that materials and render instances carry so that rendering can draw
// or skip groups of instances by a 64-bit mask. Layers sit in one registry, newest first, and take
// bits 0, 1, 2 ... in the order they are given one; there are 64 bits in all. Layers created by name
// lookup (usually while a file loads) belong to the engine and are deleted at engine terminate.
// The registry and the bit counter are internally locked: any thread may look up and create layers.
class PLayer : public PSimpleListElement<PLayer>
{
public:
    // An unnamed, unregistered layer without a bit.
    PLayer() = default;
    // Leaves the registry and frees the name; no other thread may be walking the registry then.
    ~PLayer();
    PLayer(const PLayer&) = delete;
    PLayer& operator=(const PLayer&) = delete;

    // The registered layer of that name; when there is none and create is set, a new engine-owned
    // layer with the next free bit. Null for a null name, for an unknown name without create, and when
    // the new layer cannot be made (no bit left, no memory; a bit taken stays used).
    static PLayer* getLayer(const char* name, bool create);
    // The registered layer of exactly that name; null for a null or unknown name.
    static PLayer* findLayer(const char* name);
    // The registered layers, newest first; getNext walks on. Layers created later by other threads
    // are pushed at the front and do not disturb a walk.
    static PLayer* getFirstLayer();
    // Deletes the engine-owned layers (engine terminate); other layers stay registered.
    static void deleteEngineCreatedLayers();

    // Gives the layer the next free bit: PE_RESULT_SET_ONCE when it has one already,
    // PE_RESULT_RESOURCE_UNAVAILABLE when all 64 bits are taken.
    PResult allocateMask();
    // Names the layer with a copy of name and enters it into the registry (a registered layer is
    // renamed in place): PE_RESULT_NULL_POINTER_ARGUMENT for a null name, PE_RESULT_INVALID_ARGUMENT when a
    // registered layer has that name, PE_RESULT_OUT_OF_MEMORY when the copy cannot be allocated.
    PResult setName(const char* name);
    // Enters the named layer into the registry: PE_RESULT_INSUFFICIENT_DATA when it has no name,
    // PE_RESULT_NAME_ALREADY_EXISTS when a registered layer has its name (the layer itself included).
    PResult registerLayer();

    const char* getName() const { return name; }
    uint64_t getMask() const { return mask; }
    bool isEngineCreated() const { return engineCreated; }

private:
    char* name = nullptr;
    uint64_t mask = 0;
    bool engineCreated = false;
};

// A set of render layers as a 64-bit mask; shader groups and render instances carry one. A new set
// is empty. Not locked: the owner's thread uses it.
class PLayerUser
{
public:
    // True when the set holds the layer's bit (false for a null layer).
    bool hasLayer(const PLayer* layer) const;
    // Adds the layer's bit: PE_RESULT_NULL_POINTER_ARGUMENT for a null layer, PE_RESULT_INVALID_ARGUMENT when
    // the set holds it already.
    PResult addLayer(const PLayer* layer);
    // Adds the layer of that name, creating it when it does not exist yet (what loading a LAYER
    // element does with its "name"): PE_RESULT_CORRUPT_DATA when there is no such layer and none can be made,
    // else as addLayer.
    PResult addLayerByName(const char* name);

    uint64_t getLayerMask() const { return layers; }

    // The owner's file element: one "LAYER" with the layer's "name" per layer of the set.
    static PClassDescriptor layerClass;
    // Reads the LAYER elements from the parser's current element on (layers are created by name):
    // PE_RESULT_CORRUPT_DATA for a LAYER without "name" or a layer that cannot be made,
    // PE_RESULT_INVALID_ARGUMENT for a layer named twice.
    [[nodiscard]] PResult load(PParser& parser);
    // Writes a LAYER element per layer of the set, newest layer first.
    [[nodiscard]] PResult save(PParser& parser) const;

private:
    uint64_t layers = 0;
};

} // namespace Ruviv
