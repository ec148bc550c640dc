#pragma once

#include "collada/dom/daeElement.h"

namespace Ruviv {

// One render state of a pass (or a component of a composite state): the texts of its attributes,
// unchecked. "index" is atoi's reading of its text, 0 when absent.
class daeElementRenderState : public daeElement
{
public:
    using daeElement::daeElement;
    void readAttributes(const char** attributes) override;

    daeStringAttribute value;
    daeStringAttribute param;
    daeIntAttribute index;
};

// The leaf states: the components the composites keep, then the states a pass reaches only through
// its child chain, in type order.
// clang-format off
#define RUVIV_DAE_RENDER_STATE_COMPONENTS(X) \
    X(Func) X(Value) X(Src) X(Dest) X(SrcRGB) X(DestRGB) X(SrcAlpha) X(DestAlpha) X(RGB) X(Red) X(Green) \
    X(Blue) X(Alpha) X(Face) X(Mode) X(Ref) X(Mask) X(Fail) X(ZFail) X(ZPass) X(Front) X(Back)
#define RUVIV_DAE_RENDER_STATE_LEAVES(X) \
    X(BlendEquation) X(CullFace) X(DepthFunc) X(FogMode) X(FogCoordSrc) X(FrontFace) \
    X(LightModelColorControl) X(LogicOp) X(ShadeModel) X(LightEnable) X(LightAmbient) X(LightDiffuse) \
    X(LightSpecular) X(LightPosition) X(LightConstantAttenuation) X(LightLinearAttenuation) \
    X(LightQuadraticAttenuation) X(LightSpotCutoff) X(LightSpotDirection) X(LightSpotExponent) \
    X(AlphaTestEnable) X(AlphaToDitherEnable) X(BlendEnable) X(DepthTestEnable) X(DepthMask) \
    X(CullFaceEnable) X(PolygonOffset) X(PolygonOffsetFillEnable) X(ColorMask) X(AutoNormalEnable) \
    X(LineWidth) X(PointSize)
// clang-format on

#define RUVIV_DAE_RENDER_STATE(Name)                                                                         \
    class dom##Name final : public daeElementRenderState                                                     \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Name)                                                                             \
                                                                                                             \
    public:                                                                                                  \
        using daeElementRenderState::daeElementRenderState;                                                  \
        ~dom##Name() override;                                                                               \
    };
RUVIV_DAE_RENDER_STATE_COMPONENTS(RUVIV_DAE_RENDER_STATE)
RUVIV_DAE_RENDER_STATE_LEAVES(RUVIV_DAE_RENDER_STATE)
#undef RUVIV_DAE_RENDER_STATE

// The composite states: each keeps its components (null when missing); a component of a type the
// composite does not keep is owned by it but referred to by no member.
class domAlphaFunc final : public daeElement
{
    RUVIV_DAE_IDENTITY(AlphaFunc)
    RUVIV_DAE_SINGLE(Func, func)
    RUVIV_DAE_SINGLE(Value, value)

public:
    using daeElement::daeElement;
    ~domAlphaFunc() override;

    domFunc* func = nullptr;
    domValue* value = nullptr;
};

class domBlendFunc final : public daeElement
{
    RUVIV_DAE_IDENTITY(BlendFunc)
    RUVIV_DAE_SINGLE(Src, src)
    RUVIV_DAE_SINGLE(Dest, dest)

public:
    using daeElement::daeElement;
    ~domBlendFunc() override;

    domSrc* src = nullptr;
    domDest* dest = nullptr;
};

class domBlendFuncSeparate final : public daeElement
{
    RUVIV_DAE_IDENTITY(BlendFuncSeparate)
    RUVIV_DAE_SINGLE(SrcRGB, srcRGB)
    RUVIV_DAE_SINGLE(DestRGB, destRGB)
    RUVIV_DAE_SINGLE(SrcAlpha, srcAlpha)
    RUVIV_DAE_SINGLE(DestAlpha, destAlpha)

public:
    using daeElement::daeElement;
    ~domBlendFuncSeparate() override;

    domSrcRGB* srcRGB = nullptr;
    domDestRGB* destRGB = nullptr;
    domSrcAlpha* srcAlpha = nullptr;
    domDestAlpha* destAlpha = nullptr;
};

class domBlendEquationSeparate final : public daeElement
{
    RUVIV_DAE_IDENTITY(BlendEquationSeparate)
    RUVIV_DAE_SINGLE(RGB, rgb)
    RUVIV_DAE_SINGLE(Alpha, alpha)

public:
    using daeElement::daeElement;
    ~domBlendEquationSeparate() override;

    domRGB* rgb = nullptr;
    domAlpha* alpha = nullptr;
};

class domColorMaterial final : public daeElement
{
    RUVIV_DAE_IDENTITY(ColorMaterial)
    RUVIV_DAE_SINGLE(Face, face)
    RUVIV_DAE_SINGLE(Mode, mode)

public:
    using daeElement::daeElement;
    ~domColorMaterial() override;

    domFace* face = nullptr;
    domMode* mode = nullptr;
};

class domPolygonMode final : public daeElement
{
    RUVIV_DAE_IDENTITY(PolygonMode)
    RUVIV_DAE_SINGLE(Face, face)
    RUVIV_DAE_SINGLE(Mode, mode)

public:
    using daeElement::daeElement;
    ~domPolygonMode() override;

    domFace* face = nullptr;
    domMode* mode = nullptr;
};

class domStencilFunc final : public daeElement
{
    RUVIV_DAE_IDENTITY(StencilFunc)
    RUVIV_DAE_SINGLE(Func, func)
    RUVIV_DAE_SINGLE(Ref, ref)
    RUVIV_DAE_SINGLE(Mask, mask)

public:
    using daeElement::daeElement;
    ~domStencilFunc() override;

    domFunc* func = nullptr;
    domRef* ref = nullptr;
    domMask* mask = nullptr;
};

class domStencilOp final : public daeElement
{
    RUVIV_DAE_IDENTITY(StencilOp)
    RUVIV_DAE_SINGLE(Fail, fail)
    RUVIV_DAE_SINGLE(ZFail, zfail)
    RUVIV_DAE_SINGLE(ZPass, zpass)

public:
    using daeElement::daeElement;
    ~domStencilOp() override;

    domFail* fail = nullptr;
    domZFail* zfail = nullptr;
    domZPass* zpass = nullptr;
};

class domStencilFuncSeparate final : public daeElement
{
    RUVIV_DAE_IDENTITY(StencilFuncSeparate)
    RUVIV_DAE_SINGLE(Front, front)
    RUVIV_DAE_SINGLE(Back, back)
    RUVIV_DAE_SINGLE(Ref, ref)
    RUVIV_DAE_SINGLE(Mask, mask)

public:
    using daeElement::daeElement;
    ~domStencilFuncSeparate() override;

    domFront* front = nullptr;
    domBack* back = nullptr;
    domRef* ref = nullptr;
    domMask* mask = nullptr;
};

class domStencilMaskSeparate final : public daeElement
{
    RUVIV_DAE_IDENTITY(StencilMaskSeparate)
    RUVIV_DAE_SINGLE(Face, face)
    RUVIV_DAE_SINGLE(Mask, mask)

public:
    using daeElement::daeElement;
    ~domStencilMaskSeparate() override;

    domFace* face = nullptr;
    domMask* mask = nullptr;
};

class domBlendColor final : public daeElement
{
    RUVIV_DAE_IDENTITY(BlendColor)
    RUVIV_DAE_SINGLE(Red, red)
    RUVIV_DAE_SINGLE(Green, green)
    RUVIV_DAE_SINGLE(Blue, blue)
    RUVIV_DAE_SINGLE(Alpha, alpha)

public:
    using daeElement::daeElement;
    ~domBlendColor() override;

    domRed* red = nullptr;
    domGreen* green = nullptr;
    domBlue* blue = nullptr;
    domAlpha* alpha = nullptr;
};

#define RUVIV_DAE_RENDER_STATE_COMPOSITES(X)                                                                 \
    X(AlphaFunc)                                                                                             \
    X(BlendFunc) X(BlendFuncSeparate) X(BlendEquationSeparate) X(ColorMaterial) X(PolygonMode)               \
        X(StencilFunc) X(StencilOp) X(StencilFuncSeparate) X(StencilMaskSeparate) X(BlendColor)

} // namespace Ruviv
