// The values behind each parameter type, sent to a program's uniforms when a material
// (bindShaderInstanceParameters) or an object (bindRenderInstanceParameters) is bound.
#include "render/gl/PCoreGLCgBinding.h"

#include "core/PDataType.h"
#include "render/gl/detail/PDrawValue.h"
#include "render/gl/PCoreGLCgHandler.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PRenderInstance.h"
#include "render/PShaderInstance.h"
#include "render/PSkinNode.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PCameraNode.h"
#include "scene/PLightNode.h"
#include "scene/PTraversalContext.h"
#include "cg/Cg.h"

using namespace Platform;

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;
using Vectormath::Aos::Vector4;

// Parameter types by the numbers of the parameter-type table.
enum : PShaderParameterType {
    // The numeric order is relied on below: types are tested by range and turned into offsets by
    // subtraction. The numbers without a name here are handled that way too, 19 to 28 as matrix
    // variants in modelMatrix and 41 to 46 as sizes in viewportNumber.
    kLightColor = 4,
    kLightAttenuation = 5,
    kLightInnerCone = 6,
    kLightOuterCone = 7,
    kLightDirectionOS = 8,
    kLightPositionOS = 9,
    kLightDirectionWS = 10,
    kLightPositionWS = 11,
    kLightDirectionCS = 12,
    kLightPositionCS = 13,
    kEyeDirectionOS = 14,
    kEyePositionOS = 15,
    kEyeDirectionWS = 16,
    kEyePositionWS = 17,
    kModel = 18,
    kModelViewProjectionTransposed = 29,
    kProjection = 30,
    kView = 31,
    kViewInverse = 32,
    kViewInverseTransposed = 33,
    kViewProjection = 34,
    kCameraNear = 35,
    kCameraFar = 36,
    kCameraNearFar = 37,
    kCameraFarMinusNear = 38,
    kCameraFarMinusNearInverse = 39,
    kViewportWidth = 40,
    kScreenHeightInverse = 47,
};

// One slot per light type, indexed by type minus kLightColor: 13 - 4 + 1 gives 10 slots, and
// kLightPositionCS uses the last one, 9.
constexpr uint32_t kLightTypeCount = kLightPositionCS - kLightColor + 1;

// Writes the elements column by column, the order the "fc" call expects: column 1, row 2 lands at
// index 1 * 4 + 2 = 6. Swapping the two indices would send the transpose.
void sendMatrix(CGparameter handle, const Matrix4& matrix)
{
    float elements[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            elements[column * 4 + row] = matrix.getCol(column)[row];
        }
    }
    cgGLSetMatrixParameterfc(handle, elements);
}

void sendVector(CGparameter handle, const Vector4& vector)
{
    const float elements[4] = {vector.getX(), vector.getY(), vector.getZ(), vector.getW()};
    cgGLSetParameter4fv(handle, elements);
}

// A matrix's inverse, computed the first time a parameter asks for it: most programs read none of
// the derived matrices, and an inverse per draw would cost more than the rest of the binding.
class LazyInverse
{
public:
    // Keeps a pointer, not a copy, so the matrix must outlive this object. It may still change
    // until the first get(), after which the stored inverse no longer follows it.
    explicit LazyInverse(const Matrix4& matrix) : source(&matrix) {}
    const Matrix4& get() const
    {
        if (!computed) {
            value = inverse(*source);
            computed = true;
        }
        return value;
    }

private:
    const Matrix4* source;
    mutable Matrix4 value = Matrix4::identity();
    mutable bool computed = false;
};

// The camera values of one draw.
struct CameraValues
{
    // These defaults stand when a draw has no camera: identity matrices, near 0 and far 1, so that
    // the far-minus-near value and its inverse both come out as 1.
    Matrix4 view = Matrix4::identity();
    Matrix4 projection = Matrix4::identity();
    Matrix4 viewProjection = Matrix4::identity();
    float nearPlane = 0.0f;
    float farPlane = 1.0f;
    // The camera's place in the world: the inverse of the view.
    LazyInverse world{view};

    // The member world already points at view when this body runs. Assigning view here still works
    // because the inverse is not taken before the first get().
    explicit CameraValues(const PCameraNode* camera)
    {
        if (camera != nullptr) {
            view = camera->getView();
            projection = camera->getProjection();
            viewProjection = camera->getViewProjection();
            nearPlane = camera->getNearPlane();
            farPlane = camera->getFarPlane();
        }
    }
    // A copy's world would go on pointing at the view of the object it was copied from, so copying
    // is ruled out.
    CameraValues(const CameraValues&) = delete;
    CameraValues& operator=(const CameraValues&) = delete;
};

// Null means that the material supplies no usable light. The type is tested before the light field
// is read, and isA guards the cast. The object pass takes null as the sign to use the object's
// light list instead.
const PLightNode* lightOf(const PShaderParameterValue* value)
{
    if (value == nullptr || !isLightParameterType(value->type) || value->light == nullptr ||
        !value->light->isA(&PLightNode::classDescriptor)) {
        return nullptr;
    }
    return static_cast<const PLightNode*>(value->light);
}

// Where a light shines from in world space. A directional light has no place of its own: it is
// taken far out along column 2, toward where its light comes from, so that programs lighting from
// a position (the loaders' default ones) light every object from the light's direction.
Vector4 lightPosition(const PLightNode& light)
{
    constexpr float kDirectionalLightDistance = 1.0e6f;
    const Matrix4& world = light.getGlobalMatrix();
    // For an affine matrix column 3 has w 1 and column 2 has w 0, so the sum is still a point. A
    // light at the origin with column 2 at (0, 0, 1, 0) yields (0, 0, 1000000, 1).
    if (light.getLightType() == PLightType::Directional) {
        return world.getCol(3) + world.getCol(2) * kDirectionalLightDistance;
    }
    return world.getCol(3);
}

// The value of a light type for a light; inverseWorld is the object's for the object-space types.
Vector4 lightValue(PShaderParameterType type, const PLightNode& light, const Matrix4& view,
                   const Matrix4& inverseWorld)
{
    const Matrix4& world = light.getGlobalMatrix();
    switch (type) {
    case kLightColor: return light.getColor();
    case kLightAttenuation: return Vector4(light.getAttenuation(), 0.0f);
    // The single-value constructor puts the angle in all four components, so the program can read
    // it from any of them.
    case kLightInnerCone: return Vector4(light.getInnerConeAngle());
    case kLightOuterCone: return Vector4(light.getOuterConeAngle());
    // A direction column has w 0, so the matrix turns and scales it without adding the object's
    // translation. Positions carry w 1 and do get translated.
    case kLightDirectionOS: return inverseWorld * world.getCol(2);
    case kLightPositionOS: return inverseWorld * lightPosition(light);
    case kLightDirectionWS: return world.getCol(2);
    case kLightPositionWS: return lightPosition(light);
    case kLightDirectionCS: return view * world.getCol(2);
    default: return view * lightPosition(light);
    }
}

// Expects a type from kProjection to kViewProjection. The default branch answers for
// kViewProjection and would also answer for a number outside that range.
Matrix4 cameraMatrix(PShaderParameterType type, const CameraValues& camera)
{
    switch (type) {
    case kProjection: return camera.projection;
    case kView: return camera.view;
    case kViewInverse: return camera.world.get();
    case kViewInverseTransposed: return transpose(camera.world.get());
    default: return camera.viewProjection;
    }
}

// With near 1 and far 101 the results are 1, 101, 101 for the product, 100 for the difference and
// 0.01 for its inverse. The inverse needs far and near to differ.
float cameraNumber(PShaderParameterType type, const CameraValues& camera)
{
    switch (type) {
    case kCameraNear: return camera.nearPlane;
    case kCameraFar: return camera.farPlane;
    case kCameraNearFar: return camera.nearPlane * camera.farPlane;
    case kCameraFarMinusNear: return camera.farPlane - camera.nearPlane;
    default: return 1.0f / (camera.farPlane - camera.nearPlane);
    }
}

// Viewport (the current target, else the window) and screen (the window) sizes; false when the
// render interface cannot say.
bool viewportNumber(PShaderParameterType type, const PCoreGLRenderInterface& renderInterface, float& out)
{
    // The offset encodes three choices: below 4 means viewport, else screen; even means width, odd
    // height; the last two of each four are inverses. Type 47 gives 7, hence screen, height,
    // inverse: a height of 720 is sent as 1/720.
    const uint32_t index = static_cast<uint32_t>(type - kViewportWidth);
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    const PResult result = index < 4 ? renderInterface.getViewportSize(width, height)
                                     : renderInterface.getFramebufferSize(width, height, pitch);
    // On failure out is left untouched and the caller sends nothing, so the uniform keeps the
    // value it had.
    if (result != PE_RESULT_NO_ERROR) {
        return false;
    }
    const float size = static_cast<float>((index % 2) == 0 ? width : height);
    out = (index % 4) < 2 ? size : 1.0f / size;
    return true;
}

Matrix4 modelMatrix(PShaderParameterType type, const Matrix4& world, const LazyInverse& inverseWorld,
                    const CameraValues& camera)
{
    // The offsets run in threes: world, view times world, and view-projection times world, first
    // plain (0 to 2), then inverted (3 to 5), inverted and transposed (6 to 8), and transposed (9
    // to 11). Type 29 gives 11, which the default branch handles.
    switch (type - kModel) {
    case 0: return world;
    case 1: return camera.view * world;
    case 2: return camera.viewProjection * world;
    case 3: return inverseWorld.get();
    // The inverse of view * world is inverse(world) * inverse(view), in that order. Written this
    // way it reuses the two cached inverses instead of inverting another matrix.
    case 4: return inverseWorld.get() * camera.world.get();
    // The view-projection has no cached inverse, so each parameter of this kind pays for a full
    // inversion.
    case 5: return inverse(camera.viewProjection * world);
    case 6: return transpose(inverseWorld.get());
    case 7: return transpose(inverseWorld.get() * camera.world.get());
    case 8: return transpose(inverse(camera.viewProjection * world));
    case 9: return transpose(world);
    case 10: return transpose(camera.view * world);
    default: return transpose(camera.viewProjection * world);
    }
}

bool holdsTexture(const PShaderParameterValue* value)
{
    return value != nullptr && value->type == kShaderParameterTexture && value->texture != nullptr;
}

// A map shorter than the uniform list is allowed: indices past its end read as -1, which callers
// treat as having no material value.
int32_t mapEntry(const PArray<int32_t>& map, uint32_t index)
{
    return index < map.getCount() ? map.getData()[index] : -1;
}

} // namespace

bool PCoreGLCgBinding::bindShaderInstanceParameters(PCoreGLShaderContext& context, const PShaderProgramCode& code,
                                                    const PShaderInstance* instance, const PArray<int32_t>& map)
{
    PCoreGLRenderInterface* renderInterface = context.getGLRenderInterface();
    if (code.getParameterCount() == 0 || renderInterface == nullptr) {
        return false;
    }
    // Built once per call, so all uniforms below share a single inverse of the view.
    const CameraValues camera(context.getCamera());
    bool textureSet = false;
    // Index i means the same uniform in the handles, the change stamps, the code's parameters and
    // the map. The map entry is a different number, the one used to look up the material's value.
    for (uint32_t i = 0; i < uniformCount && i < code.getParameterCount(); ++i) {
        CGparameter handle = uniformHandles[i];
        if (handle == nullptr) {
            continue;
        }
        const PShaderParameterDefinition& definition = *code.getParameter(i);
        const int32_t entry = mapEntry(map, i);
        const PShaderParameterValue* value =
            entry >= 0 ? Extra::findDrawValue(instance, static_cast<uint32_t>(entry)) : nullptr;
        const PShaderParameterType type = definition.type;
        bool sent = true;
        float number = 0.0f;
        if (type == kShaderParameterConstant || type == kShaderParameterColor) {
            // The stamp is compared for inequality, not order. If 3 was sent last and the value
            // still carries 3, nothing goes out; at 4 the data is sent and 4 is stored. Skipping
            // is possible because a program keeps its uniform values between draws.
            sent = value != nullptr && value->changeStamp != changeStamps[i];
            if (sent) {
                changeStamps[i] = value->changeStamp;
                // The definition's format decides how much is read from the value: sixteen floats
                // for a matrix, four for anything else.
                if (definition.format == kDataTypeFloat4x4) {
                    cgGLSetMatrixParameterfc(handle, value->data);
                } else {
                    cgGLSetParameter4fv(handle, value->data);
                }
            }
        } else if (type == kShaderParameterTexture) {
            sent = holdsTexture(value);
            if (sent) {
                renderInterface->bindTextureToParameter(value->texture, handle);
                // Lets a pass that bound no texture skip the second loop below.
                textureSet = true;
            }
        } else if (isLightParameterType(type) && type != kLightDirectionOS && type != kLightPositionOS) {
            const PLightNode* light = lightOf(value);
            sent = light != nullptr;
            if (sent) {
                // The identity is a filler argument: the types that would read it were excluded by
                // the condition above.
                sendVector(handle, lightValue(type, *light, camera.view, Matrix4::identity()));
            }
        } else if (type == kEyeDirectionWS || type == kEyePositionWS) {
            // In the inverse view, column 2 is the camera's z axis in world space and column 3 its
            // position.
            sendVector(handle, camera.world.get().getCol(type == kEyeDirectionWS ? 2 : 3));
        } else if (type >= kProjection && type <= kViewProjection) {
            sendMatrix(handle, cameraMatrix(type, camera));
        } else if (type >= kCameraNear && type <= kCameraFarMinusNearInverse) {
            cgGLSetParameter1f(handle, cameraNumber(type, camera));
        } else if (type >= kViewportWidth && type <= kScreenHeightInverse) {
            sent = viewportNumber(type, *renderInterface, number);
            if (sent) {
                cgGLSetParameter1f(handle, number);
            }
        } else if (type == kShaderParameterCustom) {
            PShaderCustomParameter* custom = value != nullptr && value->type == kShaderParameterCustom ? value->custom : nullptr;
            // Kind 1 providers are called here, once per material. Kind 0 providers wait for the
            // object pass.
            sent = custom != nullptr && custom->getKind() == 1 && custom->getProvider() != nullptr;
            if (sent) {
                custom->getProvider()->setPerMaterial(*renderInterface, *this, i,
                                                      static_cast<uint32_t>(context.passIndex));
            }
        } else {
            // Model matrices, object-space eye values and the bone count end up here, as they
            // depend on the object and are sent when it is bound.
            sent = false;
        }
        // Runs after each uniform that was sent, so an error ends the loop at once with the
        // earlier uniforms already set.
        if (sent && !checkCgErrors()) {
            return false;
        }
    }
    // Samplers set again in uniform order, so that every one ends bound to its own texture.
    for (uint32_t i = 0; textureSet && i < uniformCount && i < code.getParameterCount(); ++i) {
        const int32_t entry = mapEntry(map, i);
        const PShaderParameterValue* value =
            entry >= 0 ? Extra::findDrawValue(instance, static_cast<uint32_t>(entry)) : nullptr;
        if (code.getParameter(i)->type == kShaderParameterTexture && uniformHandles[i] != nullptr &&
            holdsTexture(value)) {
            renderInterface->bindTextureToParameter(value->texture, uniformHandles[i]);
        }
    }
    return true;
}

bool PCoreGLCgBinding::bindRenderInstanceParameters(PCoreGLShaderContext& context, const PShaderProgramCode& code,
                                                    PRenderInstance* renderInstance, const PArray<int32_t>& map)
{
    PCoreGLRenderInterface* renderInterface = context.getGLRenderInterface();
    PNode* node = renderInstance != nullptr ? renderInstance->getOwningNode() : nullptr;
    // Unlike the material pass, this one refuses an empty map, even for uniforms that would need
    // no entry from it.
    if (map.getCount() == 0 || code.getParameterCount() == 0 || node == nullptr || renderInterface == nullptr) {
        return false;
    }
    const PShaderInstance* instance = renderInstance->getShaderInstance();
    const CameraValues camera(context.getCamera());
    const Matrix4& world = node->getGlobalMatrix();
    const LazyInverse inverseWorld(world);
    // Lights come from the context of the node's last traversal, which PVisibleRenderNode holds.
    // For any other node the count stays 0 and list lights are not sent.
    const PTraversalContext* lightContext = node->isA(&PVisibleRenderNode::classDescriptor)
                                                ? static_cast<const PVisibleRenderNode*>(node)->getLastContext()
                                                : nullptr;
    PNode* const* lights = lightContext != nullptr ? lightContext->getLights() : nullptr;
    const uint32_t lightCount = lightContext != nullptr ? lightContext->getLightCount() : 0;
    // Each light type counts separately, so the uniforms of one light line up by order: the first
    // colour and the first position both read lights[0], the second of each reads lights[1]. With
    // a single shared counter they would take different lights.
    uint32_t lightCounters[kLightTypeCount] = {};
    for (uint32_t i = 0; i < uniformCount && i < code.getParameterCount(); ++i) {
        CGparameter handle = uniformHandles[i];
        if (handle == nullptr) {
            continue;
        }
        const PShaderParameterType type = code.getParameter(i)->type;
        const int32_t entry = mapEntry(map, i);
        const PShaderParameterValue* value =
            entry >= 0 ? Extra::findDrawValue(instance, static_cast<uint32_t>(entry)) : nullptr;
        if (isLightParameterType(type)) {
            const PLightNode* light = lightOf(value);
            if (light != nullptr) {
                // Lights given by the material were sent with it, except the object-space ones.
                if (type == kLightDirectionOS || type == kLightPositionOS) {
                    sendVector(handle, lightValue(type, *light, camera.view, inverseWorld.get()));
                }
                // Leaves before the counter is touched, so a light set by the material does not
                // use up an entry of the object's list.
                continue;
            }
            uint32_t& counter = lightCounters[type - kLightColor];
            PNode* listed = counter < lightCount ? lights[counter] : nullptr;
            if (listed != nullptr && listed->isA(&PLightNode::classDescriptor)) {
                // The inverse is requested for the object-space types alone, since calling get()
                // for the others would compute it for nothing.
                const bool objectSpace = type == kLightDirectionOS || type == kLightPositionOS;
                sendVector(handle, lightValue(type, *static_cast<const PLightNode*>(listed), camera.view,
                                              objectSpace ? inverseWorld.get() : Matrix4::identity()));
                ++counter;
            }
        } else if (type == kEyeDirectionOS || type == kEyePositionOS) {
            // The camera's axis or position in world space is carried into the object's space by
            // the inverse world matrix.
            sendVector(handle, inverseWorld.get() * camera.world.get().getCol(type == kEyeDirectionOS ? 2 : 3));
        } else if (type == kEyeDirectionWS || type == kEyePositionWS) {
            sendVector(handle, camera.world.get().getCol(type == kEyeDirectionWS ? 2 : 3));
        } else if (type >= kModel && type <= kModelViewProjectionTransposed) {
            sendMatrix(handle, modelMatrix(type, world, inverseWorld, camera));
        } else if (type == kShaderParameterBoneCount && node->isA(&PSkinNode::classDescriptor)) {
            // The count is sent as a float, and isA makes the cast to PSkinNode valid. On other
            // nodes the uniform is left as it is.
            cgGLSetParameter1f(handle, static_cast<float>(static_cast<const PSkinNode*>(node)->getJointCount()));
        } else if (type == kShaderParameterCustom) {
            PShaderCustomParameter* custom = value != nullptr && value->type == kShaderParameterCustom ? value->custom : nullptr;
            if (custom != nullptr && custom->getKind() == 0 && custom->getProvider() != nullptr) {
                custom->getProvider()->setPerObject(*renderInterface, *this, *renderInstance, i,
                                                    static_cast<uint32_t>(context.passIndex));
            }
        }
    }
    // Errors are read once for the whole loop, so a failing uniform does not keep the later ones
    // from being sent, but the result is still false.
    return checkCgErrors();
}

bool PCoreGLCgBinding::disableTextures(PCoreGLShaderContext&, const PShaderProgramCode& code,
                                       const PShaderInstance*, const PArray<int32_t>& map)
{
    for (uint32_t i = 0; i < uniformCount && i < code.getParameterCount(); ++i) {
        // Goes by the parameter's type and map entry without looking at the material, so a sampler
        // is disabled even if no texture was bound to it. At the first runtime error the remaining
        // samplers are left enabled.
        if (code.getParameter(i)->type == kShaderParameterTexture && mapEntry(map, i) >= 0 &&
            uniformHandles[i] != nullptr) {
            cgGLDisableTextureParameter(uniformHandles[i]);
            if (!checkCgErrors()) {
                return false;
            }
        }
    }
    return true;
}

} // namespace Ruviv
