/*
 * Reads the clip's and the channel's own attributes, then passes the same array to the base for
 * the common ones, and defines the destructors of the animation elements.
 */
#include "collada/dom/domAnimations.h"

namespace Ruviv {

domAnimation::~domAnimation() = default;
domAnimationClip::~domAnimationClip() = default;
domChannel::~domChannel() = default;
domSampler::~domSampler() = default;

void domAnimationClip::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "name", "", clipName);
    readFloatAttribute(attributes, "start", 0.0f, start);
    // A clip with neither attribute gets 0 for both ends.
    readFloatAttribute(attributes, "end", 0.0f, end);
    daeElement::readAttributes(attributes);
}

void domChannel::readAttributes(const char** attributes)
{
    readLinkAttribute(this, hasSource, source, "source", attributes);
    readStringAttribute(attributes, "target", "", target);
    daeElement::readAttributes(attributes);
}

} // namespace Ruviv
