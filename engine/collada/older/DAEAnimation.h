#pragma once

#include "collada/loader/PColladaDocumentObjects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ruviv::PCollada {

class DAEInput;
class DAENodeTransform;
class DAESource;

// A "sampler": its inputs (owned), whose "INPUT" source gives key times and "OUTPUT" source the
// values, read linearly between the keys whatever interpolation the document names.
class DAESampler final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    DAESampler();
    ~DAESampler() override;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // An input's failure.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    // The first input of the semantic, letter case kept; null when none is.
    const DAEInput* findInput(const char* semantic) const;
    // Component c of the values at the time: the first value before the first key, the last after
    // the last key, else the linear blend of the two keys around the time; the later value between
    // equal times and the last value when the times do not ascend. 0 without an "INPUT" or
    // "OUTPUT" source, a float array behind them or keys.
    float evaluate(float time, uint32_t component) const;

    std::vector<std::unique_ptr<DAEInput>> inputs;

private:
    // 1 when the key times ascend, 0 when not, -1 until the first evaluation.
    mutable int32_t ascending = -1;
};

// A "channel": the sampler that drives it and its "target", a node or parameter group identifier,
// "/", a sid, and either a member (".X", ".ANGLE"), up to two indices ("(1)(2)") or nothing (the
// whole value).
class DAEChannel final : public DAEBase
{
public:
    enum Kind : uint32_t { kUnparsed = 0, kOneComponent = 1, kTwoIndices = 2, kWhole = 3 };

    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without "source" or "target", for a target without "/" or a "(" without ")".
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    // The value component the channel drives: index 0 for one component, index 0 × row length +
    // index 1 for two indices, -1 otherwise.
    int64_t getElementIndex(uint32_t rowLength) const;

    const char* source = nullptr;
    const char* target = nullptr;
    std::string targetNode;
    std::string targetSid;
    int32_t index0 = -1;
    int32_t index1 = -1;
    Kind kind = kUnparsed;
    DAESampler* sampler = nullptr;
};

// An "animation": its sources and samplers (entered in the loader's table) and its channels (owned),
// each channel's sampler resolved.
class DAEAnimation final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    DAEAnimation();
    ~DAEAnimation() override;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 for a sampler input that names no source or a channel whose source names no sampler; a
    // child's failure otherwise.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    std::vector<DAESource*> sources;
    std::vector<DAESampler*> samplers;
    std::vector<std::unique_ptr<DAEChannel>> channels;
};

// The animated values of one target: per value component the sampler and its component that drive
// it, or none.
class DAEAnimationOverrideBinding final : public DAEBase
{
public:
    static constexpr uint32_t kMaxComponents = 16;

    // The sampler's value of the component at the time, or the default where nothing drives it.
    float evaluate(uint32_t component, float defaultValue, float time) const;
    // A channel of one component or two indices drives that component (6 when it lies outside 0
    // to 15); a whole-value channel drives the first valueCount components with the same
    // components of its sampler.
    PResult bindChannel(const DAEChannel& channel, uint32_t valueCount, uint32_t rowLength);

    const DAENodeTransform* transform = nullptr;
    const DAESampler* samplers[kMaxComponents] = {};
    uint32_t components[kMaxComponents] = {};
};

// The key times of the sampler's "INPUT" source: the first values of its first accessor's float
// array, as many as both the accessor and the array have; none without them.
std::vector<float> samplerKeyTimes(const DAESampler* sampler);

} // namespace Ruviv::PCollada
