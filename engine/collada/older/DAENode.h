#pragma once

#include "collada/loader/PColladaDocumentObjects.h"
#include "math/Vectormath.h"

#include <memory>
#include <vector>

namespace Ruviv {
class PNode;
} // namespace Ruviv

namespace Ruviv::PCollada {

class DAEAnimationOverrideBinding;

// One transform element of a node. Numbers its text does not give are 0.
class DAENodeTransform : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // Stores "sid" and the base attributes, then the values of the element's text: 6 when its first
    // child is not text.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;
    // Combines the transform into the matrix, each of its values replaced by the binding's value at
    // the time when a binding is given.
    void apply(Vectormath::Aos::Matrix4& matrix, const DAEAnimationOverrideBinding* binding = nullptr,
               float time = 0.0f) const;
    // Bits of the engine channels the transform feeds: 1 translation, 2 rotation, 4 scale.
    virtual uint32_t getAnimationKinds() const = 0;
    // The row length of a two-index animation target (0 where there is none).
    virtual uint32_t getRowLength() const { return 0; }
    // The number of values an animation can drive (at most kMaxValues), and the values in that order.
    virtual uint32_t getValueCount() const = 0;
    virtual void getValues(float* values) const = 0;
    // Combines the transform of those values into the matrix.
    virtual void compose(Vectormath::Aos::Matrix4& matrix, const float* values) const = 0;

    static constexpr uint32_t kMaxValues = 16;
    const char* sid = nullptr;

protected:
    virtual void readValues(const char* text, PColladaLoader* loader) = 0;
};

class DAENodeTranslate final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    uint32_t getAnimationKinds() const override { return 1; }
    uint32_t getValueCount() const override { return 3; }
    void getValues(float* values) const override;
    // matrix × the translation.
    void compose(Vectormath::Aos::Matrix4& matrix, const float* values) const override;

    float vector[3] = {};

private:
    void readValues(const char* text, PColladaLoader* loader) override;
};

class DAENodeRotate final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    uint32_t getAnimationKinds() const override { return 2; }
    uint32_t getValueCount() const override { return 4; }
    void getValues(float* values) const override;
    // matrix × the rotation by the angle about the axis as written (not normalised).
    void compose(Vectormath::Aos::Matrix4& matrix, const float* values) const override;

    float axis[3] = {};
    float angle = 0.0f;

private:
    // Axis then angle from version 1.1.0; angle then axis before.
    void readValues(const char* text, PColladaLoader* loader) override;
};

class DAENodeScale final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    uint32_t getAnimationKinds() const override { return 4; }
    uint32_t getValueCount() const override { return 3; }
    void getValues(float* values) const override;
    void compose(Vectormath::Aos::Matrix4& matrix, const float* values) const override;

    float factors[3] = {};

private:
    void readValues(const char* text, PColladaLoader* loader) override;
};

class DAENodeSkew final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    uint32_t getAnimationKinds() const override { return 7; }
    uint32_t getValueCount() const override { return 7; }
    void getValues(float* values) const override;
    // matrix × (identity + translation axis × (rotation axis × tan(angle)) as a row).
    void compose(Vectormath::Aos::Matrix4& matrix, const float* values) const override;

    float angle = 0.0f;
    // Both normalised once read (a zero axis stays zero).
    float rotationAxis[3] = {};
    float translationAxis[3] = {};

private:
    void readValues(const char* text, PColladaLoader* loader) override;
};

class DAENodeMatrix final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    uint32_t getAnimationKinds() const override { return 7; }
    uint32_t getRowLength() const override { return 4; }
    uint32_t getValueCount() const override { return 16; }
    void getValues(float* values) const override;
    void compose(Vectormath::Aos::Matrix4& matrix, const float* values) const override;

    // Row by row, as the document writes them.
    float values[16] = {};

private:
    void readValues(const char* text, PColladaLoader* loader) override;
};

class DAENodeLookat final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    uint32_t getAnimationKinds() const override { return 3; }
    uint32_t getRowLength() const override { return 3; }
    uint32_t getValueCount() const override { return 9; }
    void getValues(float* values) const override;
    // Replaces the matrix by the frame of a camera at the eye looking at the interest point.
    void compose(Vectormath::Aos::Matrix4& matrix, const float* values) const override;

    float eye[3] = {};
    float interest[3] = {};
    float up[3] = {};

private:
    void readValues(const char* text, PColladaLoader* loader) override;
};

// A "scene" or "node": the engine node made of it (the database's) and its transforms in document
// order (owned).
class DAENode final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    DAENode(PNode* engineNode, bool joint) : engineNode(engineNode), joint(joint) {}
    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // The first transform whose sid is the text, letter case kept; null when none is.
    DAENodeTransform* findTransformBySid(const char* transformSid) const;
    size_t getTransformCount() const { return transforms.size(); }
    void appendTransform(std::unique_ptr<DAENodeTransform> transform)
    {
        transforms.push_back(std::move(transform));
    }
    // The product of the transforms in order, from the identity; a transform with bindings takes
    // the values of the last binding of the list that animates it at the time.
    Vectormath::Aos::Matrix4 evaluateMatrix(const DAEAnimationOverrideBinding* const* bindings = nullptr,
                                            uint32_t bindingCount = 0, float time = 0.0f) const;

    PNode* engineNode = nullptr;
    bool joint = false;

private:
    std::vector<std::unique_ptr<DAENodeTransform>> transforms;
};

} // namespace Ruviv::PCollada
