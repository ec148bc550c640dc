/*
 * Declares the elements that carry typed values and parameters, together with the passes and
 * shaders of an effect. One table of shapes drives the value types: it is expanded several times,
 * to register child types, to declare the members that refer to them and to define the classes
 * themselves. A parameter does not store numbers; it points to a value child, whose content parser
 * fills a fixed array inside that child. Since the value classes derive from the parameter base,
 * they accept the same children as a parameter does. Passes and shaders stand apart from this and
 * derive from daeElement directly.
 */
#pragma once

#include "collada/dom/daeContent.h"

#include <cstdint>

namespace Ruviv {

// The sixty value elements, one row each: type name and the number of values, for the bool, int
// and float kinds in turn.
// clang-format off
#define RUVIV_DAE_VALUE_SHAPES(X, Kind, V) \
    X(Kind, V, , 1) X(Kind, V, 2, 2) X(Kind, V, 3, 3) X(Kind, V, 4, 4) \
    X(Kind, V, 1x1, 1) X(Kind, V, 1x2, 2) X(Kind, V, 1x3, 3) X(Kind, V, 1x4, 4) \
    X(Kind, V, 2x1, 2) X(Kind, V, 2x2, 4) X(Kind, V, 2x3, 6) X(Kind, V, 2x4, 8) \
    X(Kind, V, 3x1, 3) X(Kind, V, 3x2, 6) X(Kind, V, 3x3, 9) X(Kind, V, 3x4, 12) \
    X(Kind, V, 4x1, 4) X(Kind, V, 4x2, 8) X(Kind, V, 4x3, 12) X(Kind, V, 4x4, 16)
// Applies X to twenty shapes for each of three kinds, which makes sixty. The first shape is empty,
// so Float with it gives domFloat with 1 value, while Float with 3x4 gives domFloat3x4 with 12.
// Shapes with equal counts stay separate types: domFloat4 and domFloat2x2 both hold 4.
#define RUVIV_DAE_VALUE_TYPES(X) \
    RUVIV_DAE_VALUE_SHAPES(X, Bool, bool) RUVIV_DAE_VALUE_SHAPES(X, Int, int32_t) \
    RUVIV_DAE_VALUE_SHAPES(X, Float, float)
// clang-format on

// Base of the parameters and of the value elements: a reference per value type (the value element
// keeps the numbers), so values of different types are all held and a second one of the same type
// replaces the first.
class daeElementParam : public daeElement
{
// Pastes kind and shape into both the child type and the member name, so Int and 2 register Int2
// with valueInt2. The names must match those that RUVIV_DAE_VALUE_MEMBER declares below.
#define RUVIV_DAE_VALUE_SINGLE(Kind, V, shape, n) RUVIV_DAE_SINGLE(Kind##shape, value##Kind##shape)
    RUVIV_DAE_SINGLE(Surface, surface)
    RUVIV_DAE_SINGLE(Sampler1D, sampler1D)
    RUVIV_DAE_SINGLE(Sampler2D, sampler2D)
    RUVIV_DAE_SINGLE(Sampler3D, sampler3D)
    RUVIV_DAE_SINGLE(SamplerCUBE, samplerCUBE)
    RUVIV_DAE_SINGLE(SamplerRECT, samplerRECT)
    RUVIV_DAE_SINGLE(SamplerDEPTH, samplerDEPTH)
    RUVIV_DAE_VALUE_TYPES(RUVIV_DAE_VALUE_SINGLE)
    RUVIV_DAE_LIST(Annotate, annotate)
    RUVIV_DAE_SINGLE(Semantic, semantic)
    RUVIV_DAE_SINGLE(Modifier, modifier)
    RUVIV_DAE_LIST(UserType, userType)
    RUVIV_DAE_SINGLE(Array, array)
    RUVIV_DAE_SINGLE(ConnectParam, connectParam)
#undef RUVIV_DAE_VALUE_SINGLE

public:
    using daeElement::daeElement;

    // This and the other single references stay null until a child of that type arrives.
    domSurface* surface = nullptr;
    domSampler1D* sampler1D = nullptr;
    domSampler2D* sampler2D = nullptr;
    domSampler3D* sampler3D = nullptr;
    domSamplerCUBE* samplerCUBE = nullptr;
    domSamplerRECT* samplerRECT = nullptr;
    domSamplerDEPTH* samplerDEPTH = nullptr;
// Pointers are enough here and are needed: the value classes derive from this class, so they
// cannot be complete types until it is.
#define RUVIV_DAE_VALUE_MEMBER(Kind, V, shape, n) dom##Kind##shape* value##Kind##shape = nullptr;
    RUVIV_DAE_VALUE_TYPES(RUVIV_DAE_VALUE_MEMBER)
#undef RUVIV_DAE_VALUE_MEMBER
    daeElementList<domAnnotate> annotate;
    domSemantic* semantic = nullptr;
    domModifier* modifier = nullptr;
    daeElementList<domUserType> userType;
    domArray* array = nullptr;
    domConnectParam* connectParam = nullptr;
};

// A value element: N values of its kind from the content, zero where none arrived.
template <typename V, int N> class daeElementParamValues : public daeElementParam
{
public:
    using daeElementParam::daeElementParam;

    // Overrides the content hook so that text goes straight into the fixed array, without a
    // growing list.
    void appendContent(const char* text, size_t length) override
    {
        // The kind is chosen at compile time from V, so bool, int32_t and float each get their own
        // parsing. The last two arguments are the half-open range of slots to fill, 16 of them for
        // domFloat4x4.
        parseStaticValues<typename daeKindOf<V>::Kind>(this, text, length, values, values + N);
    }
    // Points into the element itself, so it is valid only while the element lives; kValueCount
    // gives its length.
    const V* getValues() const { return values; }
    // Lets code that knows the type get the array length at compile time, 6 for domInt2x3.
    static constexpr int kValueCount = N;

private:
    // The empty braces set each slot to zero, or false for bool, which is what a reader sees where
    // the content was too short.
    V values[N] = {};
};

// Each value class adds only its identity and a destructor to the template. The using line can
// name the base without template arguments because the class is not itself a template.
#define RUVIV_DAE_VALUE_CLASS(Kind, V, shape, n)                                                             \
    class dom##Kind##shape final : public daeElementParamValues<V, n>                                        \
    {                                                                                                        \
        RUVIV_DAE_IDENTITY(Kind##shape)                                                                      \
                                                                                                             \
    public:                                                                                                  \
        using daeElementParamValues::daeElementParamValues;                                                  \
        ~dom##Kind##shape() override;                                                                        \
    };
// Must come after the template and its base, which are complete only from here on.
RUVIV_DAE_VALUE_TYPES(RUVIV_DAE_VALUE_CLASS)
#undef RUVIV_DAE_VALUE_CLASS

class domNewParam final : public daeElementParam
{
    RUVIV_DAE_IDENTITY(NewParam)

public:
    using daeElementParam::daeElementParam;
    ~domNewParam() override;
};

// Sets a parameter that exists elsewhere, so on top of the values it inherits it keeps two
// attribute texts to identify the target.
class domSetParam final : public daeElementParam
{
    RUVIV_DAE_IDENTITY(SetParam)

public:
    using daeElementParam::daeElementParam;
    ~domSetParam() override;
    void readAttributes(const char** attributes) override;

    // Kept as text; nothing in this class resolves it to an element.
    daeStringAttribute ref;
    daeStringAttribute program;
};

// A pass: its targets, clears, draws and shaders; its render states stay in the child chain.
class domPass final : public daeElement
{
    RUVIV_DAE_IDENTITY(Pass)
    RUVIV_DAE_LIST(Annotate, annotate)
    RUVIV_DAE_LIST(ColorTarget, colorTarget)
    RUVIV_DAE_LIST(DepthTarget, depthTarget)
    RUVIV_DAE_LIST(StencilTarget, stencilTarget)
    RUVIV_DAE_LIST(ColorClear, colorClear)
    RUVIV_DAE_LIST(DepthClear, depthClear)
    RUVIV_DAE_LIST(StencilClear, stencilClear)
    RUVIV_DAE_LIST(Draw, draw)
    RUVIV_DAE_LIST(Shader, shader)

public:
    using daeElement::daeElement;
    ~domPass() override;

    // Lists rather than single references, so repeated children of one type are all kept instead
    // of the last one replacing the others.
    daeElementList<domAnnotate> annotate;
    daeElementList<domColorTarget> colorTarget;
    daeElementList<domDepthTarget> depthTarget;
    daeElementList<domStencilTarget> stencilTarget;
    daeElementList<domColorClear> colorClear;
    daeElementList<domDepthClear> depthClear;
    daeElementList<domStencilClear> stencilClear;
    daeElementList<domDraw> draw;
    daeElementList<domShader> shader;
};

// Mixes both kinds of child: annotations and binds accumulate, while a second compiler target,
// name or options element takes the place of the first in its member.
class domShader final : public daeElement
{
    RUVIV_DAE_IDENTITY(Shader)
    RUVIV_DAE_LIST(Annotate, annotate)
    RUVIV_DAE_SINGLE(CompilerTarget, compilerTarget)
    RUVIV_DAE_SINGLE(Name, name)
    RUVIV_DAE_SINGLE(CompilerOptions, compilerOptions)
    RUVIV_DAE_LIST(Bind, bind)

public:
    using daeElement::daeElement;
    ~domShader() override;
    void readAttributes(const char** attributes) override;

    daeStringAttribute stage;
    daeElementList<domAnnotate> annotate;
    // Null when the shader has no such child, as are name and compilerOptions, so test before use.
    domCompilerTarget* compilerTarget = nullptr;
    domName* name = nullptr;
    domCompilerOptions* compilerOptions = nullptr;
    daeElementList<domBind> bind;
};

} // namespace Ruviv
