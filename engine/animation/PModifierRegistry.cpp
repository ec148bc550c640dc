/*
 * Defines the static descriptors of the transform, skinning and lighting modifiers and registers
 * the built-in ones. Each table row joins a setup function, which makes the parameter block, to a
 * kernel that uses it, and names the input and output streams. Several rows share a kernel and
 * differ in the space their setup function works in. getSceneModifier reaches a row by position,
 * and registerBuiltInModifiers adds the table first, followed by the morph, conversion and culling
 * groups.
 */
#include "animation/PModifierRegistry.h"

#include "animation/PModifier.h"
#include "animation/PModifierConversion.h"
#include "animation/PModifierCullTri.h"
#include "animation/PModifierKernels.h"
#include "animation/PModifierMorph.h"
#include "animation/PModifierSetup.h"
#include "core/PDataType.h"
#include "render/PRenderType.h"

namespace Ruviv {

namespace {

using Definition = PModifierStreamDefinition;

// These tables take only the addresses of the PRenderType objects, so they do not depend on those
// objects being constructed first.
const Definition kVertex3[] = {{&PRenderType::vertex, kDataTypeFloat3, 0}};
const Definition kVertex4[] = {{&PRenderType::vertex, kDataTypeFloat4, 0}};
const Definition kScreenVertex[] = {{&PRenderType::screenVertex, kDataTypeFloat4, 0}};
const Definition kNormal[] = {{&PRenderType::normal, kDataTypeFloat3, 0}};
const Definition kWorldNormal[] = {{&PRenderType::worldNormal, kDataTypeFloat3, 0}};
const Definition kWorldVertex[] = {{&PRenderType::worldVertex, kDataTypeFloat3, 0}};
const Definition kSkinnableVertex[] = {{&PRenderType::skinnableVertex, kDataTypeFloat3, 0}};
const Definition kColor[] = {{&PRenderType::color, kDataTypeFloat4, 0}};
// Output of SkinLocal and input of BasicLight and BasicMaterialLight. A change of order or type
// here has to suit the skinning and the lighting kernel alike.
const Definition kVertexNormal[] = {{&PRenderType::vertex, kDataTypeFloat3, 0},
                                    {&PRenderType::normal, kDataTypeFloat3, 0}};
// The world-space counterpart: output of Skin, input of BasicWorldLight and
// BasicWorldMaterialLight.
const Definition kWorldVertexNormal[] = {{&PRenderType::worldVertex, kDataTypeFloat3, 0},
                                         {&PRenderType::worldNormal, kDataTypeFloat3, 0}};
const Definition kVertexNormalTangent[] = {{&PRenderType::vertex, kDataTypeFloat3, 0},
                                           {&PRenderType::normal, kDataTypeFloat3, 0},
                                           {&PRenderType::tangent, kDataTypeFloat3, 0}};
// The joint indices are four bytes per vertex, so an index cannot go beyond 255. This matches the
// limit of 256 joints in the palette setup.
const Definition kSkinInputs[] = {{&PRenderType::skinnableVertex, kDataTypeFloat3, 0},
                                  {&PRenderType::skinnableNormal, kDataTypeFloat3, 0},
                                  {&PRenderType::skinWeights, kDataTypeFloat4, 0},
                                  {&PRenderType::skinIndices, kDataTypeUchar4, 0}};
// The tangent sits before the weights and indices, which moves those to positions 3 and 4 instead
// of 2 and 3.
const Definition kSkinTangentInputs[] = {{&PRenderType::skinnableVertex, kDataTypeFloat3, 0},
                                         {&PRenderType::skinnableNormal, kDataTypeFloat3, 0},
                                         {&PRenderType::skinnableTangent, kDataTypeFloat3, 0},
                                         {&PRenderType::skinWeights, kDataTypeFloat4, 0},
                                         {&PRenderType::skinIndices, kDataTypeUchar4, 0}};
const Definition kSkinVertexInputs[] = {{&PRenderType::skinnableVertex, kDataTypeFloat3, 0},
                                        {&PRenderType::skinWeights, kDataTypeFloat4, 0},
                                        {&PRenderType::skinIndices, kDataTypeUchar4, 0}};

// The name has to equal the one buildLights looks up with findValue, or the material tint falls
// back to white.
const PModifierParameterDefinition kColorParameter[] = {{"color", 1, 2}};

// The two numbers after the kernel are the input and output counts and have to equal the lengths
// of the arrays that follow: Skin has 4 and 2 for kSkinInputs and kWorldVertexNormal. The position
// of a row is its index for getSceneModifier, from 0 for ScreenTransform to 13 for
// SkinToScreenTransform, so inserting a row shifts those after it and needs a larger
// kSceneModifierCount.
PModifier sceneModifiers[kSceneModifierCount] = {
    {"ScreenTransform", &setupObjectClipTransform, &transformPoint3ToFloat4, 1, 1, kVertex3, kScreenVertex, 0,
     nullptr, 0},
    {"ScreenTransform4f", &setupObjectClipTransform, &transformPoint4ToFloat4, 1, 1, kVertex4, kScreenVertex,
     0, nullptr, 0},
    {"objectToWorldNormals", &setupNormalTransform, &rotateNormals, 1, 1, kNormal, kWorldNormal, 0, nullptr,
     0},
    {"WorldScreenTransform", &setupWorldClipTransform, &transformPoint3ToFloat4, 1, 1, kWorldVertex,
     kScreenVertex, 0, nullptr, 0},
    {"Skin", &setupWorldPalette, &skinPositionNormal, 4, 2, kSkinInputs, kWorldVertexNormal, 0, nullptr, 0},
    {"SkinLocal", &setupLocalPalette, &skinPositionNormal, 4, 2, kSkinInputs, kVertexNormal, 0, nullptr, 0},
    {"SkinLocalTangent", &setupLocalPalette, &skinPositionNormalTangent, 5, 3, kSkinTangentInputs,
     kVertexNormalTangent, 0, nullptr, 0},
    {"SkinVertex", &setupWorldPalette, &skinPosition, 3, 1, kSkinVertexInputs, kWorldVertex, 0, nullptr, 0},
    {"SkinVertexLocal", &setupLocalPalette, &skinPosition, 3, 1, kSkinVertexInputs, kVertex3, 0, nullptr, 0},
    {"BasicLight", &setupObjectLights, &diffuseFourLights, 2, 1, kVertexNormal, kColor, 0, nullptr, 0},
    {"BasicWorldLight", &setupWorldLights, &diffuseFourLights, 2, 1, kWorldVertexNormal, kColor, 0, nullptr,
     0},
    {"BasicMaterialLight", &setupObjectMaterialLights, &diffuseFourLights, 2, 1, kVertexNormal, kColor, 1,
     kColorParameter, 0},
    {"BasicWorldMaterialLight", &setupWorldMaterialLights, &diffuseFourLights, 2, 1, kWorldVertexNormal,
     kColor, 1, kColorParameter, 0},
    {"SkinToScreenTransform", &setupObjectClipTransform, &transformPoint3ToFloat4, 1, 1, kSkinnableVertex,
     kScreenVertex, 0, nullptr, 0},
};

} // namespace

PModifier* getSceneModifier(uint32_t index)
{
    // The result points into the static table, so the caller must not free it. Index 14 and above
    // give null.
    return index < kSceneModifierCount ? &sceneModifiers[index] : nullptr;
}

void registerBuiltInModifiers()
{
    // Registration receives the address of the table entry itself, and the entries live as long as
    // the program. A refused entry does not stop the ones after it.
    for (PModifier& modifier : sceneModifiers) {
        (void)PModifier::registerModifier(&modifier);
    }
    registerMorphModifiers();
    registerConversionModifiers();
    registerCullTriModifiers();
}

} // namespace Ruviv
