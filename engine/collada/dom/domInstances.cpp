/*
 * Defines the destructors of the instance, binding, light, material, image and extra classes, and
 * reads the attributes of those that have their own. Instance elements share one reader for "url",
 * which a derived reader must call to get its link. Each reader ends in its base class, so the
 * call reaches daeElement.
 */
#include "collada/dom/domInstances.h"

namespace Ruviv {

// The light scalars come from the same list that declares their classes in the header, so a name
// added there gets both its class and its destructor.
#define RUVIV_DAE_DESTRUCTOR(Name) dom##Name::~dom##Name() = default;
RUVIV_DAE_DESTRUCTOR(VisualSceneInstance)
RUVIV_DAE_DESTRUCTOR(PhysicsSceneInstance)
RUVIV_DAE_DESTRUCTOR(LightInstance)
RUVIV_DAE_DESTRUCTOR(CameraInstance)
RUVIV_DAE_DESTRUCTOR(NodeInstance)
RUVIV_DAE_DESTRUCTOR(AnimationInstance)
RUVIV_DAE_DESTRUCTOR(ControllerInstance)
RUVIV_DAE_DESTRUCTOR(MaterialInstance)
RUVIV_DAE_DESTRUCTOR(EffectInstance)
RUVIV_DAE_DESTRUCTOR(BindMaterial)
RUVIV_DAE_DESTRUCTOR(BindVertexInput)
RUVIV_DAE_DESTRUCTOR(Skeleton)
RUVIV_DAE_DESTRUCTOR(Light)
RUVIV_DAE_DESTRUCTOR(Directional)
RUVIV_DAE_DESTRUCTOR(Point)
RUVIV_DAE_DESTRUCTOR(Spot)
RUVIV_DAE_LIGHT_SCALARS(RUVIV_DAE_DESTRUCTOR)
RUVIV_DAE_DESTRUCTOR(Material)
RUVIV_DAE_DESTRUCTOR(Image)
RUVIV_DAE_DESTRUCTOR(Extra)
RUVIV_DAE_DESTRUCTOR(TechniqueHint)
#undef RUVIV_DAE_DESTRUCTOR

void daeElementInstance::readAttributes(const char** attributes)
{
    readLinkAttribute(this, hasUrl, url, "url", attributes);
    daeElement::readAttributes(attributes);
}

void domMaterialInstance::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "symbol", "", symbol);
    // This link is separate from the inherited "url" and has its own flag, so either can be
    // present without the other.
    readLinkAttribute(this, hasTarget, target, "target", attributes);
    daeElementInstance::readAttributes(attributes);
}

void domBindVertexInput::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "semantic", "", semantic);
    readStringAttribute(attributes, "input_semantic", "", inputSemantic);
    // A missing "input_set" reads as set 0, unlike domInput, where a missing "set" reads as -1.
    readIntAttribute(attributes, "input_set", 0, inputSet);
    daeElement::readAttributes(attributes);
}

void domImage::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "format", "", format);
    readIntAttribute(attributes, "height", 0, height);
    readIntAttribute(attributes, "width", 0, width);
    readIntAttribute(attributes, "depth", 0, depth);
    daeElement::readAttributes(attributes);
}

void domTechniqueHint::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "platform", "", platform);
    readStringAttribute(attributes, "ref", "", ref);
    readStringAttribute(attributes, "profile", "", profile);
    daeElement::readAttributes(attributes);
}

} // namespace Ruviv
