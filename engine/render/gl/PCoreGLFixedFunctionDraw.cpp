/*
 * Puts a fixed-function shader's settings into OpenGL state around a draw and takes them out
 * again. Binding goes from the pass (texture units) to the shader instance (textures, colours,
 * material), the render instance (matrices, lights) and the streams (vertex arrays); the unbind
 * methods and endPass undo these groups. Streams must be bound after the render instance, because
 * screen-space vertices replace the matrices it loads. The methods are const: they read the unit,
 * parameter and stream mappings and change only GL and the render interface. An unbind step works
 * from the same mappings as its bind step, so these must not change in between.
 */
#include "render/gl/PCoreGLFixedFunctionState.h"

#include "core/PDataType.h"
#include "render/gl/detail/PDrawValue.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLLights.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "render/gl/PCoreGLShader.h"
#include "render/PRenderInstance.h"
#include "render/PRenderStream.h"
#include "render/PRenderType.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PShaderParameterObject.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PCameraNode.h"
#include "scene/PNode.h"
#include "scene/PTraversalContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace Ruviv {

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector4;

// Units 0-7 take textures; parameters mapped to higher units are not bound.
constexpr uint32_t kBoundTextureUnits = 8;

void activeTexture(uint32_t unit)
{
    // With the entry null, the unit that is current stays selected.
    if (PCoreGLExtensions::get().glActiveTexture != nullptr) {
        PCoreGLExtensions::get().glActiveTexture(GL_TEXTURE0 + unit);
    }
}

// GL keeps a separate unit selection for client arrays: this one governs the texture-coordinate
// arrays, activeTexture the textures, matrices and coordinate generation.
void clientActiveTexture(uint32_t unit)
{
    if (PCoreGLExtensions::get().glClientActiveTexture != nullptr) {
        PCoreGLExtensions::get().glClientActiveTexture(GL_TEXTURE0 + unit);
    }
}

bool holdsTexture(const PShaderParameterValue* value)
{
    // Binding and unbinding both use this test, so that a unit is disabled under the same
    // condition that enabled it.
    return value != nullptr && value->type == kShaderParameterTexture && value->texture != nullptr;
}

// (0, 0, 0, 1) with as many of the value's first components as its float format has.
Vector4 valueComponents(const PShaderParameterValue& value)
{
    Vector4 result(0.0f, 0.0f, 0.0f, 1.0f);
    if (value.format <= kDataTypeFloat4) {
        // The format number is one less than the component count. Format 2 copies x, y and z and
        // leaves w at 1; a format above kDataTypeFloat4 leaves (0, 0, 0, 1).
        for (uint32_t i = 0; i <= value.format; ++i) {
            result[static_cast<int>(i)] = value.data[i];
        }
    }
    return result;
}

void loadMatrix(const Matrix4& matrix)
{
    float elements[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // GL expects the columns one after the other: column 3, row 1, the y translation,
            // lands in elements[13]. The result goes to whichever matrix mode is current, so
            // callers set that first.
            elements[column * 4 + row] = matrix.getCol(column)[row];
        }
    }
    glLoadMatrixf(elements);
}

} // namespace

void PCoreGLFixedFunctionState::beginPass() const
{
    for (uint32_t u = 0; u < kTextureUnitCount; ++u) {
        // Bit u of the mask stands for unit u; a unit whose bit is clear keeps its GL state
        // untouched.
        if ((textureUnitMask & (1u << u)) == 0) {
            continue;
        }
        const PCoreGLFixedTextureUnit& unit = units[u];
        activeTexture(u);
        // Any other stored mode leaves the unit's environment mode as GL has it. endPass undoes
        // only the coordinate generation, not this mode.
        if (unit.envMode == GL_REPLACE || unit.envMode == GL_MODULATE || unit.envMode == GL_DECAL) {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(unit.envMode));
        }
        if (!unit.texGenEnabled) {
            continue;
        }
        // S and T are generated in every mode; R and Q depend on the tests below, which endPass
        // repeats so that it disables exactly what was enabled here.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLint>(unit.texGenMode[0]));
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLint>(unit.texGenMode[1]));
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        // Sphere maps give no R or Q; the cube-map modes give no Q.
        if (unit.texGenMode[2] != GL_SPHERE_MAP) {
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, static_cast<GLint>(unit.texGenMode[2]));
            glEnable(GL_TEXTURE_GEN_R);
        }
        if (unit.texGenMode[3] != GL_SPHERE_MAP && unit.texGenMode[3] != GL_NORMAL_MAP &&
            unit.texGenMode[3] != GL_REFLECTION_MAP) {
            glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, static_cast<GLint>(unit.texGenMode[3]));
            glEnable(GL_TEXTURE_GEN_Q);
        }
    }
}

void PCoreGLFixedFunctionState::bindShaderInstance(PCoreGLRenderInterface& renderInterface,
                                                   const PShaderInstance* instance,
                                                   uint32_t parameterCount) const
{
    // Emission starts at white, not GL's black.
    Vector4 colours[5] = {Vector4(1.0f, 1.0f, 1.0f, 1.0f), Vector4(0.2f, 0.2f, 0.2f, 1.0f),
                          Vector4(0.8f, 0.8f, 0.8f, 1.0f), Vector4(0.0f, 0.0f, 0.0f, 1.0f),
                          Vector4(1.0f, 1.0f, 1.0f, 1.0f)};
    float shininess = 0.0f;
    // Colours and shininess are gathered first and sent after the loop, so a parameter without a
    // value leaves its default in force.
    for (uint32_t j = 0; j < parameterCount; ++j) {
        const PShaderParameterValue* value = Extra::findDrawValue(instance, j);
        const uint32_t mapping = getParameterMapping(j);
        if (value == nullptr) {
            continue;
        }
        if (mapping >= kFixedParameterTexture0 && mapping < kFixedParameterTexture0 + kBoundTextureUnits) {
            if (holdsTexture(value)) {
                // The unit must be selected first, since both the enable and the texture binding
                // act on the active unit.
                activeTexture(mapping - kFixedParameterTexture0);
                glEnable(renderInterface.getTextureTarget(value->texture));
                renderInterface.bindTexture(value->texture);
            }
        } else if (mapping >= kFixedParameterColor && mapping <= kFixedParameterEmission) {
            // The slots follow the mapping order: 0 is the current colour, then ambient, diffuse,
            // specular and emission.
            colours[mapping - kFixedParameterColor] = valueComponents(*value);
        } else if (mapping == kFixedParameterShininess) {
            shininess = value->data[0];
        } else if (mapping == kFixedParameterAmbientDiffuse) {
            const Vector4 both = valueComponents(*value);
            const float components[4] = {both.getX(), both.getY(), both.getZ(), both.getW()};
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, components);
        } else if (mapping >= kFixedParameterTexMatrix0 && mapping < kFixedParameterMappingCount) {
            activeTexture(mapping - kFixedParameterTexMatrix0);
            // Leaves GL_TEXTURE as the matrix mode; bindRenderInstance sets the mode it needs
            // before it loads anything.
            renderInterface.setTextureMatrix(value->data);
        }
    }
    // GL uses this colour for vertices only while no colour array is enabled.
    glColor4f(colours[0].getX(), colours[0].getY(), colours[0].getZ(), colours[0].getW());
    const GLenum materials[4] = {GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_EMISSION};
    for (int i = 0; i < 4; ++i) {
        // Slot 0 went to glColor4f, so material i takes slot i + 1: specular, i = 2, reads slot 3.
        const Vector4& c = colours[i + 1];
        const float components[4] = {c.getX(), c.getY(), c.getZ(), c.getW()};
        glMaterialfv(GL_FRONT_AND_BACK, materials[i], components);
    }
    glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &shininess);
}

void PCoreGLFixedFunctionState::bindRenderInstance(const PCoreGLShaderContext& context,
                                                   PRenderInstance* instance) const
{
    const PCameraNode* camera = context.getCamera();
    // Without a camera both matrices are identity, so coordinates reach clip space with only the
    // node's transform applied.
    const Matrix4 view = camera != nullptr ? camera->getView() : Matrix4::identity();
    const Matrix4 projection = camera != nullptr ? camera->getProjection() : Matrix4::identity();
    const PNode* node = instance != nullptr ? instance->getOwningNode() : nullptr;
    glMatrixMode(GL_MODELVIEW);
    // Read from right to left: the node's matrix takes a vertex to world space, then the view
    // takes it to the camera. Without a node, vertices count as world coordinates.
    loadMatrix(node != nullptr ? view * node->getGlobalMatrix() : view);
    glMatrixMode(GL_PROJECTION);
    loadMatrix(projection);
    glMatrixMode(GL_MODELVIEW);
    // A shader without lights never enables GL_LIGHTING, and unbindRenderInstance makes the same
    // test before disabling it.
    if (lightCount == 0) {
        return;
    }
    glEnable(GL_LIGHTING);
    // The lights in effect are those of the context the render traversal last gave the node.
    const PTraversalContext* lights = nullptr;
    // The type test makes the cast below valid. For any other node the lights stay null with a
    // count of 0.
    if (node != nullptr && node->isA(&PVisibleRenderNode::classDescriptor)) {
        lights = static_cast<const PVisibleRenderNode*>(node)->getLastContext();
    }
    applyNearestLights(node, lights != nullptr ? lights->getLights() : nullptr,
                       lights != nullptr ? lights->getLightCount() : 0, lightCount);
}

void PCoreGLFixedFunctionState::bindStreams(PCoreGLRenderInterface& renderInterface,
                                            PRenderInstance* instance, uint32_t streamCount) const
{
    // Comes before the null test, so that instance streams of an earlier draw are dropped even
    // when there is nothing to bind.
    renderInterface.clearInstanceStreams();
    if (instance == nullptr) {
        return;
    }
    for (uint32_t j = 0; j < streamCount; ++j) {
        // The index j picks both the instance's stream and its mapping, so the two must be listed
        // in the same order.
        PRenderStream* stream = instance->getArrayEntry(j);
        if (stream == nullptr) {
            continue;
        }
        const uint32_t mapping = getStreamMapping(j);
        if (mapping == kFixedStreamVertex) {
            const PRenderType* type = stream->getRenderType();
            if (type != nullptr && type->getName() != nullptr &&
                std::strcmp(type->getName(), "ScreenVertex") == 0) {
                // Screen vertices are already in clip space.
                glMatrixMode(GL_PROJECTION);
                // Replaces the camera and node matrices from bindRenderInstance. No unbind step
                // puts them back, so the next draw has to load its own.
                glLoadIdentity();
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
            }
            renderInterface.setVertexArray(stream);
        } else if (mapping == kFixedStreamNormal) {
            renderInterface.setNormalArray(stream);
        } else if (mapping == kFixedStreamColor) {
            renderInterface.setColourArray(stream);
        } else if (mapping >= kFixedStreamTexCoord0 && mapping < kFixedStreamUnused) {
            // Texture-coordinate arrays belong to the client's active unit, so it is chosen before
            // the array is set.
            clientActiveTexture(mapping - kFixedStreamTexCoord0);
            renderInterface.setTexCoordArray(stream);
        }
    }
}

void PCoreGLFixedFunctionState::unbindStreams(uint32_t streamCount) const
{
    // Goes by the mappings alone, without the instance, so arrays of streams that were null are
    // disabled too; GL accepts disabling an array that is already off.
    for (uint32_t j = 0; j < streamCount; ++j) {
        const uint32_t mapping = getStreamMapping(j);
        if (mapping == kFixedStreamVertex) {
            glDisableClientState(GL_VERTEX_ARRAY);
        } else if (mapping == kFixedStreamNormal) {
            glDisableClientState(GL_NORMAL_ARRAY);
        } else if (mapping == kFixedStreamColor) {
            glDisableClientState(GL_COLOR_ARRAY);
        } else if (mapping >= kFixedStreamTexCoord0 && mapping < kFixedStreamUnused) {
            clientActiveTexture(mapping - kFixedStreamTexCoord0);
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
}

void PCoreGLFixedFunctionState::unbindRenderInstance(PRenderInstance* instance, uint32_t parameterCount) const
{
    const PShaderInstance* shaderInstance = instance != nullptr ? instance->getShaderInstance() : nullptr;
    // Resets a texture matrix only where the shader instance has a value for it, the condition
    // under which bindShaderInstance loaded one. Without a shader instance the loop does not run.
    for (uint32_t j = 0; j < parameterCount && shaderInstance != nullptr; ++j) {
        const uint32_t mapping = getParameterMapping(j);
        if (mapping >= kFixedParameterTexMatrix0 && mapping < kFixedParameterMappingCount &&
            Extra::findDrawValue(shaderInstance, j) != nullptr) {
            activeTexture(mapping - kFixedParameterTexMatrix0);
            glMatrixMode(GL_TEXTURE);
            glLoadIdentity();
        }
    }
    // Leaves the modelview matrix current, whether or not a texture matrix was reset.
    glMatrixMode(GL_MODELVIEW);
    if (lightCount == 0) {
        return;
    }
    glDisable(GL_LIGHTING);
    // Covers lights 0 to lightCount - 1, the same limit that was handed to applyNearestLights.
    for (uint32_t k = 0; k < lightCount; ++k) {
        glDisable(GL_LIGHT0 + k);
    }
}

void PCoreGLFixedFunctionState::unbindShaderInstance(PCoreGLRenderInterface& renderInterface,
                                                     const PShaderInstance* instance,
                                                     uint32_t parameterCount) const
{
    for (uint32_t j = 0; j < parameterCount; ++j) {
        const uint32_t mapping = getParameterMapping(j);
        const PShaderParameterValue* value = Extra::findDrawValue(instance, j);
        if (mapping >= kFixedParameterTexture0 && mapping < kFixedParameterTexture0 + kBoundTextureUnits &&
            holdsTexture(value)) {
            activeTexture(mapping - kFixedParameterTexture0);
            // The target comes from the texture itself, so the value must still hold the one that
            // was bound. The texture stays bound, but fixed-function drawing ignores a disabled
            // target.
            glDisable(renderInterface.getTextureTarget(value->texture));
        }
    }
    // Later code that does not choose a unit then works on unit 0.
    activeTexture(0);
}

void PCoreGLFixedFunctionState::endPass() const
{
    for (uint32_t u = 0; u < kTextureUnitCount; ++u) {
        const PCoreGLFixedTextureUnit& unit = units[u];
        // Units without coordinate generation are passed over, as beginPass enabled nothing on
        // them that needs turning off.
        if ((textureUnitMask & (1u << u)) == 0 || !unit.texGenEnabled) {
            continue;
        }
        activeTexture(u);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        if (unit.texGenMode[2] != GL_SPHERE_MAP) {
            glDisable(GL_TEXTURE_GEN_R);
        }
        if (unit.texGenMode[3] != GL_SPHERE_MAP && unit.texGenMode[3] != GL_NORMAL_MAP &&
            unit.texGenMode[3] != GL_REFLECTION_MAP) {
            glDisable(GL_TEXTURE_GEN_Q);
        }
    }
    activeTexture(0);
}

} // namespace Ruviv
