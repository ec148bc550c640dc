/*
 * Reads images, textures and materials, and builds the engine textures and shader instances they
 * stand for. The objects form a chain: a material's pass names textures, a texture names an image,
 * and an image holds the engine texture, each link resolved through the loader by reference. For a
 * "COMMON" technique the material picks a shader group by program, texture count and transparency,
 * creates an instance of it and then copies colours and textures into that instance. Parameters
 * read from the pass's program replace the material's own, so they must be in place before
 * transparency or colours are worked out.
 */
#include "collada/older/DAEMaterial.h"

#include "collada/import14/colladaPrintf.h"
#include "collada/loader/PColladaLoader.h"
#include "collada/loader/PColladaPaths.h"
#include "collada/older/DAEInputGroup.h"
#include "collada/older/DAETextParsers.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"
#include "render/PTexture.h"

#include <cstring>
#include <tinyxml.h>

namespace Ruviv::PCollada {

PClassDescriptor DAEImage::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAETexture::classDescriptor(&DAEParameterGroup::classDescriptor);
PClassDescriptor DAEMaterial::classDescriptor(&DAEParameterGroup::classDescriptor);

namespace {

// Texel bytes an inline image may have beyond those its text spells (which are 0), so a short
// document cannot ask for a huge texture.
constexpr uint64_t kInlineSlackBytes = 65536;

// The fallback serves only a missing attribute; one whose text is no number gives 0.
int32_t intAttribute(const TiXmlElement* element, const char* name, int32_t fallback)
{
    const char* text = element->Attribute(name);
    return text != nullptr ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : fallback;
}

// The value of one hexadecimal digit as the older files write them: above '9' the code minus 55.
uint8_t hexDigit(char c)
{
    // '7' is 55 - 48 = 7 and 'C' is 67 - 55 = 12.
    return static_cast<uint8_t>(c > '9' ? c - 55 : c - 48);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An "asset" child read into its own object; its read result is not looked at.
PResult readAsset(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader,
                  std::unique_ptr<DAEAsset>& asset)
{
    // Without an "asset" child this succeeds and leaves the pointer as it was.
    if (const TiXmlElement* child = element->FirstChildElement("asset")) {
        asset.reset(new DAEAsset);
        if (asset == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        (void)asset->read(child, database, loader);
    }
    return PE_RESULT_NO_ERROR;
}

// Up to count floats of a parameter's value, over what the destination held.
void readValue(const DAEParameter* parameter, float* destination, uint32_t count)
{
    // A missing parameter leaves the destination untouched, so callers set their default there
    // first.
    if (parameter != nullptr && parameter->value != nullptr) {
        parseFloats(destination, parameter->value, count);
    }
}

} // namespace

// A "source" takes precedence over inline texels, which are considered only when that attribute is
// absent.
PResult DAEImage::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    source = element->Attribute("source");
    format = element->Attribute("format");
    height = intAttribute(element, "height", 0);
    width = intAttribute(element, "width", 0);
    depth = intAttribute(element, "depth", 1);
    // Only the presence of the attributes counts here; readInline checks the sizes themselves.
    // Depth is not asked for, since it has a default.
    isInline = format != nullptr && element->Attribute("height") != nullptr &&
               element->Attribute("width") != nullptr;
    if (source != nullptr) {
        // An object of that name already in the database is used without loading the file, but
        // only if it really is a texture; the cast below relies on that check.
        PObject* named = database->findObject(source);
        if (named != nullptr && named->isA(&PTexture::classDescriptor)) {
            texture = static_cast<PTexture*>(named);
            return PE_RESULT_NO_ERROR;
        }
        PResult loaded = PE_RESULT_NO_ERROR;
        texture = loadTextureFromColladaPath(source, database, &loaded);
        // A null texture is turned into an error even when the loader reported none, so success
        // here means that a texture is set.
        return texture != nullptr             ? PE_RESULT_NO_ERROR
               : loaded != PE_RESULT_NO_ERROR ? loaded
                                              : PE_RESULT_NOT_FOUND;
    }
    const char* text = getElementText(element);
    if (!isInline || text == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    return readInline(text, database);
}

PResult DAEImage::readInline(const char* text, PDatabase* database)
{
    // The sign is checked first because a negative size would become huge when made unsigned; the
    // 64-bit product of two positive 32-bit sizes times 4 cannot overflow. Two characters spell
    // one byte: 256 x 256 texels need 262144 bytes, of which 65536 may be absent, so the text must
    // have at least 393216 characters. 64 x 64 needs 16384 bytes and passes with any text.
    if (width <= 0 || height <= 0 ||
        uint64_t(width) * uint64_t(height) * 4 > std::strlen(text) / 2 + kInlineSlackBytes) {
        colladaPrintf("Ruviv::PCollada::DAEImage: an inline image of %d x %d texels\n", width, height);
        return PE_RESULT_CORRUPT_DATA;
    }
    PTexture* made = nullptr;
    const PResult result = database->createObject(
        PUniqueName(database, "%s", getName() != nullptr ? getName() : "image").c_str(), made);
    // The pointer decides whether creation worked; the result only supplies the reason, with out
    // of memory standing in when it gives none.
    if (made == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    texture = made;
    const PResult initialised = made->initialise2D(uint32_t(width), uint32_t(height), kTexelFormatU8x4, 0);
    // The texel memory is asked for only after a successful initialisation, so a null pointer here
    // covers both failures.
    uint8_t* texels = initialised == PE_RESULT_NO_ERROR ? made->getImageData(0) : nullptr;
    if (texels == nullptr) {
        return initialised != PE_RESULT_NO_ERROR ? initialised : PE_RESULT_OUT_OF_MEMORY;
    }
    // Texels past the end of the text are 0.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
    std::memset(texels, 0, bytes);
    const char* at = text;
    // Each pass writes one byte, high digit first: "3C" gives 3 * 16 + 12 = 60. White space may
    // stand between bytes but not between the two digits of one.
    for (uint64_t i = 0; i < bytes; ++i) {
        while (isSpace(*at)) {
            ++at;
        }
        // Stops at the end of the text or at a single leftover digit, which is dropped. Testing
        // at[0] first keeps at[1] from being read beyond the terminator.
        if (at[0] == '\0' || at[1] == '\0') {
            break;
        }
        texels[i] = static_cast<uint8_t>(hexDigit(at[0]) << 4 | hexDigit(at[1]));
        at += 2;
    }
    return PE_RESULT_NO_ERROR;
}

PResult DAETexture::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEParameterGroup::read(element, database, loader);
    if (result == PE_RESULT_NO_ERROR) {
        result = readAsset(element, database, loader, asset);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const TiXmlElement* technique = findTechnique(element, "COMMON");
    if (technique == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    // The first "IMAGE" input decides. If it names nothing, or an object that is no image, later
    // ones are not tried and the read ends with not found.
    for (const TiXmlElement* input = technique->FirstChildElement("input"); input != nullptr;
         input = input->NextSiblingElement("input")) {
        const char* semantic = input->Attribute("semantic");
        if (semantic != nullptr && std::strcmp(semantic, "IMAGE") == 0) {
            DAEBase* named = resolveReference(loader, input->Attribute("source"));
            image = named != nullptr && named->isA(&DAEImage::classDescriptor) ? static_cast<DAEImage*>(named)
                                                                               : nullptr;
            break;
        }
    }
    return image != nullptr ? PE_RESULT_NO_ERROR : PE_RESULT_NOT_FOUND;
}

PResult DAEMaterial::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEParameterGroup::read(element, database, loader);
    if (result == PE_RESULT_NO_ERROR) {
        result = readAsset(element, database, loader, asset);
    }
    // Shaders are handled in document order until one fails. Each "COMMON" one sets the group,
    // textures and instance anew, so with several of them the last stays in effect. A material
    // without a "shader" succeeds with no group or instance.
    for (const TiXmlElement* shader = element->FirstChildElement("shader");
         shader != nullptr && result == PE_RESULT_NO_ERROR; shader = shader->NextSiblingElement("shader")) {
        const TiXmlElement* common = findTechnique(shader, "COMMON");
        // "Cg" is looked for only when there is no "COMMON" technique, so a shader that offers
        // both uses "COMMON".
        const TiXmlElement* cg = common == nullptr ? findTechnique(shader, "Cg") : nullptr;
        result = common != nullptr ? parseCommonProfile(common, database, loader)
                 : cg != nullptr   ? parseCgProfile(cg, database, loader)
                                   : PE_RESULT_CORRUPT_DATA;
    }
    return result;
}

// Both parameters are needed for any transparency: if either is missing its factor stays 0 and the
// mask is 0, meaning opaque. A white colour with an amount of 0.25 gives 0.25 in each channel.
void DAEMaterial::transparency(float mask[3]) const
{
    float amount = 0.0f;
    readValue(parameterSource().findParameter("TRANSPARENCY"), &amount, 1);
    float colour[3] = {0.0f, 0.0f, 0.0f};
    readValue(parameterSource().findParameter("TRANSPARENT"), colour, 3);
    for (int i = 0; i < 3; ++i) {
        mask[i] = colour[i] * amount;
    }
}

PResult DAEMaterial::parseCommonProfile(const TiXmlElement* technique, PDatabase* database,
                                        PColladaLoader* loader)
{
    if (countChildElements(technique, "pass") != 1) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const TiXmlElement* pass = technique->FirstChildElement("pass");
    // The textures are counted before anything is resolved, because the loader's shader groups are
    // chosen by that count.
    uint32_t textureCount = 0;
    for (const TiXmlElement* input = pass->FirstChildElement("input"); input != nullptr;
         input = input->NextSiblingElement("input")) {
        const char* semantic = input->Attribute("semantic");
        textureCount += semantic != nullptr && std::strcmp(semantic, "TEXTURE") == 0 ? 1 : 0;
    }
    // Clears the group of an earlier shader, so that null below reliably means that this pass
    // chose none.
    shaderGroup = nullptr;
    if (const TiXmlElement* program = pass->FirstChildElement("program")) {
        programParameters.reset(new DAEParameterGroup);
        if (programParameters == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // Must come before the call to transparency, which looks in these parameters as soon as
        // they exist.
        const PResult result = programParameters->read(program, database, loader);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (const char* url = program->Attribute("url")) {
            float mask[3];
            transparency(mask);
            // The sum of squares is above 0 as soon as one channel of the mask is not 0, whatever
            // its sign.
            const bool blended = mask[0] * mask[0] + mask[1] * mask[1] + mask[2] * mask[2] > 0.0f;
            if (std::strcmp(url, "PHONG") == 0) {
                shaderGroup = blended ? loader->getBlendedPhongShaderGroup(textureCount, database)
                                      : loader->getPhongShaderGroup(textureCount, database);
            } else if (std::strcmp(url, "LAMBERT") == 0) {
                shaderGroup = blended ? loader->getBlendedLambertShaderGroup(textureCount, database)
                                      : loader->getLambertShaderGroup(textureCount, database);
            } else if (std::strcmp(url, "CONSTANT") == 0 && !blended) {
                // Only an opaque "CONSTANT" ends the read. A blended one goes on with no group
                // chosen and gets the built-in group below.
                return PE_RESULT_INSUFFICIENT_INFORMATION;
            }
        }
    }
    // Reached with null when the pass has no program, the program has no url or one not handled
    // above, or the loader returned no group.
    if (shaderGroup == nullptr) {
        colladaPrintf(
            "DAEMaterial::parseCommonProfile: Material has no contents, defaulting to untextured shader for "
            "material %s\n",
            getName() != nullptr ? getName() : "(null)");
        shaderGroup = getBuiltInShaderGroup(0);
        if (shaderGroup == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
    }
    textures.clear();
    for (const TiXmlElement* input = pass->FirstChildElement("input"); input != nullptr;
         input = input->NextSiblingElement("input")) {
        textures.push_back(nullptr);
    }
    // place cannot run past the end, since the loop above made a place for every input, textures
    // or not. Inputs that are skipped here leave their null places at the back.
    size_t place = 0;
    for (const TiXmlElement* input = pass->FirstChildElement("input"); input != nullptr;
         input = input->NextSiblingElement("input")) {
        const char* semantic = input->Attribute("semantic");
        if (semantic == nullptr || std::strcmp(semantic, "TEXTURE") != 0) {
            continue;
        }
        DAEBase* named = resolveReference(loader, input->Attribute("source"));
        if (named == nullptr || !named->isA(&DAETexture::classDescriptor)) {
            return PE_RESULT_NOT_FOUND;
        }
        textures[place++] = static_cast<DAETexture*>(named);
    }
    const char* identifier = loader->getObjectIdentifier(this);
    PResult result = PE_RESULT_NO_ERROR;
    // The instance is named after the identifier the loader knows this material by, with a fixed
    // name when there is none; PUniqueName builds the object name from it against the database.
    shaderInstance = shaderGroup->createShaderInstance(
        database,
        PUniqueName(database, "%s", identifier != nullptr ? identifier : "unnamedColladaMaterial").c_str(),
        &result);
    if (shaderInstance == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    // Comes last because it reads the textures and parameters gathered above.
    return applyCommonParameters(shaderInstance);
}

PResult DAEMaterial::applyCommonParameters(PShaderInstance* instance) const
{
    const PShaderGroup* group = instance != nullptr ? instance->getShaderGroup() : nullptr;
    if (group == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const DAEParameterGroup& parameters = parameterSource();
    // Driven by the group's parameters: a document parameter the group does not define is passed
    // over, and a group parameter the document does not give a value for is left as the instance
    // has it.
    for (uint32_t i = 0; i < group->getParameterCount(); ++i) {
        const PShaderParameterDefinition* definition = group->getParameterDefinition(i);
        const DAEParameter* parameter = definition != nullptr && definition->name != nullptr
                                            ? parameters.findParameter(definition->name)
                                            : nullptr;
        if (parameter == nullptr || parameter->value == nullptr) {
            continue;
        }
        const PDataType* dataType = getRenderDataType(definition->format);
        // An unknown data type is treated as four components, and the count is capped at 4 below
        // because value holds no more.
        const uint32_t components = dataType != nullptr ? dataType->getComponentCount() : 4;
        // Components the document does not supply stay 1: "0.2 0.4 0.6" for a three-component
        // parameter is set as (0.2, 0.4, 0.6, 1).
        float value[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        parseFloats(value, parameter->value, components < 4 ? components : 4);
        (void)instance->setParameterVector4(i,
                                            Vectormath::Aos::Vector4(value[0], value[1], value[2], value[3]));
    }
    float mask[3];
    transparency(mask);
    // The share of each channel that remains after transparency. The luminance weights add up to
    // 1, so a grey mask of 0.25 has a luminance of 0.25.
    const float open[3] = {1.0f - mask[0], 1.0f - mask[1], 1.0f - mask[2]};
    const float luminance = 0.212671f * mask[0] + 0.71516f * mask[1] + 0.072169f * mask[2];
    const DAEParameter* diffuse = parameters.findParameter("DIFFUSE");
    // Fewer than three numbers are no colour, and "diffuse" is then not set here. With a diffuse
    // red of 0.8 and a grey mask of 0.25, red becomes 0.8 * 0.75 = 0.6 and the fourth component
    // 0.75. This follows the loop above, so it replaces a "diffuse" set there.
    if (diffuse != nullptr && countTokens(diffuse->value) >= 3) {
        float d[3] = {0.0f, 0.0f, 0.0f};
        parseFloats(d, diffuse->value, 3);
        (void)instance->setParameterVector4ByName(
            "diffuse",
            Vectormath::Aos::Vector4(d[0] * open[0], d[1] * open[1], d[2] * open[2], 1.0f - luminance), 0);
    }
    // Scaled like the diffuse colour, but the fourth component is 0, so opacity is carried by
    // "diffuse" alone.
    const DAEParameter* ambient = parameters.findParameter("AMBIENT");
    if (ambient != nullptr && countTokens(ambient->value) >= 3) {
        float a[3] = {0.0f, 0.0f, 0.0f};
        parseFloats(a, ambient->value, 3);
        (void)instance->setParameterVector4ByName(
            "ambient", Vectormath::Aos::Vector4(a[0] * open[0], a[1] * open[1], a[2] * open[2], 0.0f), 0);
    }
    // next only moves forward, pairing textures with texture parameters in order. If parameters 1
    // and 3 are the texture ones, the first texture goes to 1 and the second to 3.
    uint32_t next = 0;
    for (const DAETexture* texture : textures) {
        while (next < group->getParameterCount() &&
               (group->getParameterDefinition(next) == nullptr ||
                group->getParameterDefinition(next)->type != kShaderParameterTexture)) {
            ++next;
        }
        // Textures beyond the group's last texture parameter are left out without an error.
        if (next >= group->getParameterCount()) {
            break;
        }
        // A null place, left by an input that is no texture, does not use up a parameter.
        if (texture == nullptr) {
            continue;
        }
        // A texture without a loaded image binds nothing but still uses up its parameter, so the
        // textures after it keep their places.
        if (texture->image != nullptr && texture->image->texture != nullptr) {
            (void)instance->setParameterObject(next, texture->image->texture, getDefaultLinkHandler());
        }
        ++next;
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::PCollada
