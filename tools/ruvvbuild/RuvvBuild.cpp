#include "ruvvbuild/RuvvBuild.h"

#include "animation/PModifierNetwork.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PUniqueName.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PExtraRenderInstances.h"
#include "framework/PProceduralSegmentSets.h"
#include "render/PRenderNode.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"

#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace RuvvBuild {

namespace {

// Mesh detail of the round primitives.
constexpr uint32_t kStacks = 12;
constexpr uint32_t kSlices = 16;

bool readFloats(const TiXmlElement* element, const char* attribute, float* values, int count,
                std::string& error)
{
    const char* text = element->Attribute(attribute);
    int read = 0;
    if (text != nullptr) {
        float parsed[3] = {};
        char rest = 0;
        read = std::sscanf(text, "%f %f %f %c", &parsed[0], &parsed[1], &parsed[2], &rest);
        for (int i = 0; i < count && i < read; ++i) {
            values[i] = parsed[i];
        }
    }
    if (read != count) {
        error = std::string("<") + element->Value() + "> needs " + attribute + " as " +
                std::to_string(count) + " numbers";
        return false;
    }
    return true;
}

bool paletteColour(const TiXmlElement* element, const TexGen::Image& palette,
                   Vectormath::Aos::Vector4& colour, std::string& error)
{
    float cell[2] = {};
    if (!readFloats(element, "cell", cell, 2, error)) {
        return false;
    }
    const int column = static_cast<int>(cell[0]);
    const int row = static_cast<int>(cell[1]);
    if (column < 0 || row < 0 || static_cast<uint32_t>(column) >= palette.width ||
        static_cast<uint32_t>(row) >= palette.height) {
        error = std::string("<") + element->Value() + "> cell outside the palette";
        return false;
    }
    const uint8_t* texel = &palette.pixels[(static_cast<size_t>(row) * palette.width + column) * 4];
    colour = Vectormath::Aos::Vector4(texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, 1.0f);
    return true;
}

Ruviv::PSegmentSet* buildShape(const TiXmlElement* element, Ruviv::PDatabase* database, std::string& error)
{
    const std::string kind = element->Value();
    float values[3] = {};
    if (kind == "box" && readFloats(element, "half", values, 3, error)) {
        return Ruviv::Extra::createCubeSegmentSet(database, values[0], values[1], values[2], 1, nullptr);
    }
    if (kind == "sphere" && readFloats(element, "radius", values, 1, error)) {
        return Ruviv::Extra::createSphereSegmentSet(database, values[0], 0.0f, 0.0f, kStacks, kSlices,
                                                    nullptr);
    }
    if (kind == "cylinder" && readFloats(element, "radius", values, 1, error) &&
        readFloats(element, "half", values + 1, 1, error)) {
        return Ruviv::Extra::createCylinderSegmentSet(database, true, true, values[1], values[0], 0.0f, 1,
                                                      kSlices, nullptr);
    }
    if (error.empty()) {
        error = "<model> holds <box>, <sphere> and <cylinder> only, not <" + kind + ">";
    }
    return nullptr;
}

bool addPrimitive(const TiXmlElement* element, const TexGen::Image& palette, Ruviv::PDatabase* database,
                  Ruviv::PNode* root, std::string& error)
{
    Vectormath::Aos::Vector4 colour;
    float at[3] = {};
    if (!paletteColour(element, palette, colour, error) || !readFloats(element, "at", at, 3, error)) {
        return false;
    }
    Ruviv::PSegmentSet* shape = buildShape(element, database, error);
    if (shape == nullptr) {
        if (error.empty()) {
            error = std::string("<") + element->Value() + "> cannot be built";
        }
        return false;
    }
    Ruviv::PRenderNode* node = nullptr;
    Ruviv::PShaderInstance* material = Ruviv::getBuiltInShaderGroup(0)->createShaderInstance(
        database, Ruviv::PUniqueName(database, "%s", "material").c_str(), nullptr);
    if (database->createObject(Ruviv::PUniqueName(database, "%s", element->Value()).c_str(), node) !=
            Ruviv::PE_RESULT_NO_ERROR ||
        material == nullptr || material->setParameterVector4(0, colour) != Ruviv::PE_RESULT_NO_ERROR ||
        root->addChild(node) != Ruviv::PE_RESULT_NO_ERROR ||
        Ruviv::Extra::createModifierNetworkInstances(
            node, shape, material, Ruviv::getBuiltInModifierNetwork(0)) != Ruviv::PE_RESULT_NO_ERROR) {
        error = std::string("<") + element->Value() + "> cannot be made in the engine";
        return false;
    }
    node->setLocalMatrix(
        Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(at[0], at[1], at[2])));
    node->setBounds(Vectormath::Aos::Point3(-2, -2, -2), Vectormath::Aos::Point3(2, 2, 2));
    return true;
}

} // namespace

bool buildModel(const TiXmlElement* element, const TexGen::Image& palette, const std::string& folder,
                std::string& error)
{
    const char* text = element->Attribute("name");
    const std::string name = text != nullptr ? text : "";
    if (std::string(element->Value()) != "model" || !TexGen::isSafeFileName(name)) {
        error = "the document is not a <model> with a plain file name";
        return false;
    }
    const std::string file = name + ".ruvv";
    std::error_code code;
    const std::string directory = "file:" + std::filesystem::absolute(folder, code).string();
    uint32_t id = 0;
    if (Ruviv::PDatabase::createDatabase(file.c_str(), directory.c_str(), id) != Ruviv::PE_RESULT_NO_ERROR) {
        error = "the model's database cannot be made";
        return false;
    }
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    database->setLoaded();
    Ruviv::PNode* root = nullptr;
    bool built = database->createObject("RootNode", root) == Ruviv::PE_RESULT_NO_ERROR;
    for (const TiXmlElement* child = element->FirstChildElement(); built && child != nullptr;
         child = child->NextSiblingElement()) {
        built = addPrimitive(child, palette, database, root, error);
    }
    if (built && Ruviv::Extra::saveDatabaseToFile(id, true) != Ruviv::PE_RESULT_NO_ERROR) {
        error = "cannot be written";
        built = false;
    }
    (void)Ruviv::Extra::deleteDatabaseAndDependencies(id);
    return built;
}

} // namespace RuvvBuild
