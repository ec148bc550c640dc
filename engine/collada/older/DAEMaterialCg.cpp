/*
 * Turns a Cg technique of an older COLLADA material into a shader group with one engine pass per
 * "pass" element, and a shader instance that holds the material's values. parseCgProfile walks the
 * passes twice: the first walk attaches the vertex and fragment programs, the second copies
 * parameter values and textures. Between them the group is updated from its programs and the
 * instance is made, because the second walk looks parameters up in that group and writes to that
 * instance. An error ends the walk it occurs in, and its code is returned.
 */
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEInputGroup.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAEProgram.h"
#include "collada/older/DAETextParsers.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameter.h"
#include "render/PTexture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tinyxml.h>

namespace Ruviv::PCollada {

namespace {

using Vectormath::Aos::Vector4;

// The program a pass's "program" url names: null without one, 6 in result when it names no program.
const DAEProgram* passProgram(const TiXmlElement* pass, const PColladaLoader* loader, PResult& result)
{
    const TiXmlElement* program = pass->FirstChildElement("program");
    const char* url = program != nullptr ? program->Attribute("url") : nullptr;
    // A pass may go without a program, so result is left alone here; callers tell this null from
    // the failing one below by looking at result.
    if (url == nullptr) {
        return nullptr;
    }
    const DAEBase* named = resolveReference(loader, url);
    if (named == nullptr || !named->isA(&DAEProgram::classDescriptor)) {
        result = PE_RESULT_CORRUPT_DATA;
        return nullptr;
    }
    return static_cast<const DAEProgram*>(named);
}

// The index of the n-th parameter of the group that takes a texture, or -1.
int32_t textureParameter(const PShaderGroup& group, uint32_t n)
{
    for (uint32_t i = 0; i < group.getParameterCount(); ++i) {
        const PShaderParameterDefinition* definition = group.getParameterDefinition(i);
        // n-- runs only for texture parameters because && stops early. With types vector, texture,
        // vector, texture and n = 1, index 1 lowers n to 0 and index 3 is returned.
        if (definition != nullptr && definition->type == kShaderParameterTexture && n-- == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

} // namespace

PResult DAEMaterial::parseCgProfile(const TiXmlElement* technique, PDatabase* database,
                                    PColladaLoader* loader)
{
    const uint32_t passCount = countChildElements(technique, "pass");
    if (passCount == 0) {
        return PE_RESULT_CORRUPT_DATA;
    }
    const char* identifier = loader->getObjectIdentifier(this);
    PShaderGroup* group = nullptr;
    PResult result =
        identifier != nullptr
            ? database->createObject(PUniqueName(database, "%s_group", identifier).c_str(), group)
            : database->createObject(PUniqueName(database, "unnamedColladaCgMaterial").c_str(), group);
    // A null group is a failure even when createObject reported none, so the caller gets an error
    // code in either case.
    if (group == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    shaderGroup = group;
    result = group->setPassCount(passCount);
    uint32_t p = 0;
    for (const TiXmlElement* pass = technique->FirstChildElement("pass");
         pass != nullptr && result == PE_RESULT_NO_ERROR; pass = pass->NextSiblingElement("pass"), ++p) {
        // A url that names no program sets result, which skips the fragment step and ends the loop
        // before updateFromPrograms can run.
        const DAEProgram* program = passProgram(pass, loader, result);
        PShaderGroupPass* engine = group->getPass(p);
        if (program != nullptr && program->vertexProgram != nullptr) {
            result = engine->setVertexProgram(group, program->vertexProgram, getDefaultLinkHandler());
        }
        if (result == PE_RESULT_NO_ERROR && program != nullptr && program->fragmentProgram != nullptr) {
            result = engine->setFragmentProgram(group, program->fragmentProgram, getDefaultLinkHandler());
        }
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = group->updateFromPrograms();
    }
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    shaderInstance = group->createShaderInstance(
        database,
        PUniqueName(database, "%s", identifier != nullptr ? identifier : "unnamedColladaCgMaterial").c_str(),
        &result);
    if (shaderInstance == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    for (const TiXmlElement* pass = technique->FirstChildElement("pass");
         pass != nullptr && result == PE_RESULT_NO_ERROR; pass = pass->NextSiblingElement("pass")) {
        const DAEProgram* program = passProgram(pass, loader, result);
        for (size_t q = 0; program != nullptr && q < program->parameterList.size(); ++q) {
            const DAEParameter& parameter = *program->parameterList[q];
            const char* name = parameter.getName();
            const int32_t found = name != nullptr ? group->findParameter(name, 0) : -1;
            if (found < 0) {
                continue;
            }
            const auto index = static_cast<uint32_t>(found);
            // A parameter of unknown type takes its semantic and format from the document, or
            // keeps its present format when the document gives no type. This must precede the
            // format lookup below, which decides how many components are read.
            if (group->getParameterDefinition(index)->type == kShaderParameterUnknown) {
                (void)group->setParameterDefinition(index, name, colladaSemanticCode(parameter.semantic),
                                                    parameter.type != nullptr
                                                        ? findRenderDataTypeId(parameter.type)
                                                        : group->getParameterDefinition(index)->format);
            }
            const PDataType* dataType = getRenderDataType(group->getParameterDefinition(index)->format);
            const uint32_t components =
                dataType != nullptr ? std::min<uint32_t>(dataType->getComponentCount(), 4) : 4;
            // At most four components are read over (0, 0, 0, 1), so a three-component "0.2 0.4
            // 0.6" becomes (0.2, 0.4, 0.6, 1). The array serves three sources in turn: the
            // program's value goes to the group, then the material's and the pass's go to the
            // instance, where the later write wins. With 1, 2 and 3 in that order, the group keeps
            // 1 and the instance ends at 3.
            float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (parameter.value != nullptr) {
                parseFloats(value, parameter.value, components);
                (void)group->setParameterVector4(index, Vector4(value[0], value[1], value[2], value[3]));
            }
            const DAEParameter* own = findParameter(name);
            if (own != nullptr && own->value != nullptr) {
                parseFloats(value, own->value, components);
                (void)shaderInstance->setParameterVector4(index,
                                                          Vector4(value[0], value[1], value[2], value[3]));
            }
            // Not null here: program is set only when this pass has a "program" child with a url.
            const TiXmlElement* programElement = pass->FirstChildElement("program");
            for (const TiXmlElement* child = programElement->FirstChildElement("param"); child != nullptr;
                 child = child->NextSiblingElement("param")) {
                DAEParameter written;
                // A param that cannot be read, or that lacks a value or a name, is passed over
                // without an error; of two with the same name the last one stays.
                if (written.read(child, database, loader) == PE_RESULT_NO_ERROR && written.value != nullptr &&
                    written.getName() != nullptr && std::strcmp(written.getName(), name) == 0) {
                    parseFloats(value, written.value, components);
                    (void)shaderInstance->setParameterVector4(
                        index, Vector4(value[0], value[1], value[2], value[3]));
                }
            }
        }
        uint32_t bound = 0;
        for (const TiXmlElement* input = pass->FirstChildElement("input");
             input != nullptr && result == PE_RESULT_NO_ERROR; input = input->NextSiblingElement("input")) {
            const char* semantic = input->Attribute("semantic");
            if (semantic == nullptr || std::strcmp(semantic, "TEXTURE") != 0) {
                return PE_RESULT_CORRUPT_DATA;
            }
            const DAEBase* named = resolveReference(loader, input->Attribute("source"));
            if (named == nullptr || !named->isA(&DAETexture::classDescriptor)) {
                return PE_RESULT_NOT_FOUND;
            }
            const DAEImage* image = static_cast<const DAETexture*>(named)->image;
            // A texture without an image takes no parameter, so the following input moves up: with
            // images on the first and third inputs only, they go to texture parameters 0 and 1.
            if (image == nullptr) {
                continue;
            }
            const int32_t parameterIndex = textureParameter(*group, bound++);
            // The pass brings more images than the group has texture parameters.
            if (parameterIndex < 0) {
                return PE_RESULT_CORRUPT_DATA;
            }
            // An image without a texture still uses up its parameter, which is left unset, so
            // later inputs keep their places.
            if (image->texture != nullptr) {
                result = shaderInstance->setParameterObject(static_cast<uint32_t>(parameterIndex),
                                                            image->texture, getDefaultLinkHandler());
            }
        }
    }
    return result;
}

} // namespace Ruviv::PCollada
