/*
 * Keeps the built-in render types and the registry that finds a type by its text. The registry is
 * a linked list whose links sit in the types themselves, so entering a type allocates nothing and
 * the list does not own it. Registration refuses a second type of the same name, which lets a
 * lookup stop at its first match. The list head is changed without a lock here, so registration
 * and removal must not overlap a lookup.
 */
#include "render/PRenderType.h"

#include <cstring>

namespace Ruviv {

namespace {

// Constant-initialised, like the built-in types, so static constructors of other files may use both.
constinit PRenderType* registry = nullptr;

// Compares addresses, not names, so that registerBuiltInRenderTypes can tell a built-in type
// already entered from a foreign type holding its name.
bool isRegistered(const PRenderType* type)
{
    for (const PRenderType* entry = registry; entry != nullptr; entry = entry->getNext()) {
        if (entry == type) {
            return true;
        }
    }
    return false;
}

} // namespace

// Each type keeps only the pointer to its name, so the text must outlive it; string literals do.
constinit PRenderType PRenderType::vertex{"Vertex"};
constinit PRenderType PRenderType::normal{"Normal"};
constinit PRenderType PRenderType::st{"ST"};
constinit PRenderType PRenderType::lightMapST{"LightMapST"};
constinit PRenderType PRenderType::color{"Color"};
constinit PRenderType PRenderType::tangent{"Tangent"};
constinit PRenderType PRenderType::binormal{"Binormal"};
constinit PRenderType PRenderType::triangleVertexIndex{"TriangleVertexIndex"};
constinit PRenderType PRenderType::triangleEdgeIndex{"TriangleEdgeIndex"};
constinit PRenderType PRenderType::edgeVertexIndex{"EdgeVertexIndex"};
constinit PRenderType PRenderType::edgeFaceIndex{"EdgeFaceIndex"};
constinit PRenderType PRenderType::boundaryTriangleVertexIndex{"BoundaryTriangleVertexIndex"};
constinit PRenderType PRenderType::vertexIndex{"VertexIndex"};
constinit PRenderType PRenderType::vertexIndexWithRestart{"VertexIndexWithRestart"};
constinit PRenderType PRenderType::worldVertex{"WorldVertex"};
constinit PRenderType PRenderType::worldNormal{"WorldNormal"};
constinit PRenderType PRenderType::screenVertex{"ScreenVertex"};
constinit PRenderType PRenderType::skinnableVertex{"SkinnableVertex"};
constinit PRenderType PRenderType::skinnableNormal{"SkinnableNormal"};
constinit PRenderType PRenderType::skinnableTangent{"SkinnableTangent"};
constinit PRenderType PRenderType::skinnableBinormal{"SkinnableBinormal"};
constinit PRenderType PRenderType::skinWeights{"SkinWeights"};
constinit PRenderType PRenderType::skinIndices{"SkinIndices"};
constinit PRenderType PRenderType::null{"NULL"};

// Runs for types outside the list too, such as vertexIndexWithRestart, so the removal has to
// accept an unlinked type.
PRenderType::~PRenderType()
{
    removeFromList(registry);
}

PResult PRenderType::registerRenderType(PRenderType* type)
{
    if (type == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (type->name == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    // Also catches a type registered twice; linking one element a second time would damage the
    // list.
    if (findRenderType(type->name) != nullptr) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    type->addToList(registry);
    return PE_RESULT_NO_ERROR;
}

PResult PRenderType::unregisterRenderType(PRenderType* type)
{
    if (type != nullptr) {
        type->removeFromList(registry);
    }
    return PE_RESULT_NO_ERROR;
}

PRenderType* PRenderType::findRenderType(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    // No entry has a null name, as registration refuses those, so strcmp is given valid text.
    for (PRenderType* type = registry; type != nullptr; type = type->getNext()) {
        if (std::strcmp(type->name, name) == 0) {
            return type;
        }
    }
    return nullptr;
}

PRenderType* PRenderType::getFirst()
{
    return registry;
}

PResult PRenderType::registerBuiltInRenderTypes()
{
    PRenderType* const kOrder[] = {
        &screenVertex,
        &worldVertex,
        &worldNormal,
        &skinnableVertex,
        &skinnableNormal,
        &skinnableTangent,
        &skinnableBinormal,
        &skinWeights,
        &skinIndices,
        &vertex,
        &normal,
        &lightMapST,
        &st,
        &color,
        &tangent,
        &binormal,
        &triangleVertexIndex,
        &triangleEdgeIndex,
        &edgeVertexIndex,
        &edgeFaceIndex,
        &boundaryTriangleVertexIndex,
        &vertexIndex,
        &null,
    };
    PResult first = PE_RESULT_NO_ERROR;
    for (PRenderType* type : kOrder) {
        // Without this skip, registerRenderType would find the type itself under its name and
        // report a clash on a repeated call.
        if (isRegistered(type)) {
            continue;
        }
        PResult result = registerRenderType(type);
        // Later results do not replace a failure: if "Normal" is taken and "ST" then succeeds, the
        // clash over "Normal" is returned.
        if (first == PE_RESULT_NO_ERROR) {
            first = result;
        }
    }
    return first;
}

} // namespace Ruviv
