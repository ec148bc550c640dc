/*
 * Declares the elements for camera optics, effects, shading models, samplers and surfaces, most of
 * them as small final classes over a shared base. A reader goes down from an effect through a
 * profile and its technique to a shading model, and from there to a colour value. A textured value
 * leads on by name to a sampler parameter, whose source names a surface parameter, and the surface
 * refers to its image. Names are kept as text for the reader to match, while references by
 * identifier are links that the parse resolves.
 */
#pragma once

#include "collada/dom/daeContent.h"

namespace Ruviv {

// A final class that adds only its identity to a shared base.
#define RUVIV_DAE_DERIVED(Name, Base)                                                                        \
    class dom##Name final : public Base                                                                      \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Name)                                                                             \
                                                                                                             \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        ~dom##Name() override;                                                                               \
    };

// Camera optics.

// A camera: its optics (the projection sits in their technique_common).
class domCamera final : public daeElement
{
    // Each line pairs a child class with the field below that receives it: SINGLE with a pointer,
    // LIST with a list. A new child needs both the line and the field.
    RUVIV_DAE_IDENTITY(Camera)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(Optics, optics)
    RUVIV_DAE_SINGLE(Imager, imager)

public:
    using daeElement::daeElement;
    ~domCamera() override;

    // A pointer to a single child stays null when the document does not have that child, so test
    // it before use.
    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    domOptics* optics = nullptr;
    domImager* imager = nullptr;
};

// The layer between a camera and its projection: the common technique holds the projection, and
// the technique list holds any tool-specific variants.
class domOptics final : public daeElement
{
    RUVIV_DAE_IDENTITY(Optics)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(CommonTechnique, techniqueCommon)
    RUVIV_DAE_LIST(Technique, technique)

public:
    using daeElement::daeElement;
    ~domOptics() override;

    daeElementList<domExtra> extra;
    // Null when the camera is described by other techniques only, so a reader must check it before
    // looking for a projection.
    domCommonTechnique* techniqueCommon = nullptr;
    daeElementList<domTechnique> technique;
};

// A perspective projection, given by its fields of view, aspect ratio and clip planes.
class domPerspective final : public daeElement
{
    RUVIV_DAE_IDENTITY(Perspective)
    RUVIV_DAE_SINGLE(Xfov, xfov)
    RUVIV_DAE_SINGLE(Yfov, yfov)
    RUVIV_DAE_SINGLE(AspectRatio, aspectRatio)
    RUVIV_DAE_SINGLE(Znear, znear)
    RUVIV_DAE_SINGLE(Zfar, zfar)

public:
    using daeElement::daeElement;
    ~domPerspective() override;

    // Null tells a missing value from one written as 0, a difference the scalar's content alone
    // cannot show. With only yfov and aspectRatio given, xfov is null and the reader has to derive
    // it.
    domXfov* xfov = nullptr;
    domYfov* yfov = nullptr;
    domAspectRatio* aspectRatio = nullptr;
    domZnear* znear = nullptr;
    domZfar* zfar = nullptr;
};

// A parallel projection: magnifications take the place of the fields of view, while aspect ratio
// and clip planes use the same classes as in the perspective one.
class domOrthographic final : public daeElement
{
    RUVIV_DAE_IDENTITY(Orthographic)
    RUVIV_DAE_SINGLE(Xmag, xmag)
    RUVIV_DAE_SINGLE(Ymag, ymag)
    RUVIV_DAE_SINGLE(AspectRatio, aspectRatio)
    RUVIV_DAE_SINGLE(Znear, znear)
    RUVIV_DAE_SINGLE(Zfar, zfar)

public:
    using daeElement::daeElement;
    ~domOrthographic() override;

    // As with the fields of view, a missing magnification is null and not 0.
    domXmag* xmag = nullptr;
    domYmag* ymag = nullptr;
    domAspectRatio* aspectRatio = nullptr;
    domZnear* znear = nullptr;
    domZfar* zfar = nullptr;
};

// The scalar elements: the first number of the content, 0 without one.
using daeElementScalar = daeElementWithStaticContent<float, 1>;
// The one list of scalar elements. It stays defined for domEffects.cpp, which applies it again to
// define the destructors, so a scalar added here gets its class and its destructor together.
#define RUVIV_DAE_SCALARS(X) X(Xmag) X(Ymag) X(Xfov) X(Yfov) X(AspectRatio) X(Znear) X(Zfar)
// The alias is needed here: the comma in daeElementWithStaticContent<float, 1> would split the
// macro argument in two, and the inherited constructor is named through Base::Base.
#define RUVIV_DAE_SCALAR(Name) RUVIV_DAE_DERIVED(Name, daeElementScalar)
RUVIV_DAE_SCALARS(RUVIV_DAE_SCALAR)
#undef RUVIV_DAE_SCALAR

// Effects.

// An effect: its profiles of the two kinds read (other profiles are generic elements).
class domEffect final : public daeElement
{
    // Images and parameters may sit at this level, in a profile or in a technique, so a reader
    // looking for one by name has to search outwards through all three.
    RUVIV_DAE_IDENTITY(Effect)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Annotate, annotate)
    RUVIV_DAE_LIST(Image, image)
    RUVIV_DAE_LIST(NewParam, newparam)
    RUVIV_DAE_LIST(CgProfile, profileCG)
    RUVIV_DAE_LIST(COMMONProfile, profileCOMMON)

public:
    using daeElement::daeElement;
    ~domEffect() override;

    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    daeElementList<domAnnotate> annotate;
    daeElementList<domImage> image;
    daeElementList<domNewParam> newparam;
    daeElementList<domCgProfile> profileCG;
    daeElementList<domCOMMONProfile> profileCOMMON;
};

// A profile with Cg shader code: inline code and includes, the parameters they use, and a list of
// alternative techniques.
class domCgProfile final : public daeElement
{
    RUVIV_DAE_IDENTITY(CgProfile)
    RUVIV_DAE_LIST(Code, code)
    RUVIV_DAE_LIST(Include, include)
    RUVIV_DAE_LIST(Image, image)
    RUVIV_DAE_LIST(NewParam, newparam)
    RUVIV_DAE_LIST(Technique, technique)

public:
    using daeElement::daeElement;
    ~domCgProfile() override;

    daeElementList<domCode> code;
    daeElementList<domInclude> include;
    daeElementList<domImage> image;
    daeElementList<domNewParam> newparam;
    daeElementList<domTechnique> technique;
};

// The fixed-function profile. Unlike the Cg profile it holds a single technique, whose shading
// model describes the material.
class domCOMMONProfile final : public daeElement
{
    RUVIV_DAE_IDENTITY(COMMONProfile)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Image, image)
    RUVIV_DAE_LIST(NewParam, newparam)
    RUVIV_DAE_SINGLE(Technique, technique)

public:
    using daeElement::daeElement;
    ~domCOMMONProfile() override;

    daeElementList<domExtra> extra;
    daeElementList<domImage> image;
    daeElementList<domNewParam> newparam;
    // Null when the profile has no technique, and then there is no shading model to read.
    domTechnique* technique = nullptr;
};

// A technique under any parent: under a profile_COMMON it holds the shading model, under a profile_CG
// the passes; a tool's own children stay in the child chain only.
class domTechnique final : public daeElement
{
    // One element name gives one class, so these children cover what the different parents need;
    // those foreign to the actual parent simply stay null or empty.
    RUVIV_DAE_IDENTITY(Technique)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Image, image)
    RUVIV_DAE_SINGLE(Constant, constant)
    RUVIV_DAE_SINGLE(Lambert, lambert)
    RUVIV_DAE_SINGLE(Phong, phong)
    RUVIV_DAE_SINGLE(Blinn, blinn)
    RUVIV_DAE_LIST(NewParam, newparam)
    RUVIV_DAE_LIST(SetParam, setparam)
    RUVIV_DAE_LIST(Pass, pass)
    RUVIV_DAE_LIST(Code, code)
    RUVIV_DAE_LIST(Include, include)

public:
    using daeElement::daeElement;
    ~domTechnique() override;
    void readAttributes(const char** attributes) override;

    // Names the tool or platform the technique is meant for; empty when the tag does not say.
    daeStringAttribute profile;
    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    daeElementList<domImage> image;
    // Four separate pointers, so the one that is not null also tells which shading model the
    // document uses.
    domConstant* constant = nullptr;
    domLambert* lambert = nullptr;
    domPhong* phong = nullptr;
    domBlinn* blinn = nullptr;
    // Newparam declares parameters, while setparam gives values to ones declared elsewhere.
    daeElementList<domNewParam> newparam;
    daeElementList<domSetParam> setparam;
    daeElementList<domPass> pass;
    daeElementList<domCode> code;
    daeElementList<domInclude> include;
};

// The compiler target, kept as the text of its content and not converted to a number.
RUVIV_DAE_DERIVED(CompilerTarget, daeElementWithStringContent)

// Base of the four shading models: each keeps all ten values, whichever its model uses.
class daeElementShader : public daeElement
{
    // Held in the base so that a reader can treat all four models alike through daeElementShader.
    RUVIV_DAE_SINGLE(Diffuse, diffuse)
    RUVIV_DAE_SINGLE(Emission, emission)
    RUVIV_DAE_SINGLE(Ambient, ambient)
    RUVIV_DAE_SINGLE(Specular, specular)
    RUVIV_DAE_SINGLE(Shininess, shininess)
    RUVIV_DAE_SINGLE(Reflective, reflective)
    RUVIV_DAE_SINGLE(Reflectivity, reflectivity)
    RUVIV_DAE_SINGLE(Transparent, transparent)
    RUVIV_DAE_SINGLE(Transparency, transparency)
    RUVIV_DAE_SINGLE(IndexOfRefraction, indexOfRefraction)

public:
    using daeElement::daeElement;

    // Null means that the document does not give this value, so the reader must choose its own
    // default.
    domDiffuse* diffuse = nullptr;
    domEmission* emission = nullptr;
    domAmbient* ambient = nullptr;
    domSpecular* specular = nullptr;
    domShininess* shininess = nullptr;
    domReflective* reflective = nullptr;
    domReflectivity* reflectivity = nullptr;
    domTransparent* transparent = nullptr;
    domTransparency* transparency = nullptr;
    domIndexOfRefraction* indexOfRefraction = nullptr;
};
// The models differ only in identity. They must follow the base, which has to be complete before a
// class can derive from it.
RUVIV_DAE_DERIVED(Constant, daeElementShader)
RUVIV_DAE_DERIVED(Lambert, daeElementShader)
RUVIV_DAE_DERIVED(Phong, daeElementShader)
RUVIV_DAE_DERIVED(Blinn, daeElementShader)

// Red, green, blue and alpha in content order; 0 where values are missing.
using daeElementColorValues = daeElementWithStaticContent<float, 4>;
// Content of "0.8 0.2 0.1" gives those three and an alpha of 0, not 1.
RUVIV_DAE_DERIVED(Color, daeElementColorValues)

// Base of the colour-or-texture values: each keeps all five, whatever the value means.
class daeElementCommonColor : public daeElement
{
    // Colours and plain numbers share this base, so a number such as shininess is read from the
    // float child and a colour from the color or texture child.
    RUVIV_DAE_SINGLE(Float, floatValue)
    RUVIV_DAE_SINGLE(Color, color)
    RUVIV_DAE_SINGLE(Param, param)
    RUVIV_DAE_SINGLE(Texture, texture)
    RUVIV_DAE_SINGLE(Surface, surface)

public:
    using daeElement::daeElement;

    // Usually one of the five is set: a shininess written as a float fills this field and leaves
    // the other four null.
    domFloat* floatValue = nullptr;
    domColor* color = nullptr;
    domParam* param = nullptr;
    domTexture* texture = nullptr;
    domSurface* surface = nullptr;
};
// Ambient is not in this run, as it needs fields of its own and is written out below.
RUVIV_DAE_DERIVED(Diffuse, daeElementCommonColor)
RUVIV_DAE_DERIVED(Emission, daeElementCommonColor)
RUVIV_DAE_DERIVED(Specular, daeElementCommonColor)
RUVIV_DAE_DERIVED(Shininess, daeElementCommonColor)
RUVIV_DAE_DERIVED(Reflective, daeElementCommonColor)
RUVIV_DAE_DERIVED(Reflectivity, daeElementCommonColor)
RUVIV_DAE_DERIVED(Transparent, daeElementCommonColor)
RUVIV_DAE_DERIVED(Transparency, daeElementCommonColor)
RUVIV_DAE_DERIVED(IndexOfRefraction, daeElementCommonColor)

// The ambient colour of a shading model and the ambient light kind, so it also keeps the light's
// attenuation and falloff.
class domAmbient final : public daeElementCommonColor
{
    // The factory map holds one class per element name, so both uses of "ambient" must share this
    // one. As a light, its colour arrives in the inherited color field.
    RUVIV_DAE_IDENTITY(Ambient)
    RUVIV_DAE_SINGLE(ConstantAttenuation, constantAttenuation)
    RUVIV_DAE_SINGLE(LinearAttenuation, linearAttenuation)
    RUVIV_DAE_SINGLE(QuadraticAttenuation, quadraticAttenuation)
    RUVIV_DAE_SINGLE(FalloffAngle, falloffAngle)
    RUVIV_DAE_SINGLE(FalloffExponent, falloffExponent)

public:
    using daeElementCommonColor::daeElementCommonColor;
    ~domAmbient() override;

    // These five matter only under a light and stay null for the ambient colour of a shading
    // model.
    domConstantAttenuation* constantAttenuation = nullptr;
    domLinearAttenuation* linearAttenuation = nullptr;
    domQuadraticAttenuation* quadraticAttenuation = nullptr;
    domFalloffAngle* falloffAngle = nullptr;
    domFalloffExponent* falloffExponent = nullptr;
};

// Samplers, surfaces and textures.

// A texture state given as content or as a "value" attribute: a reader takes "value" when it is
// present and the content otherwise.
class daeElementTextureParam : public daeElementWithStringContent
{
public:
    using daeElementWithStringContent::daeElementWithStringContent;
    // Reads "value" and then lets the content base read the common attributes.
    void readAttributes(const char** attributes) override;

    daeStringAttribute value;
};
// A final class for each state, so that a sampler can tell them apart by type; the accepted words
// are not checked here.
RUVIV_DAE_DERIVED(WrapS, daeElementTextureParam)
RUVIV_DAE_DERIVED(WrapT, daeElementTextureParam)
RUVIV_DAE_DERIVED(WrapP, daeElementTextureParam)
RUVIV_DAE_DERIVED(MinFilter, daeElementTextureParam)
RUVIV_DAE_DERIVED(MagFilter, daeElementTextureParam)
RUVIV_DAE_DERIVED(MipFilter, daeElementTextureParam)

// The body of the six samplers: the source names the surface parameter.
class daeElementSampler : public daeElement
{
    // The source child is the same class that holds an animation's data sources, since both are
    // written as "source".
    RUVIV_DAE_SINGLE(Source, source)
    RUVIV_DAE_SINGLE(WrapS, wrapS)
    RUVIV_DAE_SINGLE(WrapT, wrapT)
    RUVIV_DAE_SINGLE(WrapP, wrapP)
    RUVIV_DAE_SINGLE(MinFilter, minfilter)
    RUVIV_DAE_SINGLE(MagFilter, magfilter)
    RUVIV_DAE_SINGLE(MipFilter, mipfilter)

public:
    using daeElement::daeElement;

    domSource* source = nullptr;
    // Wrap and filter states are null when the document leaves them out, which differs from a
    // state present with empty text.
    domWrapS* wrapS = nullptr;
    domWrapT* wrapT = nullptr;
    domWrapP* wrapP = nullptr;
    domMinFilter* minfilter = nullptr;
    domMagFilter* magfilter = nullptr;
    domMipFilter* mipfilter = nullptr;
};
// The six differ only in identity, so a reader can handle them all through daeElementSampler.
RUVIV_DAE_DERIVED(Sampler1D, daeElementSampler)
RUVIV_DAE_DERIVED(Sampler2D, daeElementSampler)
RUVIV_DAE_DERIVED(Sampler3D, daeElementSampler)
RUVIV_DAE_DERIVED(SamplerCUBE, daeElementSampler)
RUVIV_DAE_DERIVED(SamplerRECT, daeElementSampler)
RUVIV_DAE_DERIVED(SamplerDEPTH, daeElementSampler)

class domSurface final : public daeElement
{
    // The image data behind a sampler: either init_from children or, for a cube map, an init_cube.
    RUVIV_DAE_IDENTITY(Surface)
    RUVIV_DAE_LIST(InitFrom, initFrom)
    RUVIV_DAE_SINGLE(InitCube, initCube)

public:
    using daeElement::daeElement;
    ~domSurface() override;

    // A list, because a surface may be initialised from several images, for example one for each
    // mip level or face.
    daeElementList<domInitFrom> initFrom;
    domInitCube* initCube = nullptr;
};

// Its content references an element, normally an image.
RUVIV_DAE_DERIVED(InitFrom, daeElementWithLinkContent)

class domInitCube final : public daeElement
{
    // The images of a cube map, given through a reference in one of two forms.
    RUVIV_DAE_IDENTITY(InitCube)
    RUVIV_DAE_SINGLE(All, all)
    RUVIV_DAE_SINGLE(Primary, primary)

public:
    using daeElement::daeElement;
    ~domInitCube() override;

    // Each holds a "ref" link; check the pointer first and then the link's target, which stays
    // null when nothing has that identifier.
    domAll* all = nullptr;
    domPrimary* primary = nullptr;
};

// An element whose "ref" attribute references another.
class daeElementWithRef : public daeElement
{
public:
    using daeElement::daeElement;
    void readAttributes(const char** attributes) override;

    // The element's link list points at this member, so the element has to stay alive while the
    // parse may still resolve it.
    daeElementLink ref;
    // Tells a missing attribute from a reference that was given but found no target.
    bool hasRef = false;
};
RUVIV_DAE_DERIVED(All, daeElementWithRef)
RUVIV_DAE_DERIVED(Primary, daeElementWithRef)

// A texture reference of a colour-or-texture value: "texture" names the sampler parameter.
class domTexture final : public daeElement
{
    RUVIV_DAE_IDENTITY(Texture)
    RUVIV_DAE_LIST(Extra, extra)

public:
    using daeElement::daeElement;
    ~domTexture() override;
    void readAttributes(const char** attributes) override;

    // Matched by name against the parameters in scope, so it is text and has no target to follow.
    daeStringAttribute texture;
    // Names the texture coordinate set symbolically; a binding on the material instance ties that
    // name to a mesh input.
    daeStringAttribute texCoord;
    daeElementList<domExtra> extra;
};

} // namespace Ruviv
