#pragma once

#include "collada/loader/PColladaDocumentObjects.h"

#include <cstdint>
#include <memory>

namespace Ruviv::PCollada {

// A "camera": its projection and planes from the parameters of its "COMMON" technique's optics
// program. Angles are in degrees as the document writes them.
class DAECamera final : public DAEParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 without a "COMMON" technique, its "optics" or the optics' "program"; a parameter's failure
    // otherwise. Without "XFOV" the x field of view is the y one; other missing values stay 0.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;
    const DAEParameterGroup& effectiveParameters() const override
    {
        return programParameters ? *programParameters : static_cast<const DAEParameterGroup&>(*this);
    }

    bool perspective = true;
    std::unique_ptr<DAEAsset> asset;
    float xFieldOfView = 0.0f;
    float yFieldOfView = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;

private:
    // The program's parameters, which stand in for the camera's own.
    std::unique_ptr<DAEParameterGroup> programParameters;
};

// A "light": its kind (0 point, 1 directional, 2 ambient, 3 spot) and colour.
class DAELight final : public DAEParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 for a "type" other than "POINT", "DIRECTIONAL", "AMBIENT" and "SPOT". The colour comes from
    // "diffuse" of type "ColorRGBA", else "color" of a float type, else, for an ambient light,
    // "ambient" of a float type; its red, green and blue are clamped to 0 to 1.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    std::unique_ptr<DAEAsset> asset;
    float color[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    uint32_t lightType = 2;
};

} // namespace Ruviv::PCollada
