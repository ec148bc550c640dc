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

// A render-state class: its identity, its base's constructors and the members it adds.
#define RUVIV_DAE_RENDER_STATE_CLASS(Name, Base, members)                                                    \
    class dom##Name final : public Base                                                                      \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Name)                                                                             \
                                                                                                             \
    public:                                                                                                  \
        using Base::Base;                                                                                    \
        ~dom##Name() override;                                                                               \
                                                                                                             \
        members                                                                                              \
    };
#define RUVIV_DAE_RENDER_STATE(Name) RUVIV_DAE_RENDER_STATE_CLASS(Name, daeElementRenderState, )
RUVIV_DAE_RENDER_STATE_COMPONENTS(RUVIV_DAE_RENDER_STATE)
RUVIV_DAE_RENDER_STATE_LEAVES(RUVIV_DAE_RENDER_STATE)
#undef RUVIV_DAE_RENDER_STATE

// The composite states, each with the components it keeps, in member order: a kept component is
// null when missing (the last one of its type wins); a component of a type the composite does not
// keep is owned by it but referred to by no member.
// clang-format off
#define RUVIV_DAE_RENDER_STATE_COMPOSITES(X, C) \
    X(AlphaFunc, C(Func, func) C(Value, value)) \
    X(BlendFunc, C(Src, src) C(Dest, dest)) \
    X(BlendFuncSeparate, \
        C(SrcRGB, srcRGB) C(DestRGB, destRGB) C(SrcAlpha, srcAlpha) C(DestAlpha, destAlpha)) \
    X(BlendEquationSeparate, C(RGB, rgb) C(Alpha, alpha)) \
    X(ColorMaterial, C(Face, face) C(Mode, mode)) \
    X(PolygonMode, C(Face, face) C(Mode, mode)) \
    X(StencilFunc, C(Func, func) C(Ref, ref) C(Mask, mask)) \
    X(StencilOp, C(Fail, fail) C(ZFail, zfail) C(ZPass, zpass)) \
    X(StencilFuncSeparate, C(Front, front) C(Back, back) C(Ref, ref) C(Mask, mask)) \
    X(StencilMaskSeparate, C(Face, face) C(Mask, mask)) \
    X(BlendColor, C(Red, red) C(Green, green) C(Blue, blue) C(Alpha, alpha))
// clang-format on

#define RUVIV_DAE_RENDER_STATE_COMPONENT(Type, member)                                                       \
    RUVIV_DAE_SINGLE(Type, member)                                                                           \
    dom##Type* member = nullptr;
#define RUVIV_DAE_RENDER_STATE_COMPOSITE(Name, components)                                                   \
    RUVIV_DAE_RENDER_STATE_CLASS(Name, daeElement, components)
RUVIV_DAE_RENDER_STATE_COMPOSITES(RUVIV_DAE_RENDER_STATE_COMPOSITE, RUVIV_DAE_RENDER_STATE_COMPONENT)
#undef RUVIV_DAE_RENDER_STATE_COMPOSITE
#undef RUVIV_DAE_RENDER_STATE_COMPONENT
#undef RUVIV_DAE_RENDER_STATE_CLASS

} // namespace Ruviv
