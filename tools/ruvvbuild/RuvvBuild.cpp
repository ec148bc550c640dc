/*
 * Builds engine databases from parsed XML elements, saves them as .ruvv files and drops them from
 * memory again. For a model, addChildren walks the element tree: addBone makes a joint and
 * recurses into it, while addPrimitive makes a coloured mesh under the current parent. For a
 * timeline, addTrack makes one channel per track and aims it at a bone by name. Both public
 * builders create the database, fill it, save it, delete it and then write the description. A
 * failure comes back as false or a null pointer with its reason in error, and deleting the whole
 * database clears up half-built content.
 */
#include "ruvvbuild/RuvvBuild.h"

#include "ruvvbuild/ExtrudedOutline.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationSet.h"
#include "animation/PModifierNetwork.h"
#include "core/PAnimationChannelType.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PUniqueName.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PExtraGeometry.h"
#include "framework/PExtraRenderInstances.h"
#include "framework/PProceduralSegmentSets.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderNode.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PSegmentSet.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "scene/PJointNode.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace RuvvBuild {

namespace {

// Mesh detail of the round primitives.
constexpr uint32_t kStacks = 12;
constexpr uint32_t kSlices = 16;

// Every number of a description lies within +-kLargestNumber (no infinity, no NaN): sizes, positions,
// cells and frames are far smaller, and a number that large still converts to an int.
constexpr float kLargestNumber = 1000000.0f;

// A NaN fails both comparisons, so it is refused without a test of its own.
bool isDescriptionNumber(float value)
{
    return value >= -kLargestNumber && value <= kLargestNumber;
}

// Reads exactly count numbers, where count is 1 to 3 because parsed holds three. On failure some
// of values may already be overwritten; on success error is left as it was.
bool readFloats(const TiXmlElement* element, const char* attribute, float* values, int count,
                std::string& error)
{
    const char* text = element->Attribute(attribute);
    int read = 0;
    // A missing attribute leaves read at 0, which matches no count a caller passes, so it fails in
    // the same place as a wrong number of values.
    if (text != nullptr) {
        float parsed[3] = {};
        char rest = 0;
        // The final %c catches text after a third number: "1 2 3 x" reads 4 items and fails for a
        // count of 3, while trailing blanks are skipped and do no harm.
        read = std::sscanf(text, "%f %f %f %c", &parsed[0], &parsed[1], &parsed[2], &rest);
        for (int i = 0; i < count && i < read; ++i) {
            values[i] = parsed[i];
            // A number out of range sets read to -1, which both ends the loop and fails the count
            // test below. With "1 2000000 3" that happens at the second number.
            read = isDescriptionNumber(parsed[i]) ? read : -1;
        }
    }
    if (read != count) {
        error = std::string("<") + element->Value() + "> needs " + attribute + " as " +
                std::to_string(count) + " numbers of at most " + std::to_string(int(kLargestNumber));
        return false;
    }
    return true;
}

// Looks up the palette texel at "cell" and returns it as an opaque colour; the texel's fourth byte
// is not read.
bool paletteColour(const TiXmlElement* element, const TexGen::Image& palette,
                   Vectormath::Aos::Vector4& colour, std::string& error)
{
    float cell[2] = {};
    if (!readFloats(element, "cell", cell, 2, error)) {
        return false;
    }
    // The cast drops any fraction, so a column of 3.7 means column 3. It cannot overflow, because
    // readFloats has already limited the value.
    const int column = static_cast<int>(cell[0]);
    const int row = static_cast<int>(cell[1]);
    if (column < 0 || row < 0 || static_cast<uint32_t>(column) >= palette.width ||
        static_cast<uint32_t>(row) >= palette.height) {
        error = std::string("<") + element->Value() + "> cell outside the palette";
        return false;
    }
    // Pixels lie row by row, four bytes each: in a palette 16 wide, cell "3 2" starts at byte (2 *
    // 16 + 3) * 4 = 140. The cast to size_t comes before the multiplication so that the product is
    // computed in that type.
    const uint8_t* texel = &palette.pixels[(static_cast<size_t>(row) * palette.width + column) * 4];
    colour = Vectormath::Aos::Vector4(texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, 1.0f);
    return true;
}

// The numbers of a list attribute, at most `limit` of them. False for a missing attribute, text that
// is not a number or more numbers than the limit.
bool readFloatList(const TiXmlElement* element, const char* attribute, size_t limit, std::vector<float>& values,
                   std::string& error)
{
    const char* text = element->Attribute(attribute);
    // Set before parsing so that each failing return below carries it; success clears it again.
    error = std::string("<") + element->Value() + "> needs " + attribute + " as a list of at most " +
            std::to_string(limit) + " numbers";
    if (text == nullptr) {
        return false;
    }
    for (;;) {
        // Commas count as blanks, so "0,0 1,0" and "0 0 1 0" give the same list. A list of blanks
        // alone succeeds with no numbers, and the caller has to judge whether that is enough.
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == ',') {
            ++text;
        }
        if (*text == '\0') {
            break;
        }
        char* end = nullptr;
        const float value = std::strtof(text, &end);
        // When strtof finds no number it leaves end at text. In "1.5abc" the 1.5 is taken first
        // and the next round stops at "abc". The limit is tested before the push, so the last
        // permitted number is still accepted and the one after it is refused.
        if (end == text || values.size() == limit || !isDescriptionNumber(value)) {
            return false;
        }
        values.push_back(value);
        text = end;
    }
    error.clear();
    return true;
}

// The extruded outline's mesh as a segment set of the round primitives' streams.
Ruviv::PSegmentSet* buildOutline(const TiXmlElement* element, Ruviv::PDatabase* database, std::string& error)
{
    // The error text is set by whichever reader fails first, and nothing is made in the database
    // until the mesh has been computed in full.
    std::vector<float> points;
    float depth = 0.0f;
    float bevel = 0.0f;
    Mesh mesh;
    // Each point takes two numbers, so 256 points allow 512. A missing bevel stays 0, which gives
    // sharp edges, but one that is present has to be readable.
    if (!readFloatList(element, "points", 2 * kMaximumOutlinePoints, points, error) ||
        !readFloats(element, "depth", &depth, 1, error) ||
        (element->Attribute("bevel") != nullptr && !readFloats(element, "bevel", &bevel, 1, error))) {
        return nullptr;
    }
    float turn = 0.0f;
    if (element->Attribute("turn") != nullptr && !readFloats(element, "turn", &turn, 1, error)) {
        return nullptr;
    }
    if (!extrudeOutline(points, depth, bevel, mesh, error)) {
        error = "<outline>: " + error;
        return nullptr;
    }
    // Turned about y: at -90 degrees the outline's x runs along z, the way a character faces.
    const float angle = turn * 3.14159265f / 180.0f;
    // At -90 degrees c is about 0 and s is -1, so the point (1, 0, 0) becomes x = 0, z = 1: what
    // pointed along x now points along +z.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Normals get the same rotation as positions, or the shading would still follow the unturned
    // shape. The y values do not change.
    for (std::vector<float>* stream : {&mesh.positions, &mesh.normals}) {
        for (size_t i = 0; i + 2 < stream->size(); i += 3) {
            // Both old values are copied first, because each new coordinate needs both of them.
            const float x = (*stream)[i];
            const float z = (*stream)[i + 2];
            (*stream)[i] = c * x + s * z;
            (*stream)[i + 2] = c * z - s * x;
        }
    }
    // The order matters twice: the data array below follows it, and pinTextureCoordinates expects
    // the texture coordinates in stream 2.
    static const Ruviv::PDataBlockStreamType streams[] = {{Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::vertex},
                                                          {Ruviv::kDataTypeFloat3, &Ruviv::PRenderType::normal},
                                                          {Ruviv::kDataTypeFloat2, &Ruviv::PRenderType::st}};
    const auto vertices = static_cast<uint32_t>(mesh.positions.size() / 3);
    const auto indexCount = static_cast<uint32_t>(mesh.indices.size());
    Ruviv::PSegmentSet* set = Ruviv::Extra::createSegmentSet(
        database, Ruviv::PUniqueName(database, "%s", "outlineSegmentSet").c_str(), vertices, indexCount,
        Ruviv::kDataTypeUshort, Ruviv::kPrimitiveTriangles, 3, streams);
    // Each step tests the pointer before it, so a missing set, source or index source ends with
    // filled false and one shared error path.
    Ruviv::PRenderDataSource* source = set != nullptr ? set->getRenderDataSource(0) : nullptr;
    Ruviv::PRenderIndexSource* indexSource = source != nullptr ? source->getIndexSource() : nullptr;
    const std::vector<float>* data[3] = {&mesh.positions, &mesh.normals, &mesh.texCoords};
    bool filled = indexSource != nullptr && indexSource->getIndices() != nullptr;
    for (uint32_t i = 0; i < 3 && filled; ++i) {
        Ruviv::PRenderStream* stream = source->getStream(i);
        filled = stream != nullptr && stream->getData() != nullptr;
        if (filled) {
            // The copy has no bounds check. It relies on normals and texture coordinates having
            // one entry per position, since the streams were requested for that vertex count, and
            // on floats lying packed in each stream.
            std::copy(data[i]->begin(), data[i]->end(), reinterpret_cast<float*>(stream->getData()));
        }
    }
    if (filled) {
        // The indices have to be in place before their range can be computed from them.
        std::copy(mesh.indices.begin(), mesh.indices.end(), static_cast<uint16_t*>(indexSource->getIndices()));
        filled = indexSource->computeIndexRange() == Ruviv::PE_RESULT_NO_ERROR;
    }
    if (!filled) {
        // The caller gets a null pointer and so could not release the set itself.
        Ruviv::Extra::destroySegmentSet(set);
        error = "<outline> cannot be made in the engine";
        return nullptr;
    }
    return set;
}

// Picks the engine mesh by element name. A box, round sphere or cylinder whose numbers cannot be
// read falls through to the end, where the message from readFloats is kept and null is returned.
Ruviv::PSegmentSet* buildShape(const TiXmlElement* element, Ruviv::PDatabase* database, std::string& error)
{
    const std::string kind = element->Value();
    float values[3] = {};
    if (kind == "outline") {
        return buildOutline(element, database, error);
    }
    if (kind == "box" && readFloats(element, "half", values, 3, error)) {
        return Ruviv::Extra::createCubeSegmentSet(database, values[0], values[1], values[2], 1, nullptr);
    }
    // This is tested before "radius", so a sphere that carries both attributes is built from its
    // radii and its radius is not read.
    if (kind == "sphere" && element->Attribute("radii") != nullptr) {
        // An ellipsoid: the radii along x, y and z (ears, leaves, crown points).
        if (!readFloats(element, "radii", values, 3, error) || values[0] <= 0.0f || values[1] <= 0.0f ||
            values[2] <= 0.0f) {
            error = "<sphere> needs radii as 3 numbers above 0";
            return nullptr;
        }
        return Ruviv::Extra::createSphereSegmentSet(database, values[0], values[1], values[2], kStacks, kSlices,
                                                    nullptr);
    }
    if (kind == "sphere" && readFloats(element, "radius", values, 1, error)) {
        return Ruviv::Extra::createSphereSegmentSet(database, values[0], 0.0f, 0.0f, kStacks, kSlices,
                                                    nullptr);
    }
    // The radius goes to values[0] and the half length to values[1], but the engine call takes the
    // half length first, hence the swapped order in the arguments.
    if (kind == "cylinder" && readFloats(element, "radius", values, 1, error) &&
        readFloats(element, "half", values + 1, 1, error)) {
        return Ruviv::Extra::createCylinderSegmentSet(database, true, true, values[1], values[0], 0.0f, 1,
                                                      kSlices, nullptr);
    }
    if (error.empty()) {
        error = "<model> holds <bone>, <box>, <sphere>, <cylinder>, <capsule> and <outline> only, not <" + kind + ">";
    }
    return nullptr;
}

// An optional "uv" pins every vertex of the shape to one point of the texture its material reads, so a
// decoration, whose programs pick between their two swatches by the red of the radial gradient at the
// vertex's coordinates, shows the part in one tone of its own (trunks dark, leaves light).
bool pinTextureCoordinates(const TiXmlElement* element, Ruviv::PSegmentSet* shape, std::string& error)
{
    // Without "uv" the shape keeps the texture coordinates it was made with.
    if (element->Attribute("uv") == nullptr) {
        return true;
    }
    float uv[2] = {};
    if (!readFloats(element, "uv", uv, 2, error)) {
        return false;
    }
    Ruviv::PRenderDataSource* source = shape->getRenderDataSource(0);
    // Stream 2 holds the texture coordinates, as in the stream list of buildOutline. A shape with
    // fewer usable streams is reported instead of written to.
    Ruviv::PRenderStream* stream = source != nullptr ? source->getStream(2) : nullptr;
    float* texCoords = stream != nullptr ? reinterpret_cast<float*>(stream->getData()) : nullptr;
    if (texCoords == nullptr) {
        error = std::string("<") + element->Value() + "> has no texture coordinates to pin";
        return false;
    }
    // The coordinates are packed pairs: vertex 3 has its u at index 6 and its v at index 7.
    for (uint32_t i = 0; i < stream->getElementCount(); ++i) {
        texCoords[2 * i] = uv[0];
        texCoords[2 * i + 1] = uv[1];
    }
    return true;
}

// Declared ahead because the builders call each other in circles: addBone returns to addChildren
// for its contents, and addCapsule returns to addPrimitive for its parts.
bool addChildren(const TiXmlElement* element, const TexGen::Image& palette, Ruviv::PDatabase* database,
                 Ruviv::PNode* parent, std::string& error);
bool addPrimitive(const TiXmlElement* element, const TexGen::Image& palette, Ruviv::PDatabase* database,
                  Ruviv::PNode* root, std::string& error);

// A capsule limb: a cylinder of the radius and half length with a sphere on each end.
bool addCapsule(const TiXmlElement* element, const TexGen::Image& palette, Ruviv::PDatabase* database,
                Ruviv::PNode* root, std::string& error)
{
    float radius = 0.0f;
    float half = 0.0f;
    float at[3] = {};
    // All three attributes are read before the first part is made, so a bad number is reported
    // against the capsule and not against one of its parts.
    if (!readFloats(element, "radius", &radius, 1, error) || !readFloats(element, "half", &half, 1, error) ||
        !readFloats(element, "at", at, 3, error)) {
        return false;
    }
    // The parts are described by a temporary element and go through addPrimitive, so colour, uv
    // and placement are handled as for hand-written primitives.
    TiXmlElement part("cylinder");
    // The fallback text keeps a null pointer out of SetAttribute when the capsule has no cell.
    part.SetAttribute("cell", element->Attribute("cell") != nullptr ? element->Attribute("cell") : "");
    part.SetDoubleAttribute("radius", radius);
    part.SetDoubleAttribute("half", half);
    part.SetAttribute("at", element->Attribute("at"));
    if (element->Attribute("uv") != nullptr) {
        part.SetAttribute("uv", element->Attribute("uv"));
    }
    if (!addPrimitive(&part, palette, database, root, error)) {
        return false;
    }
    // The same element is reused as a sphere and keeps its cell, radius and uv. The half attribute
    // stays on it, but buildShape does not read it for spheres.
    part.SetValue("sphere");
    // The limb runs along y. At "0 1 0" with half 0.5 the sphere centres lie at y 0.5 and 1.5;
    // with radius 0.2 the whole limb reaches from 0.3 to 1.7.
    for (const float end : {-half, half}) {
        const std::string position =
            std::to_string(at[0]) + " " + std::to_string(at[1] + end) + " " + std::to_string(at[2]);
        part.SetAttribute("at", position.c_str());
        if (!addPrimitive(&part, palette, database, root, error)) {
            return false;
        }
    }
    return true;
}

// Makes one mesh, one material and one render node, and joins them under root, which is the bone's
// joint when the primitive stands inside a <bone>. A capsule is split into simpler primitives
// first.
bool addPrimitive(const TiXmlElement* element, const TexGen::Image& palette, Ruviv::PDatabase* database,
                  Ruviv::PNode* root, std::string& error)
{
    if (std::string(element->Value()) == "capsule") {
        return addCapsule(element, palette, database, root, error);
    }
    Vectormath::Aos::Vector4 colour;
    float at[3] = {};
    // Colour and position are read before any engine object is made.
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
    if (!pinTextureCoordinates(element, shape, error)) {
        return false;
    }
    // Names are made unique because one model may hold many boxes or spheres, unlike bones, whose
    // names are used exactly as written.
    Ruviv::PRenderNode* node = nullptr;
    Ruviv::PShaderInstance* material = Ruviv::getBuiltInShaderGroup(0)->createShaderInstance(
        database, Ruviv::PUniqueName(database, "%s", "material").c_str(), nullptr);
    // The order of this chain counts: createObject fills node before addChild uses it, and
    // material is tested for null before its colour is set. The first failure skips the rest.
    if (database->createObject(Ruviv::PUniqueName(database, "%s", element->Value()).c_str(), node) !=
            Ruviv::PE_RESULT_NO_ERROR ||
        material == nullptr || material->setParameterVector4(0, colour) != Ruviv::PE_RESULT_NO_ERROR ||
        root->addChild(node) != Ruviv::PE_RESULT_NO_ERROR ||
        Ruviv::Extra::createModifierNetworkInstances(
            node, shape, material, Ruviv::getBuiltInModifierNetwork(0)) != Ruviv::PE_RESULT_NO_ERROR) {
        error = std::string("<") + element->Value() + "> cannot be made in the engine";
        return false;
    }
    // The offset lives in the node's matrix and not in the mesh, so it is relative to the parent:
    // inside a bone, "at" counts from the joint.
    node->setLocalMatrix(
        Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(at[0], at[1], at[2])));
    // The same box for every primitive, not measured from its mesh.
    node->setBounds(Vectormath::Aos::Point3(-2, -2, -2), Vectormath::Aos::Point3(2, 2, 2));
    return true;
}

// A joint named after the bone (its nickname too, which the animation channels target), placed at
// "at" below its parent; its primitives follow it whole (a binding of weight 1) and its child bones
// hang below it.
bool addBone(const TiXmlElement* element, const TexGen::Image& palette, Ruviv::PDatabase* database,
             Ruviv::PNode* parent, std::string& error)
{
    const char* text = element->Attribute("name");
    const std::string name = text != nullptr ? text : "";
    float at[3] = {};
    if (name.empty() || !readFloats(element, "at", at, 3, error)) {
        if (error.empty()) {
            error = "<bone> needs a name";
        }
        return false;
    }
    Ruviv::PJointNode* joint = nullptr;
    // The name has to be free in the whole database, not just among bones, so "RootNode" is
    // refused too: buildModel has already given it to the root.
    if (database->isNameUsed(name.c_str()) ||
        database->createObject(name.c_str(), joint) != Ruviv::PE_RESULT_NO_ERROR ||
        joint->setNickname(name.c_str()) != Ruviv::PE_RESULT_NO_ERROR ||
        parent->addChild(joint) != Ruviv::PE_RESULT_NO_ERROR) {
        error = "<bone> " + name + " cannot be made (each bone name once)";
        return false;
    }
    // Offsets add up along the chain: a bone at "0 0.5 0" inside one at "0 1 0" sits at y 1.5 in
    // the model.
    joint->setLocalMatrix(Vectormath::Aos::Matrix4::translation(Vectormath::Aos::Vector3(at[0], at[1], at[2])));
    // The joint becomes the parent for everything nested in this element, which is how primitives
    // and child bones come to move with it.
    return addChildren(element, palette, database, joint, error);
}

// Adds the child elements in document order and stops at the first failure. Text and XML comments
// between them are skipped by the element iterators.
bool addChildren(const TiXmlElement* element, const TexGen::Image& palette, Ruviv::PDatabase* database,
                 Ruviv::PNode* parent, std::string& error)
{
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const std::string kind = child->Value();
        if (kind == "animations") {
            // The model's own animation set, which buildModel writes beside its nodes.
            continue;
        }
        // Whatever is not a bone counts as a primitive here; buildShape is where an unknown
        // element name fails.
        const bool added = kind == "bone" ? addBone(child, palette, database, parent, error)
                                          : addPrimitive(child, palette, database, parent, error);
        if (!added) {
            return false;
        }
    }
    return true;
}

} // namespace

namespace {

// Declared ahead because buildModel uses both, while their definitions follow it.
bool addTimeline(const TiXmlElement* element, const std::string& name, Ruviv::PDatabase* database,
                 std::string& error);
bool writeDescription(const TiXmlElement* element, const std::string& name, const std::string& descriptionFolder,
                      std::string& error);

} // namespace

bool buildModel(const TiXmlElement* element, const TexGen::Image& palette, const std::string& folder,
                std::string& error)
{
    return buildModel(element, palette, folder, "", error);
}

bool buildModel(const TiXmlElement* element, const TexGen::Image& palette, const std::string& folder,
                const std::string& descriptionFolder, std::string& error)
{
    const char* text = element->Attribute("name");
    const std::string name = text != nullptr ? text : "";
    // The name is checked before it becomes part of any path, since both output files are named
    // after it.
    if (std::string(element->Value()) != "model" || !TexGen::isSafeFileName(name)) {
        error = "the document is not a <model> with a plain file name";
        return false;
    }
    const std::string file = name + ".ruvv";
    std::error_code code;
    // A relative folder is resolved against the working directory here, so the engine is handed a
    // full path. The error_code overload reports trouble without throwing.
    const std::string directory = "file:" + std::filesystem::absolute(folder, code).string();
    uint32_t id = 0;
    if (Ruviv::PDatabase::createDatabase(file.c_str(), directory.c_str(), id) != Ruviv::PE_RESULT_NO_ERROR) {
        error = "the model's database cannot be made";
        return false;
    }
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    database->setLoaded();
    Ruviv::PNode* root = nullptr;
    // addChildren runs only once the root exists, because it hangs everything below that node.
    bool built = database->createObject("RootNode", root) == Ruviv::PE_RESULT_NO_ERROR &&
                 addChildren(element, palette, database, root, error);
    const TiXmlElement* animations = element->FirstChildElement("animations");
    if (built && animations != nullptr) {
        // Without a description folder there is nowhere to write the <Animations> child, so such a
        // model is refused instead of being saved without it.
        if (descriptionFolder.empty() || animations->NextSiblingElement("animations") != nullptr) {
            error = "a model holds at most one <animations>, and only where descriptions are written";
            built = false;
        } else {
            // The timeline goes into the same database after the nodes, so the joints its tracks
            // name have been made by then.
            built = addTimeline(animations, name, database, error);
        }
    }
    // Only a complete database is saved. The deletion that follows runs whether building and
    // saving worked or not, so a failed model does not stay in memory while the next one is built.
    if (built && Ruviv::Extra::saveDatabaseToFile(id, true) != Ruviv::PE_RESULT_NO_ERROR) {
        error = "cannot be written";
        built = false;
    }
    (void)Ruviv::Extra::deleteDatabaseAndDependencies(id);
    // Written last, so a failed build or save leaves an existing description untouched. The
    // element belongs to the caller's document and outlives the deleted database.
    if (built && animations != nullptr) {
        built = writeDescription(animations, name, descriptionFolder, error);
    }
    return built;
}

namespace {

// The channel of one <track>: its key times in seconds and values (3 or 4 floats a key).
bool addTrack(const TiXmlElement* track, float fps, Ruviv::PDatabase* database, Ruviv::PAnimation* animation,
              std::string& error)
{
    const char* bone = track->Attribute("bone");
    const char* type = track->Attribute("type");
    const std::string kind = type != nullptr ? type : "";
    if (bone == nullptr || (kind != "translation" && kind != "rotation")) {
        error = "<track> needs a bone and the type translation or rotation";
        return false;
    }
    // Both lists grow together: each key adds one time and then three floats for a translation or
    // four for a rotation. The copies below depend on that ratio.
    std::vector<float> times;
    std::vector<float> values;
    for (const TiXmlElement* key = track->FirstChildElement("key"); key != nullptr;
         key = key->NextSiblingElement("key")) {
        float frame = 0.0f;
        float v[3] = {};
        if (!readFloats(key, "frame", &frame, 1, error)) {
            return false;
        }
        // Times have to rise strictly, so a repeated frame is refused as well. At 30 fps, frame 15
        // becomes 0.5 seconds.
        if (!times.empty() && frame / fps <= times.back()) {
            error = std::string("<track> ") + bone + ": frames must rise";
            return false;
        }
        times.push_back(frame / fps);
        if (kind == "translation") {
            if (!readFloats(key, "value", v, 3, error)) {
                return false;
            }
            values.insert(values.end(), v, v + 3);
        } else {
            float angle = 0.0f;
            if (!readFloats(key, "axis", v, 3, error) || !readFloats(key, "angle", &angle, 1, error)) {
                return false;
            }
            // The quaternion rotation needs a unit axis, hence the normalising: "0 1 0" and "0 2
            // 0" mean the same. An angle of 90 about y gives about (0, 0.707, 0, 0.707), stored in
            // the order x, y, z, w.
            const Vectormath::Aos::Quat q = Vectormath::Aos::Quat::rotation(
                angle * 3.14159265f / 180.0f, Vectormath::Aos::normalize(Vectormath::Aos::Vector3(v[0], v[1], v[2])));
            values.insert(values.end(), {q.getX(), q.getY(), q.getZ(), q.getW()});
        }
    }
    // For the bone "arm" this gives "arm-rotation", "arm-rotation-times" and
    // "arm-rotation-values". These names are not made unique, so a second track of the same bone
    // and type would ask for the same ones.
    const std::string name = std::string(bone) + "-" + kind;
    Ruviv::PAnimationChannelDataBlock* timeBlock = nullptr;
    Ruviv::PAnimationChannelDataBlock* valueBlock = nullptr;
    Ruviv::PAnimationChannel* channel = nullptr;
    const auto count = static_cast<uint32_t>(times.size());
    // The type has to agree with the number of floats gathered per key above.
    const Ruviv::PAnimationChannelType* valueType =
        Ruviv::PAnimationChannelType::find(kind == "translation" ? "Translation" : "Rotation");
    // A track without keys stops here, before any object is made for it. The key counts are set in
    // this chain because the copies below write into the blocks' key storage.
    if (count == 0 || database->createObject((name + "-times").c_str(), timeBlock) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject((name + "-values").c_str(), valueBlock) != Ruviv::PE_RESULT_NO_ERROR ||
        database->createObject(name.c_str(), channel) != Ruviv::PE_RESULT_NO_ERROR ||
        timeBlock->setKeyCount(Ruviv::PAnimationChannelType::find("Time"), count) != Ruviv::PE_RESULT_NO_ERROR ||
        valueBlock->setKeyCount(valueType, count) != Ruviv::PE_RESULT_NO_ERROR) {
        error = std::string("<track> ") + bone + " cannot be made (one track per bone and type, with keys)";
        return false;
    }
    std::copy(times.begin(), times.end(), timeBlock->getKeys());
    std::copy(values.begin(), values.end(), valueBlock->getKeys());
    Ruviv::PLinkHandler& links = Ruviv::getDefaultLinkHandler();
    // The channel gets both blocks before it joins the animation. The bone name passed last is the
    // target and has to equal the nickname addBone gave the joint.
    if (channel->setTimeBlock(timeBlock, links) != Ruviv::PE_RESULT_NO_ERROR ||
        channel->setValueBlock(valueBlock, links) != Ruviv::PE_RESULT_NO_ERROR ||
        animation->addChannel(channel, bone) != Ruviv::PE_RESULT_NO_ERROR) {
        error = std::string("<track> ") + bone + " cannot be added";
        return false;
    }
    return true;
}

// The animation set "animations <name>" of one timeline in the database, a channel per <track>.
bool addTimeline(const TiXmlElement* element, const std::string& name, Ruviv::PDatabase* database,
                 std::string& error)
{
    float fps = 0.0f;
    // fps is the divisor in addTrack, so zero has to be kept out. The <Animations> child is
    // checked here because writeDescription later uses it without a test.
    if (!readFloats(element, "fps", &fps, 1, error) || !(fps > 0.0f) ||
        element->FirstChildElement("Animations") == nullptr) {
        error = "the <animations> needs fps above 0 and <Animations>";
        return false;
    }
    Ruviv::PAnimationSet* set = nullptr;
    Ruviv::PAnimation* timeline = nullptr;
    // For a model named "bear" the objects are "animations bear" and "timeline bear". The empty
    // timeline joins the set first and addTrack fills it afterwards.
    bool built = database->createObject(("animations " + name).c_str(), set) == Ruviv::PE_RESULT_NO_ERROR &&
                 database->createObject(("timeline " + name).c_str(), timeline) == Ruviv::PE_RESULT_NO_ERROR &&
                 set->addAnimation(timeline) == Ruviv::PE_RESULT_NO_ERROR;
    for (const TiXmlElement* track = element->FirstChildElement("track"); built && track != nullptr;
         track = track->NextSiblingElement("track")) {
        built = addTrack(track, fps, database, timeline, error);
    }
    // Runs once, after the last track has added its channel, so that the targets cover all of
    // them.
    if (built && set->rebuildTargets() != Ruviv::PE_RESULT_NO_ERROR) {
        error = "the animation's targets cannot be built";
        built = false;
    }
    return built;
}

// The <Animations> child as DESCRIPTION_FOLDER/<name>.xml.
bool writeDescription(const TiXmlElement* element, const std::string& name, const std::string& descriptionFolder,
                      std::string& error)
{
    TiXmlDocument document;
    // TinyXML inserts a copy, so the source document keeps its own element. The child has to
    // exist, which the callers have checked before they get here.
    document.InsertEndChild(*element->FirstChildElement("Animations"));
    std::error_code code;
    // A folder that already exists is no error. If it cannot be made, the save below fails and
    // reports it.
    std::filesystem::create_directories(descriptionFolder, code);
    if (!document.SaveFile((descriptionFolder + "/" + name + ".xml").c_str())) {
        error = "the description cannot be written";
        return false;
    }
    return true;
}

} // namespace

bool buildAnimations(const TiXmlElement* element, const std::string& folder, const std::string& descriptionFolder,
                     std::string& error)
{
    const char* text = element->Attribute("name");
    const std::string name = text != nullptr ? text : "";
    float fps = 0.0f;
    // addTimeline repeats the fps and <Animations> checks, but making them here refuses a bad
    // document before a database is created for it.
    if (!TexGen::isSafeFileName(name) || !readFloats(element, "fps", &fps, 1, error) || !(fps > 0.0f) ||
        element->FirstChildElement("Animations") == nullptr) {
        error = "the document is not an <animations> with a plain file name, fps above 0 and <Animations>";
        return false;
    }
    const std::string file = name + ".ruvv";
    std::error_code code;
    const std::string directory = "file:" + std::filesystem::absolute(folder, code).string();
    uint32_t id = 0;
    if (Ruviv::PDatabase::createDatabase(file.c_str(), directory.c_str(), id) != Ruviv::PE_RESULT_NO_ERROR) {
        error = "the animation database cannot be made";
        return false;
    }
    Ruviv::PDatabase* database = Ruviv::PDatabaseRegistry::getDatabase(id);
    database->setLoaded();
    // This database holds no joints; its channels know their bones by name alone.
    bool built = addTimeline(element, name, database, error);
    if (built && Ruviv::Extra::saveDatabaseToFile(id, true) != Ruviv::PE_RESULT_NO_ERROR) {
        error = "cannot be written";
        built = false;
    }
    (void)Ruviv::Extra::deleteDatabaseAndDependencies(id);
    // The description is written only after the database was saved, so a failed build does not
    // replace an older description.
    return built && writeDescription(element, name, descriptionFolder, error);
}

} // namespace RuvvBuild
