/*
 * Reads camera and light elements. Both first let DAEParameterGroup read their parameters, which
 * the later lookups depend on, and then read an optional asset. The camera goes on to the optics
 * program of its common technique for its projection values, while the light settles its type and
 * then searches its parameters for a colour.
 */
#include "collada/older/DAECamera.h"

#include "collada/older/DAETextParsers.h"
#include "core/PDataType.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <tinyxml.h>

namespace Ruviv::PCollada {

PClassDescriptor DAECamera::classDescriptor(&DAEParameterGroup::classDescriptor);
PClassDescriptor DAELight::classDescriptor(&DAEParameterGroup::classDescriptor);

namespace {

// Reads the element's "asset" child, when it has one, into a new asset; its own result is not
// checked. 13 without memory.
PResult readAsset(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader,
                  std::unique_ptr<DAEAsset>& asset)
{
    const TiXmlElement* child = element->FirstChildElement("asset");
    if (child == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    asset.reset(new DAEAsset);
    if (!asset) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    (void)asset->read(child, database, loader);
    return PE_RESULT_NO_ERROR;
}

// The number of floats of a parameter whose type names a float render data type; 0 otherwise.
uint32_t floatComponents(const DAEParameter* parameter)
{
    // Accepts the result of findParameter unchecked; a missing parameter gives the same 0 as an
    // unsuitable type, which makes the light try its next source.
    if (parameter == nullptr || parameter->value == nullptr || parameter->type == nullptr) {
        return 0;
    }
    const PDataType* type = getRenderDataType(findRenderDataTypeId(parameter->type));
    if (type == nullptr || type->getBaseType() != kDataTypeFloat) {
        return 0;
    }
    // Capped at the four values a light colour is read with, so a type of 16 components counts as
    // 4.
    return std::min<uint32_t>(type->getComponentCount(), 4);
}

} // namespace

PResult DAECamera::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEParameterGroup::read(element, database, loader);
    if (result == PE_RESULT_NO_ERROR) {
        result = readAsset(element, database, loader, asset);
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const TiXmlElement* technique = findTechnique(element, "COMMON");
    const TiXmlElement* optics = technique != nullptr ? technique->FirstChildElement("optics") : nullptr;
    const TiXmlElement* program = optics != nullptr ? optics->FirstChildElement("program") : nullptr;
    // The chain above passes null along, so this one test covers a missing technique, optics or
    // program.
    if (program == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    programParameters.reset(new DAEParameterGroup);
    if (!programParameters) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    result = programParameters->read(program, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const char* url = program->Attribute("url");
    // A program without a url counts as perspective; otherwise the url must match exactly, letter
    // case included.
    perspective = url == nullptr || std::strcmp(url, "PERSPECTIVE") == 0;
    const DAEParameterGroup& values = *programParameters;
    (void)values.getFloat("YFOV", yFieldOfView);
    // YFOV must be read first because it stands in for a missing XFOV: a document giving just YFOV
    // 45 gets 45 for both.
    if (!values.getFloat("XFOV", xFieldOfView)) {
        xFieldOfView = yFieldOfView;
    }
    (void)values.getFloat("LEFT", left);
    (void)values.getFloat("RIGHT", right);
    (void)values.getFloat("TOP", top);
    (void)values.getFloat("BOTTOM", bottom);
    (void)values.getFloat("ZNEAR", nearPlane);
    (void)values.getFloat("ZFAR", farPlane);
    return PE_RESULT_NO_ERROR;
}

PResult DAELight::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEParameterGroup::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // A light without a "type" is a point light, the first entry of the table below.
    lightType = 0;
    if (const char* type = element->Attribute("type")) {
        // The position becomes lightType, and the colour search below relies on "AMBIENT" being 2,
        // so the order must not change.
        static const char* const kTypes[] = {"POINT", "DIRECTIONAL", "AMBIENT", "SPOT"};
        const auto* found = std::find_if(std::begin(kTypes), std::end(kTypes),
                                         [type](const char* name) { return std::strcmp(type, name) == 0; });
        if (found == std::end(kTypes)) {
            return PE_RESULT_CORRUPT_DATA;
        }
        lightType = static_cast<uint32_t>(found - std::begin(kTypes));
    }
    result = readAsset(element, database, loader, asset);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    const DAEParameter* source = findParameter("diffuse");
    uint32_t components = 4;
    // "diffuse" is taken only when its type is exactly "ColorRGBA", with 4 components. Otherwise
    // "color" is tried with any float type, and an ambient light whose "color" is unusable falls
    // back to "ambient".
    if (source == nullptr || source->value == nullptr || source->type == nullptr ||
        std::strcmp(source->type, "ColorRGBA") != 0) {
        source = findParameter("color");
        components = floatComponents(source);
        if (components == 0 && lightType == 2) {
            source = findParameter("ambient");
            components = floatComponents(source);
        }
    }
    // Finding no usable colour is not an error; the light keeps the colour it had.
    if (components == 0) {
        return PE_RESULT_NO_ERROR;
    }
    parseFloats(color, source->value, components);
    // Limits the first three values to 0 to 1, so a red of 2.5 becomes 1; the fourth stays as
    // parsed.
    for (int i = 0; i < 3; ++i) {
        color[i] = std::clamp(color[i], 0.0f, 1.0f);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::PCollada
