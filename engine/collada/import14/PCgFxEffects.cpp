/*
 * Converts a Cg effect into a shader group that the effect then holds as its user object. The
 * passes are counted first to size the group, then their programs are loaded, and the newparams of
 * effect, profile and technique become the group's parameters. Only after that can the binder
 * match program parameters to group parameters, the render states be carried over and the sampler
 * textures be set by name. Failures of single shaders, states or textures are ignored, so the
 * group may be only partly filled.
 */
#include "collada/import14/PCgFxPasses.h"

#include "collada/dom/domBindings.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domParams.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/loader/PColladaLoader.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PUniqueName.h"
#include "render/PShaderGroup.h"
#include "render/PUtilitySemantic.h"

#include <strings.h>

#include <cstring>
#include <string>

namespace Ruviv {

namespace {

struct SemanticRow
{
    const char* semantic;
    PShaderParameterType type;
};

// Effect semantics as effect files write them, compared without regard to case.
constexpr SemanticRow kEffectSemantics[] = {
    {"world", 18},
    {"worldinverse", 21},
    {"worldinversetranspose", 24},
    {"worldview", 19},
    {"worldviewinverse", 22},
    {"worldviewinversetranspose", 25},
    {"worldviewproj", 20},
    {"worldviewprojection", 20},
    {"worldviewprojectioninverse", 23},
    {"worldviewprojectioninversetranspose", 26},
    {"projection", 30},
    {"texturematrix", kShaderParameterTextureMatrix},
    {"worldviewtranspose", 28},
    {"worldtranspose", 27},
    {"diffuse", kShaderParameterColor},
    {"specular", kShaderParameterColor},
    {"ambient", kShaderParameterColor},
    {"specularpower", kShaderParameterColor},
    {"emissive", kShaderParameterColor},
    {"view", 31},
    {"viewprojection", 34},
    {"viewinverse", 32},
    {"viewinversetranspose", 33},
};

// The engine's data types of the value elements a parameter may hold.
constexpr uint32_t kDataFloat = 0;
constexpr uint32_t kDataFloat2 = 1;
constexpr uint32_t kDataFloat3 = 2;
constexpr uint32_t kDataFloat4 = 3;
constexpr uint32_t kDataInt = 20;
constexpr uint32_t kDataInt2 = 21;
constexpr uint32_t kDataInt3 = 22;
constexpr uint32_t kDataInt4 = 23;
constexpr uint32_t kDataFloat3x4 = 29;
constexpr uint32_t kDataFloat4x4 = 30;

// The first value element present, in table order, decides. NoFormat means no numeric value was
// found, which addEffectParameter needs before it treats the parameter as a sampler.
uint32_t dataTypeOf(const daeElementParam& param)
{
    const struct
    {
        const void* value;
        uint32_t dataType;
    } kinds[] = {
        {param.valueFloat, kDataFloat},       {param.valueFloat2, kDataFloat2},
        {param.valueFloat3, kDataFloat3},     {param.valueFloat4, kDataFloat4},
        {param.valueInt, kDataInt},           {param.valueInt2, kDataInt2},
        {param.valueInt3, kDataInt3},         {param.valueInt4, kDataInt4},
        {param.valueFloat3x4, kDataFloat3x4}, {param.valueFloat4x4, kDataFloat4x4},
    };
    for (const auto& kind : kinds) {
        if (kind.value != nullptr) {
            return kind.dataType;
        }
    }
    return kShaderParameterNoFormat;
}

bool holdsSampler(const daeElementParam& param)
{
    return param.sampler1D != nullptr || param.sampler2D != nullptr || param.sampler3D != nullptr ||
           param.samplerCUBE != nullptr || param.samplerRECT != nullptr || param.samplerDEPTH != nullptr;
}

// The default the parameter's value gives, when it holds a value of a kind that has one and its
// type holds numbers.
void setDefault(PShaderGroup& group, uint32_t index, const daeElementParam& param, PShaderParameterType type,
                uint32_t dataType)
{
    using Vectormath::Aos::Matrix4;
    using Vectormath::Aos::Vector4;
    // A texture, light or custom value holds a reference where numbers would go: numbers written
    // there would later be released or called as one.
    if (type == kShaderParameterTexture || type == kShaderParameterCustom || isLightParameterType(type)) {
        return;
    }
    // Integer values and 3x4 matrices match no branch: such a parameter is defined with its data
    // type but gets no default here.
    if (param.valueFloat != nullptr) {
        (void)group.setValueFloat(index, param.valueFloat->getValues()[0], type, dataType);
    } else if (param.valueFloat2 != nullptr) {
        // The last component fills the unused places: (3, 4) is stored as (3, 4, 4, 4).
        const float* v = param.valueFloat2->getValues();
        (void)group.setValueVector4(index, Vector4(v[0], v[1], v[1], v[1]), type, dataType);
    } else if (param.valueFloat3 != nullptr) {
        const float* v = param.valueFloat3->getValues();
        (void)group.setValueVector4(index, Vector4(v[0], v[1], v[2], v[2]), type, dataType);
    } else if (param.valueFloat4 != nullptr) {
        const float* v = param.valueFloat4->getValues();
        (void)group.setValueVector4(index, Vector4(v[0], v[1], v[2], v[3]), type, dataType);
    } else if (param.valueFloat4x4 != nullptr) {
        // The sixteen values are the rows in document order.
        const float* v = param.valueFloat4x4->getValues();
        // The constructor takes columns, so each one gathers every fourth value. A translation
        // written at the row ends, v[3], v[7] and v[11], lands in the fourth column.
        const Matrix4 m(Vector4(v[0], v[4], v[8], v[12]), Vector4(v[1], v[5], v[9], v[13]),
                        Vector4(v[2], v[6], v[10], v[14]), Vector4(v[3], v[7], v[11], v[15]));
        (void)group.setValueMatrix4(index, m, type, dataType);
    }
}

// Adds one newparam as parameter index (growing index), or updates the parameter of that name,
// type and data type already defined.
void addEffectParameter(PShaderGroup& group, const domEffect& effect, const domNewParam& param,
                        uint32_t& index)
{
    // A surface is no parameter of the group; bindSamplerParameter reaches it through the sampler
    // that names it. countParameters skips surfaces in the same way, and the two must agree.
    if (param.surface != nullptr) {
        return;
    }
    const uint32_t dataType = dataTypeOf(param);
    PShaderParameterType type = dataType == kShaderParameterNoFormat && holdsSampler(param)
                                    ? kShaderParameterTexture
                                    : kShaderParameterUnknown;
    // The type is settled in steps: a sampler is a texture whatever its semantic says, then the
    // semantic is tried, then the parameter's name. An empty semantic counts as none.
    if (type == kShaderParameterUnknown && param.semantic != nullptr &&
        param.semantic->getContent()[0] != '\0') {
        type = lookupSemanticCode(param.semantic->getContent());
    }
    const std::string name = mapParameterSidToCgName(&effect, param.getSid());
    if (type == kShaderParameterUnknown) {
        type = lookupSemanticCode(name.c_str());
    }
    // A registered custom parameter of this name overrides whatever type was found above, even a
    // texture.
    if (PShaderCustomParameter::findCustomParameter(name.c_str()) != nullptr) {
        type = kShaderParameterCustom;
    }
    // Nothing recognised the parameter, so it becomes a plain constant.
    if (type == kShaderParameterUnknown) {
        type = kShaderParameterConstant;
    }
    // A repeated definition only renews the default and leaves index alone. As the lists are
    // visited from effect to technique, the innermost default is written last.
    const int32_t existing = group.findParameter(name.c_str(), 0);
    if (existing >= 0) {
        const PShaderParameterDefinition* definition =
            group.getParameterDefinition(static_cast<uint32_t>(existing));
        if (definition != nullptr && definition->type == type && definition->format == dataType) {
            setDefault(group, static_cast<uint32_t>(existing), param, type, dataType);
            return;
        }
    }
    // The index moves on only after success, so a refused definition leaves no gap and its place
    // goes to the next parameter.
    if (group.setParameterDefinition(index, name.c_str(), type, dataType) == PE_RESULT_NO_ERROR) {
        setDefault(group, index, param, type, dataType);
        ++index;
    }
}

// An upper bound for the group's parameters, since names repeated between the lists are counted
// each time.
uint32_t countParameters(const daeElementList<domNewParam>& list)
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const domNewParam* param = list.get(i);
        count += param != nullptr && param->surface == nullptr ? 1 : 0;
    }
    return count;
}

const domNewParam* findBySid(const daeElementList<domNewParam>& list, const char* sid)
{
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const domNewParam* param = list.get(i);
        if (param != nullptr && std::strcmp(param->getSid(), sid) == 0) {
            return param;
        }
    }
    return nullptr;
}

// The texture of the surface parameter a sampler parameter's source names, set on the group
// parameter the sampler stands for.
void bindSamplerParameter(PShaderGroup& group, const domEffect& effect, const domCgProfile& profile,
                          const domTechnique& technique, const domNewParam& param)
{
    // The first sampler element that has a source is used; one without a source is passed over.
    const daeElementSampler* samplers[] = {param.sampler1D,   param.sampler2D,   param.sampler3D,
                                           param.samplerCUBE, param.samplerRECT, param.samplerDEPTH};
    const char* source = nullptr;
    for (const daeElementSampler* sampler : samplers) {
        if (sampler != nullptr && sampler->source != nullptr) {
            source = sampler->source->getContent();
            break;
        }
    }
    if (source == nullptr) {
        return;
    }
    // The profile's parameters are searched before the technique's, so a profile surface wins when
    // both have the sid.
    const domNewParam* surface = findBySid(profile.newparam, source);
    surface = surface != nullptr ? surface : findBySid(technique.newparam, source);
    PTexture* texture = surface != nullptr ? getTexture(surface->surface) : nullptr;
    if (texture != nullptr) {
        // The name goes through the same mapping as in addEffectParameter; otherwise the lookup by
        // name would miss the parameter defined there.
        const std::string name = mapParameterSidToCgName(&effect, param.getSid());
        (void)group.setParameterTextureByName(name.c_str(), &group, texture, 0, getDefaultLinkHandler());
    }
}

// The order effect, profile, technique fixes both the parameter indices and which of several
// repeated defaults stays.
template <typename F>
void forEachParameter(const domEffect& effect, const domCgProfile& profile, const domTechnique& technique,
                      F&& visit)
{
    const daeElementList<domNewParam>* lists[] = {&effect.newparam, &profile.newparam, &technique.newparam};
    for (const daeElementList<domNewParam>* list : lists) {
        for (uint32_t i = 0; i < list->getCount(); ++i) {
            if (const domNewParam* param = list->get(i)) {
                visit(*param);
            }
        }
    }
}

} // namespace

PShaderParameterType lookupSemanticCode(const char* text)
{
    if (text == nullptr) {
        return kShaderParameterUnknown;
    }
    PShaderParameterType type = colladaSemanticCode(text);
    if (type != kShaderParameterUnknown) {
        return type;
    }
    type = getShaderParameterTypeFromName(text);
    if (type != kShaderParameterUnknown) {
        return type;
    }
    // Reached only when neither the COLLADA semantics nor the engine's type names know the text.
    // Here "WorldViewProj" and "worldviewprojection" both give 20.
    for (const SemanticRow& row : kEffectSemantics) {
        if (strcasecmp(row.semantic, text) == 0) {
            return row.type;
        }
    }
    return parseLightParameterName(text);
}

PResult convertCgEffect(PColladaLoader1_4& loader, domEffect& effect, const domCgProfile& profile)
{
    // Only the first technique is converted.
    const domTechnique* technique = profile.technique.get(0);
    if (technique == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    // The group needs its pass count before the program handler can ask it for a pass by index.
    PCgPassCounter counter;
    (void)visitEffectPasses(effect, counter);

    PDatabase* database = loader.getDatabase();
    PShaderGroup* group = nullptr;
    PResult result = database->createObject(PUniqueName(database, "%s_group", effect.getId()).c_str(), group);
    if (result != PE_RESULT_NO_ERROR || group == nullptr) {
        // A creation that reports success without giving a group is turned into an out-of-memory
        // result, so the caller never sees success here.
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    result = group->setPassCount(counter.count);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The programs come before the parameters, because updateFromPrograms works from them.
    PCgPassProgramHandler programs(loader, *group, profile, *technique);
    (void)visitEffectPasses(effect, programs);
    (void)group->updateFromPrograms();

    // Room for the most parameters there can be, trimmed afterwards: 3 in the effect and 2 in the
    // profile, one of them a repeat, give a count of 5 and a final index of 4.
    const uint32_t count = countParameters(effect.newparam) + countParameters(profile.newparam) +
                           countParameters(technique->newparam);
    (void)group->setParameterCount(0);
    (void)group->setParameterCount(count);
    uint32_t index = 0;
    forEachParameter(effect, profile, *technique,
                     [&](const domNewParam& param) { addEffectParameter(*group, effect, param, index); });
    if (index != count) {
        (void)group->setParameterCount(index);
    }

    // The binder reads data types from the group's parameters and writes them into the loaded
    // programs, so both must be in place by now.
    PCgPassBinder binder(*group);
    (void)visitEffectPasses(effect, binder);
    PCgPassStateVisitor states(*group);
    (void)visitEffectPasses(effect, states);

    // A second walk, since a sampler's texture is set by name and every group parameter must be
    // defined before that.
    forEachParameter(effect, profile, *technique, [&](const domNewParam& param) {
        bindSamplerParameter(*group, effect, profile, *technique, param);
    });
    (void)group->updateFromPrograms();
    // Set only at the end: a conversion that stops early leaves the effect's user object as it
    // was.
    effect.setUserObject(group);
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
