#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"

#include <cstdint>

namespace Ruviv {

// One kind of animation channel: what it drives (time, a rotation, a camera's field of view, a
// user attribute ...), with the number of float components of its values and a kind number the
// animation code interprets. Every registered type sits in one global list, newest first. Engine
// initialise enters the 22 built-in types; other code registers its own types after initialise.
// Any thread once initialise has run: the list is locked internally.
class PAnimationChannelType : public PNamedListEntry<PAnimationChannelType>
{
public:
    // Number of built-in types; they have the ids 0 to kBuiltInCount - 1 in the order of
    // getBuiltInTypes.
    static constexpr uint32_t kBuiltInCount = 22;

    // A type with the next free id (ids from kBuiltInCount up, in construction order). The name
    // must outlive the type. Nothing is registered.
    PAnimationChannelType(const char* name, uint32_t componentCount, uint32_t kind);
    // Takes the type off the list.
    ~PAnimationChannelType();

    // PE_RESULT_INSUFFICIENT_DATA without name; PE_RESULT_NAME_ALREADY_EXISTS when a type of that name is
    // listed; else lists it first. PE_RESULT_NO_ERROR.
    [[nodiscard]] PResult registerType();
    void unregisterType();

    uint32_t getComponentCount() const { return componentCount; }
    uint32_t getKind() const { return kind; }
    uint32_t getId() const { return id; }

    // The listed type of that name, null for null or an unknown name.
    static PAnimationChannelType* find(const char* name);
    // The built-in types in id order ("Time", "Rotation", ... "UserAttributeVector").
    static PAnimationChannelType* getBuiltInTypes();

    // Engine initialise: enters the built-in types (a type listed already stays where it is).
    static void registerBuiltInTypes();
    // Engine initialise: readies the list's lock. PE_RESULT_NO_ERROR.
    [[nodiscard]] static PResult initialiseList();
    // Engine terminate: empties the list, so the next initialise enters the built-in types anew.
    static void terminateList();

private:
    struct BuiltIn
    {
    };
    PAnimationChannelType(BuiltIn, const char* name, uint32_t componentCount, uint32_t kind, uint32_t id);
    friend struct PBuiltInChannelTypes;

    uint32_t componentCount;
    uint32_t kind;
    uint32_t id;
};

// The start of an animation channel entry as the animation code sorts them: the channel's type
// and a number (the channel's target index, for instance).
struct PAnimationChannelKey
{
    const PAnimationChannelType* channelType = nullptr;
    uint32_t value = 0;
};

// Three-way comparison for a descending sort of channel entries. The key of an entry is its type's
// id shifted left by 24 bits (0 without type), OR-ed with its value, in 32 bits: -1 when a's key is
// the larger, 1 when b's is, 0 when they are equal.
int compareChannelEntries(const PAnimationChannelKey& a, const PAnimationChannelKey& b);

} // namespace Ruviv
