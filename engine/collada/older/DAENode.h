#pragma once

#include "collada/loader/PColladaDocumentObjects.h"
#include "math/Vectormath.h"

#include <memory>
#include <vector>

namespace Ruviv {
class PNode;
} // namespace Ruviv

namespace Ruviv::PCollada {

// One transform element of a node. Numbers its text does not give are 0.
class DAENodeTransform : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // Stores "sid" and the base attributes, then the values of the element's text: 6 when its first
    // child is not text.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;
    // Combines the transform into the matrix.
    virtual void apply(Vectormath::Aos::Matrix4& matrix) const = 0;

    const char* sid = nullptr;

protected:
    virtual void readValues(const char* text, PColladaLoader* loader) = 0;
};

class DAENodeTranslate final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // matrix × the translation.
    void apply(Vectormath::Aos::Matrix4& matrix) const override;

    float vector[3] = {};

private:
    void readValues(const char* text, PColladaLoader* loader) override;
};

class DAENodeRotate final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // matrix × the rotation by the angle about the axis as written (not normalised).
    void apply(Vectormath::Aos::Matrix4& matrix) const override;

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
    void apply(Vectormath::Aos::Matrix4& matrix) const override;

    float factors[3] = {};

private:
    void readValues(const char* text, PColladaLoader* loader) override;
};

class DAENodeSkew final : public DAENodeTransform
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // matrix × (identity + translation axis × (rotation axis × tan(angle)) as a row).
    void apply(Vectormath::Aos::Matrix4& matrix) const override;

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
    void apply(Vectormath::Aos::Matrix4& matrix) const override;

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
    // Replaces the matrix by the frame of a camera at the eye looking at the interest point.
    void apply(Vectormath::Aos::Matrix4& matrix) const override;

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
    void appendTransform(std::unique_ptr<DAENodeTransform> transform)
    {
        transforms.push_back(std::move(transform));
    }
    // The product of the transforms in order, from the identity.
    Vectormath::Aos::Matrix4 evaluateMatrix() const;

    PNode* engineNode = nullptr;
    bool joint = false;

private:
    std::vector<std::unique_ptr<DAENodeTransform>> transforms;
};

} // namespace Ruviv::PCollada
