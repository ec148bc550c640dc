/*
 * Reads the animations of an older document into a pending list and later bakes each into a
 * PAnimation under the shared "animationSet". readAnimation only parses; buildAnimations then
 * groups an animation's channels by node identifier and sid, resolves each group to a node
 * transform or a parameter, and hands the records to AnimationBuilder. Node records become
 * translation, rotation and scale keys at the merged key times, parameter records become keys of
 * one type per parameter. For parameters, the engine nodes and shader instances must exist and
 * have names before the build, since a parameter without a target is passed over.
 */
#include "collada/loader/PColladaLoader.h"

#include "animation/PAnimation.h"
#include "animation/PAnimationChannel.h"
#include "animation/PAnimationChannelDataBlock.h"
#include "animation/PAnimationSet.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/older/DAEAnimation.h"
#include "collada/older/DAECamera.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAENode.h"
#include "collada/older/DAESource.h"
#include "collada/older/DAETextParsers.h"
#include "core/PAnimationChannelType.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "render/PShaderInstance.h"
#include "scene/PNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tinyxml.h>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Ruviv {

using PCollada::DAEAnimationOverrideBinding;
using PCollada::DAEChannel;
using PCollada::DAENode;
using PCollada::DAENodeTransform;
using PCollada::DAEParameter;
using PCollada::DAEParameterGroup;
using Vectormath::Aos::Matrix3;
using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Quat;
using Vectormath::Aos::Vector3;

namespace {

// A rotation gets a key time between two keys for every this many degrees its angle turns by.
constexpr float kLargestRotationStep = 90.0f;
// At most this many are added between two keys, and this many for all keys of one node.
constexpr uint64_t kMaxSubdivisionsPerPair = 1024;
constexpr uint64_t kMaxSubdivisionsPerNode = 65536;
// A node's animation is not baked when its key times times its transforms times its animated
// transforms pass this.
constexpr uint64_t kMaxBakedTransforms = uint64_t{1} << 22;
// The angle of a rotate.
constexpr uint32_t kAngleComponent = 3;

// The channels of one animation that drive the same sid of the same node or parameter group, and
// what they drive once resolved.
struct TargetRecord
{
    // Holds at least one channel once grouped, which nodeIdentifier and resolveRecord rely on when
    // they call front(). The pointers are borrowed from the animation's channels, so the animation
    // must outlive the record.
    std::vector<const DAEChannel*> channels;
    // Set together with transform or not at all, and the same holds for group and parameter. At
    // most one of the two pairs is set; a record with neither is passed over by both builders.
    DAENode* node = nullptr;
    const DAENodeTransform* transform = nullptr;
    DAEParameterGroup* group = nullptr;
    const DAEParameter* parameter = nullptr;

    const std::string& nodeIdentifier() const { return channels.front()->targetNode; }
};

// The parameter groups whose parameters animate, and what each parameter becomes.
struct ParameterRow
{
    // Compared for equality with the group's own type, so a class derived from this one does not
    // match.
    const PClassDescriptor* groupClass;
    // Any name when null; the parameter's own name is the engine parameter when that is null.
    const char* name;
    // Read only for materials; lights and cameras are targeted by node name alone.
    const char* engineParameter;
    const char* keyType;
};

const ParameterRow* findParameterRow(const DAEParameterGroup& group, const DAEParameter& parameter)
{
    // The first matching row wins, so the "DIFFUSE" material row must stay before the one that
    // takes any name. A material's "DIFFUSE" drives "diffuse", while its "SHININESS" falls to the
    // second row and keeps its own name. A light's "SHININESS" matches no row and is not animated.
    static const ParameterRow kRows[] = {
        {&PCollada::DAEMaterial::classDescriptor, "DIFFUSE", "diffuse", "ShaderInstanceParameter"},
        {&PCollada::DAEMaterial::classDescriptor, nullptr, nullptr, "ShaderInstanceParameter"},
        {&PCollada::DAELight::classDescriptor, "COLOR", nullptr, "LightColor"},
        {&PCollada::DAELight::classDescriptor, "DIFFUSE", nullptr, "LightColor"},
        {&PCollada::DAELight::classDescriptor, "AMBIENT", nullptr, "LightColor"},
        {&PCollada::DAECamera::classDescriptor, "YFOV", nullptr, "CameraFov"},
        {&PCollada::DAECamera::classDescriptor, "ZNEAR", nullptr, "CameraZNear"},
        {&PCollada::DAECamera::classDescriptor, "ZFAR", nullptr, "CameraZFar"},
        {&PCollada::DAECamera::classDescriptor, "LEFT", nullptr, "CameraLeft"},
        {&PCollada::DAECamera::classDescriptor, "RIGHT", nullptr, "CameraRight"},
        {&PCollada::DAECamera::classDescriptor, "TOP", nullptr, "CameraTop"},
        {&PCollada::DAECamera::classDescriptor, "BOTTOM", nullptr, "CameraBottom"},
    };
    const char* name = parameter.getName();
    for (const ParameterRow& row : kRows) {
        if (group.getType() == row.groupClass &&
            (row.name == nullptr || (name != nullptr && std::strcmp(name, row.name) == 0))) {
            return &row;
        }
    }
    return nullptr;
}

// The object the record's node identifier names: the table's, else that of the element of the
// identifier or of the nearest element around it whose "id" the table knows.
PCollada::DAEBase* findTargetObject(const PColladaLoader& loader, const std::string& identifier)
{
    if (PCollada::DAEBase* object = loader.findDAEObject(identifier.c_str())) {
        return object;
    }
    const TiXmlElement* element = loader.findElementById(identifier.c_str());
    // The walk starts at the element itself and goes outwards to the document, whose node is no
    // element and so has no id to try. An unknown identifier gives a null element and no walk at
    // all.
    for (const TiXmlNode* node = element; node != nullptr; node = node->Parent()) {
        const TiXmlElement* enclosing = node->ToElement();
        const char* id = enclosing != nullptr ? enclosing->Attribute("id") : nullptr;
        if (PCollada::DAEBase* object = id != nullptr ? loader.findDAEObject(id) : nullptr) {
            return object;
        }
    }
    return nullptr;
}

// The first channel speaks for all of the record, since grouping gave them the same node
// identifier and sid. When the object is found but does not have the sid, both pointers of its
// pair stay null and the record counts as unresolved.
void resolveRecord(const PColladaLoader& loader, TargetRecord& record)
{
    PCollada::DAEBase* object = findTargetObject(loader, record.nodeIdentifier());
    const char* sid = record.channels.front()->targetSid.c_str();
    if (object != nullptr && object->isA(&DAENode::classDescriptor)) {
        auto* node = static_cast<DAENode*>(object);
        record.transform = node->findTransformBySid(sid);
        record.node = record.transform != nullptr ? node : nullptr;
    } else if (object != nullptr && object->isA(&DAEParameterGroup::classDescriptor)) {
        auto* group = static_cast<DAEParameterGroup*>(object);
        record.parameter = group->effectiveParameters().findParameterBySid(sid);
        record.group = record.parameter != nullptr ? group : nullptr;
    }
}

// The INPUT source of the channel's sampler, or null.
const PCollada::DAESource* keySource(const DAEChannel& channel)
{
    // A channel without a sampler or without an INPUT gives null. The callers keep null in their
    // sets like any source, so of several such channels only the first is looked at.
    const PCollada::DAEInput* input =
        channel.sampler != nullptr ? channel.sampler->findInput("INPUT") : nullptr;
    return input != nullptr ? input->resolvedSource : nullptr;
}

// The key times of every channel of the record, in order; channels whose keys come from a source
// already gathered add nothing new, so they are gathered once.
void gatherKeyTimes(const TargetRecord& record, std::vector<float>& times,
                    std::unordered_set<const PCollada::DAESource*>& gathered)
{
    for (const DAEChannel* channel : record.channels) {
        // buildNodeRun passes the same set for every record of a node, so a translate and a rotate
        // sharing one INPUT source of 100 keys gather 100 times, not 200.
        if (!gathered.insert(keySource(*channel)).second) {
            continue;
        }
        const std::vector<float> keys = PCollada::samplerKeyTimes(channel->sampler);
        times.insert(times.end(), keys.begin(), keys.end());
    }
}

// Times between the keys of the channels that drive the angle, so that no step between two keys
// turns by more than the largest step; the budget counts down what may still be added.
void addRotationSubdivisionTimes(const TargetRecord& record, const DAEAnimationOverrideBinding& binding,
                                 std::vector<float>& times, uint64_t& budget)
{
    const uint32_t rowLength = record.transform->getRowLength();
    // The binding is the record's: channels of the same keys add the same times.
    std::unordered_set<const PCollada::DAESource*> visited;
    for (const DAEChannel* channel : record.channels) {
        const int64_t index = channel->getElementIndex(rowLength);
        // Index 3 is the angle alone, and -1 is let through as well. The source is entered only
        // after the index passes, so an axis channel that shares its keys with the angle's channel
        // does not keep the latter from being visited.
        if ((index != kAngleComponent && index != -1) || !visited.insert(keySource(*channel)).second) {
            continue;
        }
        const std::vector<float> keys = PCollada::samplerKeyTimes(channel->sampler);
        for (size_t k = 1; k < keys.size() && budget > 0; ++k) {
            const float t0 = keys[k - 1];
            const float t1 = keys[k];
            const float turn = std::fabs(binding.evaluate(kAngleComponent, 0.0f, t1) -
                                         binding.evaluate(kAngleComponent, 0.0f, t0));
            // A NaN or infinite turn has no usable step count, and converting it to an integer
            // would be undefined.
            if (!std::isfinite(turn)) {
                continue;
            }
            // A turn from 0 to 360 degrees gives 360 / 90 = 4 steps, placed at 1/5, 2/5, 3/5 and
            // 4/5 of the pair, so a linear turn advances 72 degrees at a time. A turn of 89 gives
            // 0 steps and one of 90 gives 1. The cap of 1.0e9 keeps the cast in range before the
            // two integer limits apply.
            const uint64_t steps =
                std::min<uint64_t>({static_cast<uint64_t>(std::min(turn / kLargestRotationStep, 1.0e9f)),
                                    kMaxSubdivisionsPerPair, budget});
            for (uint64_t j = 0; j < steps; ++j) {
                times.push_back(t0 + static_cast<float>(j + 1) / static_cast<float>(steps + 1) * (t1 - t0));
            }
            budget -= steps;
        }
    }
}

void sortUnique(std::vector<float>& times)
{
    // A plain a < b would make NaN equivalent to every number, an ordering std::sort does not
    // accept. {2, NaN, 1, 1} ends as {1, 2, NaN}; two NaN keys would both remain, as NaN never
    // equals itself.
    std::sort(times.begin(), times.end(), [](float a, float b) {
        // NaN keys sort last, where they stay.
        return a < b || (!std::isnan(a) && std::isnan(b));
    });
    times.erase(std::unique(times.begin(), times.end()), times.end());
}

// What one animation makes in the database.
class AnimationBuilder
{
public:
    AnimationBuilder(PDatabase* database, PAnimation* animation) : database(database), animation(animation) {}

    // A block of the key type with one key per time, named uniquely from the base.
    PAnimationChannelDataBlock* createBlock(const std::string& baseName, const char* keyType,
                                            uint32_t keyCount)
    {
        // The result of createObject is dropped because the null pointer already tells of a
        // failure. Callers get a block whose key count is set, or null.
        PAnimationChannelDataBlock* block = nullptr;
        (void)database->createObject(PUniqueName(database, "%s", baseName.c_str()).c_str(), block);
        if (block == nullptr ||
            block->setKeyCount(PAnimationChannelType::find(keyType), keyCount) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
        return block;
    }

    PAnimationChannelDataBlock* createTimeBlock(const std::string& identifier,
                                                const std::vector<float>& times)
    {
        // The value blocks get the same key count as this one, so index k means the same moment in
        // each of them.
        PAnimationChannelDataBlock* block =
            createBlock(identifier + "_Time", "Time", static_cast<uint32_t>(times.size()));
        if (block != nullptr && block->getKeys() != nullptr) {
            std::copy(times.begin(), times.end(), block->getKeys());
        }
        return block;
    }

    // A channel of the two blocks on the target name; false when it cannot be made.
    bool addChannel(const std::string& baseName, PAnimationChannelDataBlock* timeBlock,
                    PAnimationChannelDataBlock* valueBlock, const std::string& targetName)
    {
        PAnimationChannel* channel = nullptr;
        (void)database->createObject(PUniqueName(database, "%s", baseName.c_str()).c_str(), channel);
        // The chain stops at the first failure, so the animation is only given a channel that has
        // both its blocks.
        return channel != nullptr && channel->setTimeBlock(timeBlock) == PE_RESULT_NO_ERROR &&
               channel->setValueBlock(valueBlock) == PE_RESULT_NO_ERROR &&
               animation->addChannel(channel, targetName.c_str()) == PE_RESULT_NO_ERROR;
    }

    // The keys of a node channel of the key type, or null when it cannot be made.
    float* addTransformChannel(PAnimationChannelDataBlock* timeBlock, const char* keyType,
                               const std::string& identifier)
    {
        // The channel joins the animation before its keys are written; the caller fills the
        // returned array, 3 floats a key for translation and scale and 4 for rotation. On null the
        // caller leaves that kind out and goes on with the others.
        PAnimationChannelDataBlock* values =
            createBlock(identifier + "_" + keyType + "_Value", keyType, timeBlock->getKeyCount());
        if (values == nullptr || !addChannel(identifier + "_" + keyType, timeBlock, values, identifier)) {
            return nullptr;
        }
        return values->getKeys();
    }

    PResult buildNodeAnimations(const std::vector<TargetRecord>& records);
    PResult buildParameterAnimations(const std::vector<TargetRecord>& records);

private:
    PResult buildNodeRun(const std::vector<const TargetRecord*>& run);

    PDatabase* database;
    PAnimation* animation;
};

PResult AnimationBuilder::buildNodeAnimations(const std::vector<TargetRecord>& records)
{
    std::vector<const TargetRecord*> run;
    // The loop goes one index past the end so that a null record closes the last run. With records
    // of nodes A, A, B, the run of A is built at i = 2 and that of B at i = 3. This needs the
    // records of a node side by side, which the sorted map in buildAnimation gives for each
    // identifier.
    for (size_t i = 0; i <= records.size(); ++i) {
        const TargetRecord* record = i < records.size() ? &records[i] : nullptr;
        if (!run.empty() && (record == nullptr || record->node != run.front()->node)) {
            const PResult result = buildNodeRun(run);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
            run.clear();
        }
        // Parameter records have no node and join no run.
        if (record != nullptr && record->node != nullptr) {
            run.push_back(record);
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult AnimationBuilder::buildNodeRun(const std::vector<const TargetRecord*>& run)
{
    // Owns the bindings, while bound holds the plain pointers that evaluateMatrix takes. Each
    // binding is its own allocation, so those pointers stay valid when this vector grows.
    std::vector<std::unique_ptr<DAEAnimationOverrideBinding>> bindings;
    std::vector<const DAEAnimationOverrideBinding*> bound;
    std::vector<float> times;
    std::unordered_set<const PCollada::DAESource*> gathered;
    // One budget serves the whole run: what the subdivisions of one rotate use up is gone for the
    // node's next rotate.
    uint64_t budget = kMaxSubdivisionsPerNode;
    uint32_t kinds = 0;
    for (const TargetRecord* record : run) {
        auto binding = std::make_unique<DAEAnimationOverrideBinding>();
        binding->transform = record->transform;
        for (const DAEChannel* channel : record->channels) {
            // All channels must be bound before addRotationSubdivisionTimes evaluates the binding.
            // A failure here ends the build of the whole animation, unlike the work limit below,
            // which passes over this run only.
            const PResult result = binding->bindChannel(*channel, record->transform->getValueCount(),
                                                        record->transform->getRowLength());
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
        gatherKeyTimes(*record, times, gathered);
        // Collects the kinds of all transforms in the run. Bit 1 asks for the translation channel,
        // either of bits 2 and 4 asks for both rotation and scale, and bit 2 also brings the
        // subdivision times.
        kinds |= record->transform->getAnimationKinds();
        if ((record->transform->getAnimationKinds() & 2) != 0) {
            addRotationSubdivisionTimes(*record, *binding, times, budget);
        }
        bound.push_back(binding.get());
        bindings.push_back(std::move(binding));
    }
    if (times.empty()) {
        return PE_RESULT_NO_ERROR;
    }
    sortUnique(times);
    const std::string& identifier = run.front()->nodeIdentifier();
    const DAENode* node = run.front()->node;
    // Every key time evaluates each transform of the node, each looking among the bindings.
    const uint64_t work = uint64_t{times.size()} * node->getTransformCount() * bound.size();
    // 1000 key times on 5 transforms with 3 bound make 15000, far below the limit of 4194304;
    // 100000 times on 10 transforms with 5 bound make 5000000, and the run is dropped with a
    // message. No error is returned, so the rest of the animation is still built.
    if (work > kMaxBakedTransforms) {
        colladaPrintf(
            "Ruviv::PColladaLoader: the animation of \"%s\" would bake %llu transforms, more than %llu\n",
            identifier.c_str(), static_cast<unsigned long long>(work),
            static_cast<unsigned long long>(kMaxBakedTransforms));
        return PE_RESULT_NO_ERROR;
    }
    PAnimationChannelDataBlock* timeBlock = createTimeBlock(identifier, times);
    if (timeBlock == nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    float* translation =
        (kinds & 1) != 0 ? addTransformChannel(timeBlock, "Translation", identifier) : nullptr;
    float* rotation = (kinds & 6) != 0 ? addTransformChannel(timeBlock, "Rotation", identifier) : nullptr;
    float* scale = (kinds & 6) != 0 ? addTransformChannel(timeBlock, "Scale", identifier) : nullptr;
    for (size_t k = 0; k < times.size(); ++k) {
        // All bindings go in at once because the matrix is composed of every transform of the
        // node, animated or not. The keys therefore hold the node's whole transform, not the part
        // of a single sid.
        const Matrix4 m = node->evaluateMatrix(bound.data(), static_cast<uint32_t>(bound.size()), times[k]);
        if (translation != nullptr) {
            const Vector3 t = m.getTranslation();
            const float values[3] = {t.getX(), t.getY(), t.getZ()};
            std::copy(values, values + 3, translation + 3 * k);
        }
        if (rotation != nullptr) {
            // Dividing each column by its length takes the scale out before the quaternion is
            // made: (0, 2, 0) becomes (0, 1, 0), and the 2 goes to the scale channel. A column of
            // length 0 is kept as it is to avoid dividing by zero.
            Vector3 columns[3] = {m.getCol0().getXYZ(), m.getCol1().getXYZ(), m.getCol2().getXYZ()};
            for (Vector3& column : columns) {
                const float size = Vectormath::Aos::length(column);
                column = size > 0.0f ? column / size : column;
            }
            Quat q(Matrix3(columns[0], columns[1], columns[2]));
            // The conversion yields a unit quaternion only for perpendicular unit columns, which
            // shear or rounding can upset, so the length is corrected here.
            const float size = Vectormath::Aos::length(q);
            q = size > 0.0f ? q * (1.0f / size) : q;
            const float values[4] = {q.getX(), q.getY(), q.getZ(), q.getW()};
            std::copy(values, values + 4, rotation + 4 * k);
        }
        if (scale != nullptr) {
            // These columns have four elements, but the fourth is 0 in an affine matrix and adds
            // nothing to the length.
            const float values[3] = {Vectormath::Aos::length(m.getCol0()),
                                     Vectormath::Aos::length(m.getCol1()),
                                     Vectormath::Aos::length(m.getCol2())};
            std::copy(values, values + 3, scale + 3 * k);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// The parameter's value as floats, as many as its type gives (4 for a type of no floats).
uint32_t parameterValue(const DAEParameter& parameter, float values[4])
{
    const PDataType* type =
        parameter.type != nullptr ? getRenderDataType(findRenderDataTypeId(parameter.type)) : nullptr;
    // The cap keeps parseFloats inside the four floats of values, even for a type of 16
    // components. A parameter without a type name counts as 4.
    const uint32_t count = type != nullptr && type->getBaseType() == kDataTypeFloat
                               ? std::min<uint32_t>(type->getComponentCount(), 4)
                               : 4;
    // Missing numbers leave the caller's values in place: "0.5 0.5 0.5" read for 4 floats keeps
    // the fourth at the 0 that buildParameterAnimations puts there.
    if (parameter.value != nullptr) {
        PCollada::parseFloats(values, parameter.value, count);
    }
    return count;
}

PResult AnimationBuilder::buildParameterAnimations(const std::vector<TargetRecord>& records)
{
    for (const TargetRecord& record : records) {
        const ParameterRow* row =
            record.parameter != nullptr ? findParameterRow(*record.group, *record.parameter) : nullptr;
        const PAnimationChannelType* keyType =
            row != nullptr ? PAnimationChannelType::find(row->keyType) : nullptr;
        // Node records, unresolved records, parameters without a row and key types that find does
        // not know all leave here, without an error.
        if (keyType == nullptr) {
            continue;
        }
        // Target names, each with its engine parameter or none.
        std::vector<std::pair<std::string, std::string>> targets;
        // A material is reached through its one shader instance and a parameter name, a light or
        // camera through the engine node of each node that instances it.
        if (record.group->isA(&PCollada::DAEMaterial::classDescriptor)) {
            const PShaderInstance* instance =
                static_cast<PCollada::DAEMaterial*>(record.group)->shaderInstance;
            const char* engineParameter =
                row->engineParameter != nullptr ? row->engineParameter : record.parameter->getName();
            if (instance != nullptr && instance->getName() != nullptr && engineParameter != nullptr) {
                targets.emplace_back(instance->getName(), engineParameter);
            }
        } else {
            for (const DAENode* node : record.group->instancingNodes) {
                if (node->engineNode != nullptr && node->engineNode->getName() != nullptr) {
                    targets.emplace_back(node->engineNode->getName(), "");
                }
            }
        }
        // Checked before anything is created, so a parameter without a target leaves no blocks in
        // the database.
        if (targets.empty()) {
            continue;
        }
        const uint32_t components = keyType->getComponentCount();
        DAEAnimationOverrideBinding binding;
        for (const DAEChannel* channel : record.channels) {
            const PResult result = binding.bindChannel(*channel, components, 0);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
        std::vector<float> times;
        std::unordered_set<const PCollada::DAESource*> gathered;
        gatherKeyTimes(record, times, gathered);
        if (times.empty()) {
            continue;
        }
        sortUnique(times);
        const std::string& identifier = record.nodeIdentifier();
        PAnimationChannelDataBlock* timeBlock = createTimeBlock(identifier, times);
        PAnimationChannelDataBlock* valueBlock =
            timeBlock != nullptr ? createBlock(identifier + "_" + row->keyType + "_Value", row->keyType,
                                               static_cast<uint32_t>(times.size()))
                                 : nullptr;
        if (valueBlock == nullptr || valueBlock->getKeys() == nullptr) {
            continue;
        }
        float* keys = valueBlock->getKeys();
        float stored[4] = {};
        // The smaller count bounds both arrays: 4 stored floats on a key type of 3 components fill
        // 3. Keys lie packed by components, so with 3 of them component 1 of key 2 is at 2 * 3 + 1
        // = 7.
        const uint32_t count = std::min(parameterValue(*record.parameter, stored), components);
        for (size_t k = 0; k < times.size(); ++k) {
            // Each component is the binding's where it drives it, else the stored one.
            for (uint32_t i = 0; i < count; ++i) {
                keys[k * components + i] = binding.evaluate(i, stored[i], times[k]);
            }
        }
        // Each target gets its own channel on the same two blocks: a light instanced by two named
        // engine nodes makes two channels, with the keys stored once. One channel that fails does
        // not stop the next.
        for (const auto& [name, engineParameter] : targets) {
            const std::string targetName =
                engineParameter.empty() ? "#" + name : "#" + name + "#" + engineParameter;
            (void)addChannel(identifier + "_" + row->keyType, timeBlock, valueBlock, targetName);
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PResult PColladaLoader::readAnimation(PDatabase* database, const TiXmlElement* element)
{
    auto animation = std::make_unique<PCollada::DAEAnimation>();
    const PResult result = animation->read(element, database, this);
    if (result == PE_RESULT_NO_ERROR) {
        // The list takes the plain pointer first, as release leaves the unique_ptr empty. After a
        // failed read neither the list nor the table has the animation, and the unique_ptr deletes
        // it.
        animations.push_back(animation.get());
        (void)addDAEBaseObject(animation.release());
    }
    return result;
}

PResult PColladaLoader::buildAnimations(PDatabase* database)
{
    // The result of each build is dropped, so one animation that fails does not keep the others
    // from being built.
    for (PCollada::DAEAnimation* animation : animations) {
        (void)buildAnimation(database, animation);
    }
    // Emptied so that a later call does not build the same animations again.
    animations.clear();
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::buildAnimation(PDatabase* database, PCollada::DAEAnimation* animation)
{
    PAnimationSet* set = nullptr;
    // The name is fixed: the first build makes the set, and later ones find it and add to it. An
    // object of that name but of another type is not taken.
    PObject* existing = database->findObject("animationSet");
    if (existing != nullptr && existing->isA(&PAnimationSet::classDescriptor)) {
        set = static_cast<PAnimationSet*>(existing);
    } else {
        const PResult result = database->createObject("animationSet", set);
        // A null pointer is reported as an error even when the result says success, so the caller
        // never takes a missing object for a built one. The animation below is handled the same
        // way.
        if (set == nullptr) {
            return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
        }
    }
    const char* identifier = getObjectIdentifier(animation);
    // Without an identifier, the address of the animation tells its name apart from those of other
    // animations.
    const PUniqueName name = identifier != nullptr
                                 ? PUniqueName(database, "%s", identifier)
                                 : PUniqueName(database, "RuvivAnim%p", static_cast<const void*>(animation));
    PAnimation* made = nullptr;
    PResult result = database->createObject(name.c_str(), made);
    if (made == nullptr) {
        return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
    }
    (void)set->addAnimation(made);

    // Channels of the same node identifier and sid form one record, in identifier then sid order.
    std::map<std::pair<std::string, std::string>, TargetRecord> grouped;
    // A channel lacking either half of its target cannot be resolved and is left out. Two channels
    // on "arm" and "rotateX" share one record, and one on "arm" and "translate" makes the record
    // next to it.
    for (const auto& channel : animation->channels) {
        if (!channel->targetNode.empty() && !channel->targetSid.empty()) {
            grouped[{channel->targetNode, channel->targetSid}].channels.push_back(channel.get());
        }
    }
    std::vector<TargetRecord> records;
    records.reserve(grouped.size());
    for (auto& entry : grouped) {
        // Resolving comes before the move, which takes away the channels that resolveRecord reads.
        resolveRecord(*this, entry.second);
        records.push_back(std::move(entry.second));
    }
    AnimationBuilder builder(database, made);
    result = builder.buildNodeAnimations(records);
    if (result == PE_RESULT_NO_ERROR) {
        result = builder.buildParameterAnimations(records);
    }
    // The targets are rebuilt last, once the channels of both builders are in the animation, and
    // only when neither builder failed.
    return result != PE_RESULT_NO_ERROR ? result : set->rebuildTargets();
}

} // namespace Ruviv
