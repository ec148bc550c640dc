#pragma once

#include "collada/loader/PColladaDocumentObjects.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ruviv {
class PShaderGroup;
class PShaderInstance;
class PTexture;
} // namespace Ruviv

namespace Ruviv::PCollada {

// An "image": a texture loaded from its "source" file (or the database's texture of that name), or
// made of the hexadecimal texels of its text when it gives "format", "width" and "height".
class DAEImage final : public DAEBase
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // The load's failure for a file; 7 without file or inline texels; 6 for a width or height
    // below 1 or more texels than the text spells by over 64 KiB of texel bytes; 13 without memory.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    PTexture* texture = nullptr;
    const char* source = nullptr;
    const char* format = nullptr;
    bool isInline = false;
    int32_t height = 0;
    int32_t width = 0;
    int32_t depth = 1;

private:
    PResult readInline(const char* text, PDatabase* database);
};

// A "texture" item: the image its "COMMON" technique's "IMAGE" input names.
class DAETexture final : public DAEParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 7 without a "COMMON" technique, 19 without an image.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;

    DAEImage* image = nullptr;
    std::unique_ptr<DAEAsset> asset;
};

// A "material": the shader group of its shaders' "COMMON" technique (one of the loader's default
// groups by its program and texture count) or "Cg" technique (a group of its own), and an instance
// of it holding the material's colours and textures.
class DAEMaterial final : public DAEParameterGroup
{
public:
    static PClassDescriptor classDescriptor;
    const PClassDescriptor* getType() const override { return &classDescriptor; }
    // 6 for a shader without a "COMMON" or "Cg" technique or with other than one "COMMON" pass; 7
    // for an opaque "CONSTANT" program; 19 for a texture input that names nothing; 13 without memory.
    PResult read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader) override;
    PResult parseCommonProfile(const TiXmlElement* technique, PDatabase* database, PColladaLoader* loader);
    // A shader group of its own with a pass per "pass", each drawn by the programs its "program"
    // url names; their parameters give the group's defaults and, where the material or the pass's
    // program names them, the instance's values; each pass's textures (those with an image) bind to
    // the group's texture parameters in order. 6 without a pass, for a url of no program, an input
    // that is no "TEXTURE" or more textures than texture parameters; 19 for a texture of nothing.
    PResult parseCgProfile(const TiXmlElement* technique, PDatabase* database, PColladaLoader* loader);
    // Sets the instance's parameters named like the material's, its "diffuse" and "ambient" seen
    // through the transparency, and its texture parameters to the textures in order. 5 when the
    // instance has no group.
    PResult applyCommonParameters(PShaderInstance* instance) const;
    const DAEParameterGroup& effectiveParameters() const override { return parameterSource(); }

    PShaderGroup* shaderGroup = nullptr;
    PShaderInstance* shaderInstance = nullptr;
    std::unique_ptr<DAEAsset> asset;
    // One place per "input" of the pass; the textures first, in order, then null places.
    std::vector<DAETexture*> textures;

private:
    // The "TRANSPARENT" colour scaled by "TRANSPARENCY".
    void transparency(float mask[3]) const;
    // The parameters read from a pass's "program", which replace the material's own.
    std::unique_ptr<DAEParameterGroup> programParameters;
    const DAEParameterGroup& parameterSource() const
    {
        return programParameters ? *programParameters : static_cast<const DAEParameterGroup&>(*this);
    }
};

} // namespace Ruviv::PCollada
