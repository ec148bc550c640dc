#pragma once

#include "collada/dom/daeContent.h"
#include "math/Vectormath.h"

namespace Ruviv {

struct PDaeAnimationOverrideBinding;

// Bits of getAffectedComponents: the parts of a node transform an element changes.
enum : uint32_t {
    kTransformAffectsTranslation = 1,
    kTransformAffectsRotation = 2,
    kTransformAffectsScale = 4,
};

// Base of the six transform elements. Their values arrive as content; refresh turns them into the
// prepared values getMatrix builds from (before refresh those are zero, or the identity for a
// matrix). Angles are in degrees; axes are used as given, not normalised.
class daeElementTransform : public daeElement
{
public:
    using daeElement::daeElement;

    // Writes the element's matrix (four columns, a point transformed as matrix times point) into the
    // result and returns it. With a binding, each prepared value is first replaced by the binding's
    // value at the time for its component number (its position in the content), which is the value
    // itself when that component is not animated.
    Vectormath::Aos::Matrix4& getMatrix(Vectormath::Aos::Matrix4& result,
                                        const PDaeAnimationOverrideBinding* binding = nullptr,
                                        float time = 0.0f) const;
    // The length of a row when the values are addressed by two indices, else 0.
    virtual uint32_t getRowLength() const = 0;
    virtual uint32_t getValueCount() const = 0;
    // kTransformAffects bits.
    virtual uint32_t getAffectedComponents() const = 0;
    // Rebuilds the prepared values from the parsed values.
    virtual void refresh() = 0;

    static constexpr uint32_t kMaxValueCount = 16;

protected:
    // The prepared values by component number, getValueCount of them.
    virtual void getPreparedValues(float* prepared) const = 0;
    // The matrix of the values by component number.
    virtual void buildMatrix(const float* prepared, Vectormath::Aos::Matrix4& result) const = 0;
};

// The transforms' common shape: N values filled from the content in document order.
template <int N> class daeTransformValues : public daeElementTransform
{
public:
    using daeElementTransform::daeElementTransform;

    void appendContent(const char* text, size_t length) override
    {
        parseStaticValues<daeFloatKind>(this, text, length, values, values + N);
    }
    uint32_t getValueCount() const override { return N; }
    const float* getValues() const { return values; }

protected:
    float values[N] = {};
};

// A translation by (x, y, z).
class domTranslate final : public daeTransformValues<3>
{
    RUVIV_DAE_IDENTITY(Translate)

public:
    using daeTransformValues::daeTransformValues;
    ~domTranslate() override;
    uint32_t getRowLength() const override { return 0; }
    uint32_t getAffectedComponents() const override { return kTransformAffectsTranslation; }
    void refresh() override;

    Vectormath::Aos::Vector3 translation{0.0f};

protected:
    void getPreparedValues(float* prepared) const override;
    void buildMatrix(const float* prepared, Vectormath::Aos::Matrix4& result) const override;
};

// A right-hand rotation by an angle about an axis.
class domRotate final : public daeTransformValues<4>
{
    RUVIV_DAE_IDENTITY(Rotate)

public:
    using daeTransformValues::daeTransformValues;
    ~domRotate() override;
    uint32_t getRowLength() const override { return 0; }
    uint32_t getAffectedComponents() const override { return kTransformAffectsRotation; }
    void refresh() override;

    Vectormath::Aos::Vector3 axis{0.0f};
    float angle = 0.0f;

protected:
    void getPreparedValues(float* prepared) const override;
    void buildMatrix(const float* prepared, Vectormath::Aos::Matrix4& result) const override;
};

// A scale by (x, y, z); an empty scale scales by 0.
class domScale final : public daeTransformValues<3>
{
    RUVIV_DAE_IDENTITY(Scale)

public:
    using daeTransformValues::daeTransformValues;
    ~domScale() override;
    uint32_t getRowLength() const override { return 0; }
    uint32_t getAffectedComponents() const override { return kTransformAffectsScale; }
    void refresh() override;

    Vectormath::Aos::Vector3 scale{0.0f};

protected:
    void getPreparedValues(float* prepared) const override;
    void buildMatrix(const float* prepared, Vectormath::Aos::Matrix4& result) const override;
};

// A matrix written row by row.
class domMatrix final : public daeTransformValues<16>
{
    RUVIV_DAE_IDENTITY(Matrix)

public:
    using daeTransformValues::daeTransformValues;
    ~domMatrix() override;
    uint32_t getRowLength() const override { return 4; }
    uint32_t getAffectedComponents() const override
    {
        return kTransformAffectsTranslation | kTransformAffectsRotation | kTransformAffectsScale;
    }
    void refresh() override;

    Vectormath::Aos::Matrix4 matrix = Vectormath::Aos::Matrix4::identity();

protected:
    void getPreparedValues(float* prepared) const override;
    void buildMatrix(const float* prepared, Vectormath::Aos::Matrix4& result) const override;
};

// An object at the eye looking along its negative z axis at the interest point.
class domLookat final : public daeTransformValues<9>
{
    RUVIV_DAE_IDENTITY(Lookat)

public:
    using daeTransformValues::daeTransformValues;
    ~domLookat() override;
    uint32_t getRowLength() const override { return 3; }
    uint32_t getAffectedComponents() const override
    {
        return kTransformAffectsTranslation | kTransformAffectsRotation;
    }
    void refresh() override;

    Vectormath::Aos::Vector3 eye{0.0f};
    Vectormath::Aos::Vector3 interest{0.0f};
    Vectormath::Aos::Vector3 up{0.0f};

protected:
    void getPreparedValues(float* prepared) const override;
    void buildMatrix(const float* prepared, Vectormath::Aos::Matrix4& result) const override;
};

// A skew: a point p becomes p + translation axis * (tan(angle) * rotation axis . p).
class domSkew final : public daeTransformValues<7>
{
    RUVIV_DAE_IDENTITY(Skew)

public:
    using daeTransformValues::daeTransformValues;
    ~domSkew() override;
    uint32_t getRowLength() const override { return 0; }
    uint32_t getAffectedComponents() const override
    {
        return kTransformAffectsTranslation | kTransformAffectsRotation | kTransformAffectsScale;
    }
    void refresh() override;

    float angle = 0.0f;
    Vectormath::Aos::Vector3 rotationAxis{0.0f};
    Vectormath::Aos::Vector3 translationAxis{0.0f};

protected:
    void getPreparedValues(float* prepared) const override;
    void buildMatrix(const float* prepared, Vectormath::Aos::Matrix4& result) const override;
};

} // namespace Ruviv
