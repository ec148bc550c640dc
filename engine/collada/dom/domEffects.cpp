/*
 * Defines the destructors of the camera and effect elements through one macro, and the attribute
 * readers of techniques, texture states, references and textures. Each reader takes its own
 * attributes first and then calls its direct base with the same array, so the common attributes
 * are read as well.
 */
#include "collada/dom/domEffects.h"

namespace Ruviv {

// The header only declares these destructors, so a class added there needs a line here or the
// program fails to link. The scalar classes are the exception: they come from the header's
// RUVIV_DAE_SCALARS list.
#define RUVIV_DAE_DESTRUCTOR(Name) dom##Name::~dom##Name() = default;
RUVIV_DAE_DESTRUCTOR(Camera)
RUVIV_DAE_DESTRUCTOR(Optics)
RUVIV_DAE_DESTRUCTOR(Perspective)
RUVIV_DAE_DESTRUCTOR(Orthographic)
RUVIV_DAE_SCALARS(RUVIV_DAE_DESTRUCTOR)
RUVIV_DAE_DESTRUCTOR(Effect)
RUVIV_DAE_DESTRUCTOR(CgProfile)
RUVIV_DAE_DESTRUCTOR(COMMONProfile)
RUVIV_DAE_DESTRUCTOR(Technique)
RUVIV_DAE_DESTRUCTOR(CompilerTarget)
RUVIV_DAE_DESTRUCTOR(Constant)
RUVIV_DAE_DESTRUCTOR(Lambert)
RUVIV_DAE_DESTRUCTOR(Phong)
RUVIV_DAE_DESTRUCTOR(Blinn)
RUVIV_DAE_DESTRUCTOR(Color)
RUVIV_DAE_DESTRUCTOR(Diffuse)
RUVIV_DAE_DESTRUCTOR(Emission)
RUVIV_DAE_DESTRUCTOR(Ambient)
RUVIV_DAE_DESTRUCTOR(Specular)
RUVIV_DAE_DESTRUCTOR(Shininess)
RUVIV_DAE_DESTRUCTOR(Reflective)
RUVIV_DAE_DESTRUCTOR(Reflectivity)
RUVIV_DAE_DESTRUCTOR(Transparent)
RUVIV_DAE_DESTRUCTOR(Transparency)
RUVIV_DAE_DESTRUCTOR(IndexOfRefraction)
RUVIV_DAE_DESTRUCTOR(WrapS)
RUVIV_DAE_DESTRUCTOR(WrapT)
RUVIV_DAE_DESTRUCTOR(WrapP)
RUVIV_DAE_DESTRUCTOR(MinFilter)
RUVIV_DAE_DESTRUCTOR(MagFilter)
RUVIV_DAE_DESTRUCTOR(MipFilter)
RUVIV_DAE_DESTRUCTOR(Sampler1D)
RUVIV_DAE_DESTRUCTOR(Sampler2D)
RUVIV_DAE_DESTRUCTOR(Sampler3D)
RUVIV_DAE_DESTRUCTOR(SamplerCUBE)
RUVIV_DAE_DESTRUCTOR(SamplerRECT)
RUVIV_DAE_DESTRUCTOR(SamplerDEPTH)
RUVIV_DAE_DESTRUCTOR(Surface)
RUVIV_DAE_DESTRUCTOR(InitFrom)
RUVIV_DAE_DESTRUCTOR(InitCube)
RUVIV_DAE_DESTRUCTOR(All)
RUVIV_DAE_DESTRUCTOR(Primary)
RUVIV_DAE_DESTRUCTOR(Texture)
#undef RUVIV_DAE_DESTRUCTOR

void domTechnique::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "profile", "", profile);
    daeElement::readAttributes(attributes);
}

void daeElementTextureParam::readAttributes(const char** attributes)
{
    // Stored apart from the content, which arrives separately, so neither overwrites the other.
    readStringAttribute(attributes, "value", "", value);
    daeElementWithStringContent::readAttributes(attributes);
}

void daeElementWithRef::readAttributes(const char** attributes)
{
    // Registers the reference with this element, so that the parse can resolve it.
    readLinkAttribute(this, hasRef, ref, "ref", attributes);
    daeElement::readAttributes(attributes);
}

void domTexture::readAttributes(const char** attributes)
{
    // Both stay plain text and are not links: the parse does not resolve them, and a reader must
    // match the names itself.
    readStringAttribute(attributes, "texture", "", texture);
    readStringAttribute(attributes, "texCoord", "", texCoord);
    daeElement::readAttributes(attributes);
}

} // namespace Ruviv
