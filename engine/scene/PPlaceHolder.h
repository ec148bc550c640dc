#pragma once

#include "core/PObject.h"
#include "math/Vectormath.h"

namespace Ruviv {

// A marker a content tool leaves in a database: a transform and a size with no behaviour of their
// own, for the application to find and interpret. The point, cube and sphere kinds differ only in
// their class. Not locked (the database's lock holder edits it).
class PPlaceHolder : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    // Child element holding the transform as 16 floats, column by column.
    static PClassDescriptor transformClass;

    using PObject::PObject;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    const Vectormath::Aos::Matrix4& getTransform() const { return transform; }
    void setTransform(const Vectormath::Aos::Matrix4& value) { transform = value; }
    float getSizeX() const { return sizeX; }
    float getSizeY() const { return sizeY; }
    float getSizeZ() const { return sizeZ; }
    void setSizeX(float value) { sizeX = value; }
    void setSizeY(float value) { sizeY = value; }
    void setSizeZ(float value) { sizeZ = value; }

    // "sizeX", "sizeY", "sizeZ" (each required), the object's part, then "PLACEHOLDERTRANSFORM".
    // PE_RESULT_CORRUPT_DATA for a missing size or transform.
    [[nodiscard]] PResult load(PParser& parser) override;
    // The three sizes, the object's part, the transform. The first failure.
    [[nodiscard]] PResult save(PParser& parser) override;
    // The object's copy, then the transform and the sizes.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

private:
    Vectormath::Aos::Matrix4 transform = Vectormath::Aos::Matrix4::identity();
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    float sizeZ = 0.0f;
};

// A placeholder that marks a point.
class PPlaceHolderPoint : public PPlaceHolder
{
public:
    static PClassDescriptor classDescriptor;
    using PPlaceHolder::PPlaceHolder;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

// A placeholder that marks a box.
class PPlaceHolderCube : public PPlaceHolder
{
public:
    static PClassDescriptor classDescriptor;
    using PPlaceHolder::PPlaceHolder;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

// A placeholder that marks a sphere.
class PPlaceHolderSphere : public PPlaceHolder
{
public:
    static PClassDescriptor classDescriptor;
    using PPlaceHolder::PPlaceHolder;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
};

} // namespace Ruviv
