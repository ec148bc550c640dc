/*
 * Creates the shader instance of a material binding and fills its parameters from the COLLADA
 * document. Once the instance exists, its constant parameters are registered with the loader as
 * animation targets; then setparams supply values and textures, and binds supply lights. A texture
 * reaches the shader through a sampler: the surface's name leads to a newparam, and that one's sid
 * to the Cg parameter name. Parameter names the shader does not know are skipped without an error,
 * so an instance may come out only partly filled.
 */
#include "collada/dom/domBindings.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domInstances.h"
#include "collada/dom/domParams.h"
#include "collada/import14/PCgPassVisitors.h"
#include "collada/import14/PColladaAnimations.h"
#include "collada/import14/PColladaConverted.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/import14/PSegmentInstancer.h"
#include "collada/import14/colladaPrintf.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/PTexture.h"
#include "render/PVisibleRenderNode.h"
#include "scene/PLightNode.h"

#include <cstring>
#include <string>

namespace Ruviv {

namespace {

// The id is preferred to the name, and "shader" stands in when both are empty, so the effect's
// part of the instance name is never empty.
const char* effectName(const domEffect& effect)
{
    if (effect.getId()[0] != '\0') {
        return effect.getId();
    }
    return effect.getName()[0] != '\0' ? effect.getName() : "shader";
}

// The first sampler present in this order wins. A parameter without one, such as a plain value or
// a surface, gives null, and samplerNames relies on that to pass over it.
const daeElementSampler* samplerOf(const daeElementParam& param)
{
    const daeElementSampler* samplers[] = {param.sampler1D,   param.sampler2D,   param.sampler3D,
                                           param.samplerCUBE, param.samplerRECT, param.samplerDEPTH};
    for (const daeElementSampler* sampler : samplers) {
        if (sampler != nullptr) {
            return sampler;
        }
    }
    return nullptr;
}

// A sampler refers to its surface by name, as the text of its source element. The same test serves
// for setparams and for the newparams of a Cg profile.
bool samplerNames(const daeElementParam& param, const char* reference)
{
    const daeElementSampler* sampler = samplerOf(param);
    return sampler != nullptr && sampler->source != nullptr &&
           std::strcmp(sampler->source->getContent(), reference) == 0;
}

// The first setparam of the list whose sampler reads the surface parameter of that name.
const daeElementParam* samplerSetparam(const daeElementList<domSetParam>& setparams, const char* reference)
{
    for (uint32_t i = 0; i < setparams.getCount(); ++i) {
        const domSetParam* param = setparams.get(i);
        if (param != nullptr && samplerNames(*param, reference)) {
            return param;
        }
    }
    return nullptr;
}

// The value attribute wins over the element's text. Null for a missing state lets
// applySamplerStates hand over the optional mip filter without testing it first.
const char* textureStateText(const daeElementTextureParam* state)
{
    if (state == nullptr) {
        return nullptr;
    }
    return state->value.present ? state->value.get() : state->getContent();
}

// The states are stored on the texture itself, not on the shader instance, so they hold wherever
// this texture object is used. A state the sampler leaves out keeps the texture's present setting.
void applySamplerStates(const daeElementSampler& sampler, PTexture& texture)
{
    if (sampler.wrapS != nullptr) {
        texture.setWrapS(colladaWrapCode(textureStateText(sampler.wrapS)));
    }
    if (sampler.wrapT != nullptr) {
        texture.setWrapT(colladaWrapCode(textureStateText(sampler.wrapT)));
    }
    // COLLADA calls the third texture axis P, the engine calls it R.
    if (sampler.wrapP != nullptr) {
        texture.setWrapR(colladaWrapCode(textureStateText(sampler.wrapP)));
    }
    constexpr uint32_t kNoFilter = 6;
    // A mip filter is looked at only together with a min filter; alone it changes nothing.
    if (sampler.minfilter != nullptr) {
        const uint32_t code =
            colladaFilterCode(textureStateText(sampler.minfilter), textureStateText(sampler.mipfilter));
        if (code != kNoFilter) {
            texture.setMinFilter(code);
        }
    }
    if (sampler.magfilter != nullptr) {
        const uint32_t code = colladaFilterCode(textureStateText(sampler.magfilter), nullptr);
        if (code != kNoFilter) {
            texture.setMagFilter(code);
        }
    }
}

// Needs 16 floats. The last value of each row, v[3], v[7], v[11] and v[15], lands in the fourth
// column, where the translation sits.
Vectormath::Aos::Matrix4 colladaRowsMatrix(const float* v)
{
    // The values are written row by row; the engine's matrices are stored by column.
    return Vectormath::Aos::Matrix4(Vectormath::Aos::Vector4(v[0], v[4], v[8], v[12]),
                                    Vectormath::Aos::Vector4(v[1], v[5], v[9], v[13]),
                                    Vectormath::Aos::Vector4(v[2], v[6], v[10], v[14]),
                                    Vectormath::Aos::Vector4(v[3], v[7], v[11], v[15]));
}

void setLight(PShaderInstance& instance, uint32_t index, PLightNode* light)
{
    (void)instance.setParameterLight(index, &instance, light, getDefaultLinkHandler());
}

} // namespace

// Null and texts it does not know give repeat, so the result is a usable mode from 1 to 3 for
// whatever the document holds.
uint32_t colladaWrapCode(const char* text)
{
    constexpr uint32_t kWrapRepeat = 1;
    if (text == nullptr) {
        return kWrapRepeat;
    }
    if (std::strcmp(text, "CLAMP") == 0 || std::strcmp(text, "CLAMP_TO_EDGE") == 0) {
        return 2;
    }
    return std::strcmp(text, "BORDER") == 0 ? 3 : kWrapRepeat;
}

uint32_t colladaFilterCode(const char* filter, const char* mipFilter)
{
    if (filter == nullptr) {
        return 6;
    }
    static constexpr const char* kFilters[] = {"NEAREST",
                                               "LINEAR",
                                               "NEAREST_MIPMAP_NEAREST",
                                               "LINEAR_MIPMAP_NEAREST",
                                               "NEAREST_MIPMAP_LINEAR",
                                               "LINEAR_MIPMAP_LINEAR"};
    // The code is the text's index in the table. A text that is not in it leaves 0, the same as
    // "NEAREST".
    uint32_t code = 0;
    for (uint32_t i = 0; i < 6; ++i) {
        if (std::strcmp(filter, kFilters[i]) == 0) {
            code = i;
        }
    }
    // Only the plain filters 0 and 1 can be extended by a mip filter; codes 2 to 5 already include
    // one. The offsets depend on the table's order: "LINEAR" is 1, so mip "NEAREST" gives 1 + 2 =
    // 3, "LINEAR_MIPMAP_NEAREST", and mip "LINEAR" gives 1 + 4 = 5, "LINEAR_MIPMAP_LINEAR".
    if (mipFilter == nullptr || code > 1) {
        return code;
    }
    if (std::strcmp(mipFilter, "NEAREST") == 0) {
        return code + 2;
    }
    if (std::strcmp(mipFilter, "LINEAR") == 0) {
        return code + 4;
    }
    return code;
}

const char* ruvivParameterName(const daeElementList<domExtra>& extras)
{
    for (uint32_t e = 0; e < extras.getCount(); ++e) {
        const domExtra* extra = extras.get(e);
        for (uint32_t t = 0; extra != nullptr && t < extra->technique.getCount(); ++t) {
            const domTechnique* technique = extra->technique.get(t);
            if (technique == nullptr || std::strcmp(technique->profile.get(), "RUVV") != 0) {
                continue;
            }
            for (const daeElement* child = technique->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                const auto* param = daeCast<domParam>(child);
                if (param != nullptr && param->getName()[0] != '\0') {
                    return param->getName();
                }
            }
            // The first "RUVV" technique settles the answer: if it has no named param, later
            // techniques and extras are not searched.
            return nullptr;
        }
    }
    return nullptr;
}

// A null result sends instancePrimitive to the default shader. Both failure tests come before the
// first target is appended, so the loader is left with no target for an instance that was not
// made.
PShaderInstance* PSegmentInstancer::createShaderInstance(PDatabase* database)
{
    PShaderGroup* group = convertedObject<PShaderGroup>(effect);
    if (group == nullptr || database == nullptr) {
        return nullptr;
    }
    const PUniqueName name(database, "%s_%sInstance", renderNode->getName(), effectName(*effect));
    PShaderInstance* instance = group->createShaderInstance(database, name.c_str(), nullptr);
    if (instance == nullptr) {
        return nullptr;
    }
    // The name is read back from the instance, so the targets carry the one it really has.
    // Instance "lamp_phongInstance" and parameter "gain" give "#lamp_phongInstance#gain".
    const std::string prefix = std::string("#") + instance->getName() + "#";
    for (uint32_t k = 0; k < group->getParameterCount(); ++k) {
        const PShaderParameterDefinition* definition = group->getParameterDefinition(k);
        if (definition == nullptr || definition->name == nullptr || definition->name[0] == '\0' ||
            definition->type != kShaderParameterConstant) {
            continue;
        }
        colladaAnimatedTarget target;
        // The effect is the same for all instances made from it; the target name is what tells
        // their parameters apart.
        target.element = effect;
        target.databaseId = database->getId();
        target.targetName = prefix + definition->name;
        // A parameter one component wide uses the float channel type, a wider one the general
        // type.
        target.targetType = PAnimationChannelType::find(getShaderParameterFormatWidth(definition->format) == 1
                                                            ? "ShaderInstanceFloatParameter"
                                                            : "ShaderInstanceParameter");
        target.reader = readShaderParameterValue;
        loader.appendAnimatedTarget(std::move(target));
    }
    applySetparams(*instance);
    for (uint32_t b = 0; binds != nullptr && b < binds->getCount(); ++b) {
        const domBind* bind = binds->get(b);
        if (bind == nullptr) {
            continue;
        }
        // The bind's semantic may belong to a newparam of the effect itself or of one of its Cg
        // profiles, so each list is tried. A bind with a "RUVV" name ignores the lists and just
        // sets the same parameter again.
        applyBind(*bind, effect->newparam, *group, *instance);
        for (uint32_t p = 0; p < effect->profileCG.getCount(); ++p) {
            if (const domCgProfile* profile = effect->profileCG.get(p)) {
                applyBind(*bind, profile->newparam, *group, *instance);
            }
        }
    }
    return instance;
}

void PSegmentInstancer::applySetparams(PShaderInstance& instance)
{
    // createShaderInstance calls this after the effect has given a shader group, so the effect is
    // used below without a null test.
    for (uint32_t i = 0; setparams != nullptr && i < setparams->getCount(); ++i) {
        const domSetParam* param = setparams->get(i);
        if (param == nullptr || !param->ref.present || param->ref.text == nullptr) {
            continue;
        }
        const char* reference = param->ref.text;
        if (param->surface != nullptr) {
            PTexture* texture = getTexture(param->surface);
            if (texture == nullptr) {
                continue;
            }
            // samplerSetparam returns only parameters that have a sampler, so the result of
            // samplerOf can be dereferenced here.
            if (const daeElementParam* sampler = samplerSetparam(*setparams, reference)) {
                applySamplerStates(*samplerOf(*sampler), *texture);
            }
            // The shader has a parameter for the sampler, not for the surface, so the first Cg
            // profile is searched for newparams whose sampler reads this surface. The loop does
            // not stop at a match: one surface can feed several samplers, and each gets the
            // texture.
            const domCgProfile* profile = effect->profileCG.get(0);
            for (uint32_t n = 0; profile != nullptr && n < profile->newparam.getCount(); ++n) {
                const domNewParam* newparam = profile->newparam.get(n);
                if (newparam == nullptr || !samplerNames(*newparam, reference)) {
                    continue;
                }
                const std::string cgName = mapParameterSidToCgName(effect, newparam->getSid());
                const int32_t k = instance.findParameter(cgName.c_str(), 0);
                if (k >= 0) {
                    (void)instance.setParameterObject(static_cast<uint32_t>(k), texture,
                                                      getDefaultLinkHandler());
                }
            }
            continue;
        }
        // A plain value uses the ref directly as the parameter name, without the sid mapping that
        // samplers go through.
        const int32_t k = instance.findParameter(reference, 0);
        if (k < 0) {
            continue;
        }
        const auto index = static_cast<uint32_t>(k);
        if (param->valueFloat != nullptr) {
            (void)instance.setParameterFloat(index, param->valueFloat->getValues()[0]);
        } else if (param->valueFloat2 != nullptr) {
            // The last component fills the rest of the vector: (2, 5) is set as (2, 5, 5, 5).
            const float* v = param->valueFloat2->getValues();
            (void)instance.setParameterVector4(index, Vectormath::Aos::Vector4(v[0], v[1], v[1], v[1]));
        } else if (param->valueFloat3 != nullptr) {
            // Here too the last component is repeated: (1, 2, 3) becomes (1, 2, 3, 3).
            const float* v = param->valueFloat3->getValues();
            (void)instance.setParameterVector4(index, Vectormath::Aos::Vector4(v[0], v[1], v[2], v[2]));
        } else if (param->valueFloat4 != nullptr) {
            const float* v = param->valueFloat4->getValues();
            (void)instance.setParameterVector4(index, Vectormath::Aos::Vector4(v[0], v[1], v[2], v[3]));
        } else if (param->valueFloat4x4 != nullptr) {
            (void)instance.setParameterMatrix4(index, colladaRowsMatrix(param->valueFloat4x4->getValues()));
        }
    }
}

// A "RUVV" name addresses the shader parameter directly and ends the method. Otherwise the bind's
// semantic is compared with the newparams, and each match is updated, not just the first.
void PSegmentInstancer::applyBind(const domBind& bind, const daeElementList<domNewParam>& newparams,
                                  PShaderGroup& group, PShaderInstance& instance)
{
    const char* target = bind.target.text;
    if (target == nullptr) {
        return;
    }
    if (const char* name = ruvivParameterName(bind.extra)) {
        processParameterUpdate(name, target, group, instance);
        return;
    }
    const char* semantic = bind.semanticName.text;
    if (semantic == nullptr) {
        return;
    }
    for (uint32_t n = 0; n < newparams.getCount(); ++n) {
        const domNewParam* newparam = newparams.get(n);
        if (newparam == nullptr || newparam->getSid()[0] == '\0' || newparam->semantic == nullptr ||
            newparam->semantic->getContent()[0] == '\0' ||
            std::strcmp(newparam->semantic->getContent(), semantic) != 0) {
            continue;
        }
        // The mapped name is a temporary string that lives until this call returns, so the callee
        // may use the pointer but not keep it.
        processParameterUpdate(mapParameterSidToCgName(effect, newparam->getSid()).c_str(), target, group,
                               instance);
    }
}

void PSegmentInstancer::processParameterUpdate(const char* name, const char* target, PShaderGroup& group,
                                               PShaderInstance& instance)
{
    // The index is looked up in the group and then used on the instance, so both must number their
    // parameters alike. A name the group lacks, or a parameter that is not a light, changes
    // nothing.
    const int32_t found = group.findParameter(name, 0);
    const PShaderParameterDefinition* definition =
        found >= 0 ? group.getParameterDefinition(static_cast<uint32_t>(found)) : nullptr;
    if (definition == nullptr || !isLightParameterType(definition->type)) {
        return;
    }
    const auto k = static_cast<uint32_t>(found);
    // "node/light.member" or "node.member": the node part and the member.
    std::string nodePart = target;
    std::string member;
    // "lamp/key.color" splits into node part "lamp" and member "key.color"; the dot search then
    // sees only "lamp" and finds nothing. "lamp.color" has no slash and splits at the dot into
    // "lamp" and "color".
    if (const size_t slash = nodePart.find('/'); slash != std::string::npos) {
        member = nodePart.substr(slash + 1);
        nodePart.resize(slash);
    }
    if (const size_t dot = nodePart.find('.'); dot != std::string::npos) {
        member = nodePart.substr(dot + 1);
        nodePart.resize(dot);
    }
    daeElement* element = loader.findElement(nodePart.c_str());
    auto* node = daeCast<domNode>(element);
    if (node == nullptr) {
        const auto* light = daeCast<domLight>(element);
        // A light can be instanced by several nodes and the target does not say which one is
        // meant, so the first is used, with a message. A light without an instance leaves the
        // parameter unset.
        if (light != nullptr && !light->lightNodes.empty()) {
            if (light->lightNodes.size() > 1) {
                colladaPrintf(
                    "PSegmentInstancer::processParameterUpdate: There were multiple light instances of %s "
                    "for setting shader parameter %s\n",
                    nodePart.c_str(), name);
            }
            setLight(instance, k, light->lightNodes.front());
        }
        return;
    }
    if (!member.empty()) {
        // Dropping the text from the last dot on leaves the light's id: "key.color" gives "key". A
        // member without a dot is kept whole, because rfind then returns npos.
        const std::string base = member.substr(0, member.rfind('.'));
        for (uint32_t i = 0; i < node->instanceLight.getCount(); ++i) {
            const domLightInstance* entry = node->instanceLight.get(i);
            PLightNode* light = convertedObject<PLightNode>(entry);
            // The test for an empty url also guarantees that the comparison below, which starts
            // one character in to skip the "#", stays inside the string: "#key" is compared as
            // "key".
            if (entry == nullptr || light == nullptr || entry->url.getText()[0] == '\0') {
                return;
            }
            if (base == entry->url.getText() + 1) {
                setLight(instance, k, light);
                return;
            }
        }
    }
    // Reached when the target has no member or no light instance of the node matches it. The
    // node's own object is tried first, then its first child; lights further down are not
    // searched.
    PNode* own = convertedObject<PNode>(node);
    PNode* light = own;
    if (light != nullptr && !light->isA(&PLightNode::classDescriptor)) {
        light = own->getFirstChild();
    }
    if (light != nullptr && light->isA(&PLightNode::classDescriptor)) {
        setLight(instance, k, static_cast<PLightNode*>(light));
    }
}

} // namespace Ruviv
