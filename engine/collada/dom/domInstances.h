#pragma once

#include "collada/dom/daeContent.h"

#include <vector>

namespace Ruviv {

class PLightNode;

// Base of the instance elements: the library object they place, named by "url".
class daeElementInstance : public daeElement
{
public:
    using daeElement::daeElement;
    void readAttributes(const char** attributes) override;

    bool hasUrl = false;
    daeElementLink url;
};

// An instance that keeps nothing but its extras.
#define RUVIV_DAE_PLAIN_INSTANCE(Name)                                                                       \
    class dom##Name final : public daeElementInstance                                                        \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Name)                                                                             \
        RUVIV_DAE_LIST(Extra, extra)                                                                         \
                                                                                                             \
    public:                                                                                                  \
        using daeElementInstance::daeElementInstance;                                                        \
        ~dom##Name() override;                                                                               \
                                                                                                             \
        daeElementList<domExtra> extra;                                                                      \
    };
RUVIV_DAE_PLAIN_INSTANCE(VisualSceneInstance)
RUVIV_DAE_PLAIN_INSTANCE(PhysicsSceneInstance)
RUVIV_DAE_PLAIN_INSTANCE(LightInstance)
RUVIV_DAE_PLAIN_INSTANCE(CameraInstance)
RUVIV_DAE_PLAIN_INSTANCE(NodeInstance)
RUVIV_DAE_PLAIN_INSTANCE(AnimationInstance)
#undef RUVIV_DAE_PLAIN_INSTANCE

class domControllerInstance final : public daeElementInstance
{
    RUVIV_DAE_IDENTITY(ControllerInstance)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Skeleton, skeleton)
    RUVIV_DAE_SINGLE(BindMaterial, bindMaterial)

public:
    using daeElementInstance::daeElementInstance;
    ~domControllerInstance() override;

    daeElementList<domExtra> extra;
    daeElementList<domSkeleton> skeleton;
    domBindMaterial* bindMaterial = nullptr;
};

// A material binding: "symbol" is the name a primitive uses, "target" the material bound to it.
class domMaterialInstance final : public daeElementInstance
{
    RUVIV_DAE_IDENTITY(MaterialInstance)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(Bind, bind)
    RUVIV_DAE_LIST(BindVertexInput, bindVertexInput)

public:
    using daeElementInstance::daeElementInstance;
    ~domMaterialInstance() override;
    void readAttributes(const char** attributes) override;

    bool hasTarget = false;
    daeElementLink target;
    daeStringAttribute symbol;
    daeElementList<domExtra> extra;
    daeElementList<domBind> bind;
    daeElementList<domBindVertexInput> bindVertexInput;
};

// Its technique hints stay in the child chain only.
class domEffectInstance final : public daeElementInstance
{
    RUVIV_DAE_IDENTITY(EffectInstance)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_LIST(SetParam, setparam)

public:
    using daeElementInstance::daeElementInstance;
    ~domEffectInstance() override;

    daeElementList<domExtra> extra;
    daeElementList<domSetParam> setparam;
};

// The material bindings themselves sit in its technique_common.
class domBindMaterial final : public daeElement
{
    RUVIV_DAE_IDENTITY(BindMaterial)
    RUVIV_DAE_LIST(Param, param)
    RUVIV_DAE_SINGLE(CommonTechnique, techniqueCommon)
    RUVIV_DAE_LIST(Technique, technique)

public:
    using daeElement::daeElement;
    ~domBindMaterial() override;

    daeElementList<domParam> param;
    domCommonTechnique* techniqueCommon = nullptr;
    daeElementList<domTechnique> technique;
};

class domBindVertexInput final : public daeElement
{
    RUVIV_DAE_IDENTITY(BindVertexInput)
    RUVIV_DAE_LIST(Extra, extra)

public:
    using daeElement::daeElement;
    ~domBindVertexInput() override;
    void readAttributes(const char** attributes) override;

    daeStringAttribute semantic;
    daeStringAttribute inputSemantic;
    daeIntAttribute inputSet;
    daeElementList<domExtra> extra;
};

// The root node of a skin's joints: its text is a link, entered in the link list once, at the
// first piece or, when the element is empty, at its end.
class domSkeleton final : public daeElementWithLinkContent
{
    RUVIV_DAE_IDENTITY(Skeleton)

public:
    using daeElementWithLinkContent::daeElementWithLinkContent;
    ~domSkeleton() override;
};

// A light: its kind sits in its technique_common. The light conversion appends the light nodes it
// makes for the light's instances (not owned).
class domLight final : public daeElement
{
    RUVIV_DAE_IDENTITY(Light)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(CommonTechnique, techniqueCommon)

public:
    using daeElement::daeElement;
    ~domLight() override;

    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    domCommonTechnique* techniqueCommon = nullptr;
    std::vector<PLightNode*> lightNodes;
};

// Base of the directional, point and spot lights: each keeps all six values.
class daeElementLight : public daeElement
{
    RUVIV_DAE_SINGLE(Color, color)
    RUVIV_DAE_SINGLE(ConstantAttenuation, constantAttenuation)
    RUVIV_DAE_SINGLE(LinearAttenuation, linearAttenuation)
    RUVIV_DAE_SINGLE(QuadraticAttenuation, quadraticAttenuation)
    RUVIV_DAE_SINGLE(FalloffAngle, falloffAngle)
    RUVIV_DAE_SINGLE(FalloffExponent, falloffExponent)

public:
    using daeElement::daeElement;

    domColor* color = nullptr;
    domConstantAttenuation* constantAttenuation = nullptr;
    domLinearAttenuation* linearAttenuation = nullptr;
    domQuadraticAttenuation* quadraticAttenuation = nullptr;
    domFalloffAngle* falloffAngle = nullptr;
    domFalloffExponent* falloffExponent = nullptr;
};

#define RUVIV_DAE_LIGHT_KIND(Name)                                                                           \
    class dom##Name final : public daeElementLight                                                           \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Name)                                                                             \
                                                                                                             \
    public:                                                                                                  \
        using daeElementLight::daeElementLight;                                                              \
        ~dom##Name() override;                                                                               \
    };
RUVIV_DAE_LIGHT_KIND(Directional)
RUVIV_DAE_LIGHT_KIND(Point)
RUVIV_DAE_LIGHT_KIND(Spot)
#undef RUVIV_DAE_LIGHT_KIND

// The light scalars: the first number of the content, 0 without one.
#define RUVIV_DAE_LIGHT_SCALARS(X)                                                                           \
    X(FalloffAngle) X(FalloffExponent) X(ConstantAttenuation) X(LinearAttenuation) X(QuadraticAttenuation)
#define RUVIV_DAE_LIGHT_SCALAR(Name)                                                                         \
    class dom##Name final : public daeElementWithStaticContent<float, 1>                                     \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Name)                                                                             \
                                                                                                             \
    public:                                                                                                  \
        using daeElementWithStaticContent::daeElementWithStaticContent;                                      \
        ~dom##Name() override;                                                                               \
    };
RUVIV_DAE_LIGHT_SCALARS(RUVIV_DAE_LIGHT_SCALAR)
#undef RUVIV_DAE_LIGHT_SCALAR

class domMaterial final : public daeElement
{
    RUVIV_DAE_IDENTITY(Material)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(EffectInstance, instanceEffect)

public:
    using daeElement::daeElement;
    ~domMaterial() override;

    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    domEffectInstance* instanceEffect = nullptr;
};

class domImage final : public daeElement
{
    RUVIV_DAE_IDENTITY(Image)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Extra, extra)
    RUVIV_DAE_SINGLE(InitFrom, initFrom)

public:
    using daeElement::daeElement;
    ~domImage() override;
    void readAttributes(const char** attributes) override;

    domAsset* asset = nullptr;
    daeElementList<domExtra> extra;
    domInitFrom* initFrom = nullptr;
    daeStringAttribute format;
    daeIntAttribute height;
    daeIntAttribute width;
    daeIntAttribute depth;
    // Set once the conversion has tried to load the image's file, so a file that did not load is
    // neither tried nor reported again for every surface that names the image.
    bool textureTried = false;
};

// The contents of an extra's techniques are children of those techniques.
class domExtra final : public daeElement
{
    RUVIV_DAE_IDENTITY(Extra)
    RUVIV_DAE_SINGLE(Asset, asset)
    RUVIV_DAE_LIST(Technique, technique)

public:
    using daeElement::daeElement;
    ~domExtra() override;

    domAsset* asset = nullptr;
    daeElementList<domTechnique> technique;
};

// Kept by no parent's member: reachable through the child chain only.
class domTechniqueHint final : public daeElement
{
    RUVIV_DAE_IDENTITY(TechniqueHint)

public:
    using daeElement::daeElement;
    ~domTechniqueHint() override;
    void readAttributes(const char** attributes) override;

    daeStringAttribute platform;
    daeStringAttribute ref;
    daeStringAttribute profile;
};

} // namespace Ruviv
