#pragma once

#include "collada/dom/daeContent.h"

namespace Ruviv {

// An animation: its key sources, samplers and channels, and the animations nested in it (whose own
// children stay with them).
class domAnimation final : public daeElement
{
    RUVIV_DAE_IDENTITY(Animation)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Animation, animation)
    RUVIV_DAE_LIST(Source, source)
    RUVIV_DAE_LIST(Sampler, sampler)
    RUVIV_DAE_LIST(Channel, channel)

public:
    using daeElement::daeElement;
    ~domAnimation() override;

    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    daeElementList<domAnimation> animation;
    daeElementList<domSource> source;
    daeElementList<domSampler> sampler;
    daeElementList<domChannel> channel;
};

// A clip: the stretch of time from "start" to "end" of the animations it instances.
class domAnimationClip final : public daeElement
{
    RUVIV_DAE_IDENTITY(AnimationClip)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(AnimationInstance, instanceAnimation)

public:
    using daeElement::daeElement;
    ~domAnimationClip() override;
    // "name", "start" and "end", then the common attributes (which hold "name" again).
    void readAttributes(const char** attributes) override;

    daeStringAttribute clipName;
    daeFloatAttribute start;
    daeFloatAttribute end;
    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    daeElementList<domAnimationInstance> instanceAnimation;
};

// A channel: the sampler ("source") that drives the value its "target" path names. The path stays
// text for the conversion to interpret.
class domChannel final : public daeElement
{
    RUVIV_DAE_IDENTITY(Channel)

public:
    using daeElement::daeElement;
    ~domChannel() override;
    void readAttributes(const char** attributes) override;

    bool hasSource = false;
    daeElementLink source;
    daeStringAttribute target;
};

// An animation sampler: its key times, values and interpolations, as inputs.
class domSampler final : public daeElement
{
    RUVIV_DAE_IDENTITY(Sampler)
    RUVIV_DAE_LIST(Input, input)

public:
    using daeElement::daeElement;
    ~domSampler() override;

    daeElementList<domInput> input;
};

} // namespace Ruviv
