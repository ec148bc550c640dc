/*
 * Creates lights and cameras as children of a given node and gives them a position, colour or
 * projection. The simple variants first make a name that is unique in the parent's database, then
 * share one creation step that creates the object and attaches it to the parent. Position, colour
 * and projection are applied only once that step has returned a node, so a failed creation passes
 * straight through as null.
 */
#include "framework/PSimpleSceneNodes.h"

#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"

namespace Ruviv::Extra {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

// A node of class T named `name` in the parent's database, added as the parent's child; null on
// failure, with the reason in result (may be null).
template <typename T> T* createChild(PNode* parent, const char* name, PResult* result)
{
    T* node = nullptr;
    // Stays as the result when any of the three pointers checked below is missing.
    PResult outcome = PE_RESULT_NULL_POINTER_ARGUMENT;
    if (parent != nullptr && parent->getDatabase() != nullptr && name != nullptr) {
        outcome = parent->getDatabase()->createObject(name, node);
        if (outcome == PE_RESULT_NO_ERROR) {
            outcome = parent->addChild(node);
            if (outcome != PE_RESULT_NO_ERROR) {
                // A node that could not be attached is deleted here, so a null return leaves no
                // stray object in the database.
                delete node;
                node = nullptr;
            }
        }
    }
    if (result != nullptr) {
        *result = outcome;
    }
    return node;
}

template <typename T> T* createUniqueChild(PNode* parent, const char* base)
{
    if (parent == nullptr) {
        return nullptr;
    }
    const PUniqueName name(parent->getDatabase(), "%s", base);
    return createChild<T>(parent, name.c_str(), nullptr);
}

void moveBy(PNode* node, float x, float y, float z)
{
    Matrix4 local = node->getLocalMatrix();
    // The added w is 0, so the translation column keeps its own w and the matrix stays affine.
    local.setCol3(local.getCol3() + Vector4(x, y, z, 0.0f));
    node->setLocalMatrix(local);
}

} // namespace

PLightNode* createChildLightNode(PNode* parent, const char* name, PResult* result)
{
    return createChild<PLightNode>(parent, name, result);
}

void setLightColour(PLightNode* light, float red, float green, float blue)
{
    if (light != nullptr) {
        // The current w is read back because the setter takes all four components at once.
        light->setColor(Vector4(red, green, blue, light->getColor().getW()));
    }
}

PLightNode* createSimpleLight(PNode* parent, float x, float y, float z, float red, float green, float blue)
{
    PLightNode* light = createUniqueChild<PLightNode>(parent, "simpleLight");
    if (light != nullptr) {
        moveBy(light, x, y, z);
        setLightColour(light, red, green, blue);
    }
    return light;
}

PCameraNode* createSimpleCamera(PNode* parent, float x, float y, float z)
{
    PCameraNode* camera = createUniqueChild<PCameraNode>(parent, "simpleCamera");
    if (camera != nullptr) {
        moveBy(camera, x, y, z);
    }
    return camera;
}

PCameraNode* createSimpleFullScreenCamera(PNode* parent)
{
    PCameraNode* camera = createUniqueChild<PCameraNode>(parent, "simpleFullScreenCamera");
    if (camera != nullptr) {
        camera->setIsPerspective(false);
        // With both bounds at -1 to 1, a vertex at x = 1 in camera space lands on the right edge
        // whatever the aspect ratio.
        camera->setOrthographic(-1.0f, 1.0f, -1.0f, 1.0f);
        camera->setNearPlane(-1.0f);
        camera->setFarPlane(1.0f);
    }
    return camera;
}

} // namespace Ruviv::Extra
