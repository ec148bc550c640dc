#pragma once

#include "base/PError.h"
#include "core/PObject.h"

#include <cstdint>

namespace Ruviv {

class PAnimationChannelType;
class PLinkHandler;
class PParser;

// An array of animation keys of one key type ("ANIMATIONCHANNELDATABLOCK"): times, rotations,
// translations, colours, weights ... as 32-bit floats, key after key. The storage always ends with
// room for at least four more floats, so a reader may load four floats at any key, the last one
// included. A block with keys has a key type. Used under its database's lock; sampling reads it from
// worker threads while nothing edits it.
class PAnimationChannelDataBlock : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    // The child element that carries the keys.
    static PClassDescriptor keysClass;

    PAnimationChannelDataBlock(PDatabase* database, const char* name);
    ~PAnimationChannelDataBlock() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Resizes to `count` keys; a non-null `keyType` first becomes the block's key type. The first
    // min(old, new) keys are kept (as many components as both types have), added keys are zero.
    // 7 when the block has no key type at all; 13 when the storage cannot be allocated (nothing
    // changes, not even the key type).
    [[nodiscard]] PResult setKeyCount(const PAnimationChannelType* keyType, uint32_t count);
    uint32_t getKeyCount() const { return keyCount; }
    // Null while the block holds no keys.
    float* getKeys() { return keys; }
    const float* getKeys() const { return keys; }
    const PAnimationChannelType* getKeyType() const { return keyType; }
    // Floats per key (0 for an untyped block).
    uint32_t getComponentCount() const;

    // Same key type, same key count and every stored float equal as a float (a NaN never is).
    bool isEqual(const PAnimationChannelDataBlock& other) const;

    // 6 without "keyCount", for a key type name that is not registered, or without the "KEYS" child
    // of a typed block; 13 without memory; the read's result (17 for keys that end early).
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The clone gets the key type and its own copy of the keys.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    [[nodiscard]] PResult readKeys(PParser& parser);
    void install(const PAnimationChannelType* type, float* storage, uint32_t count);

    float* keys = nullptr;
    const PAnimationChannelType* keyType = nullptr;
    uint32_t keyCount = 0;
};

} // namespace Ruviv
