/*
 * Reads animation elements into sources, samplers and channels, evaluates a sampler's keyed curve
 * at a given time, and maps channels onto the components of an animated value. DAEAnimation::read
 * goes from sources to samplers to channels, because each step looks up by identifier what the
 * step before entered in the loader's table. Sources and samplers are handed to that table and
 * listed by plain pointer, while an animation owns its channels. After that, bindChannel turns a
 * channel's parsed target into component slots, and the binding's evaluate passes a request on to
 * the sampler in the slot.
 */
#include "collada/older/DAEAnimation.h"

#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEArray.h"
#include "collada/older/DAESource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <tinyxml.h>

namespace Ruviv::PCollada {

PClassDescriptor DAESampler::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEChannel::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEAnimation::classDescriptor(&DAEBase::classDescriptor);

namespace {

// Value `component` of element k of the accessor, when its float array holds it.
bool accessorFloat(const DAEAccessor* accessor, uint32_t k, uint32_t component, float& value)
{
    const DAEArray* array = accessor != nullptr ? accessor->array : nullptr;
    if (array == nullptr || array->getKind() != DAEArray::kFloat || k >= accessor->count) {
        return false;
    }
    // Computed in 64 bits so that large counts and strides from a document cannot wrap back into
    // the array. With stride 3 and offset 1, component 1 of element 2 is float 2 x 3 + 1 + 1 = 8.
    const uint64_t index = uint64_t{k} * accessor->stride + accessor->offset + component;
    if (index >= array->getCount()) {
        return false;
    }
    value = array->getFloats()[index];
    return true;
}

// Null both when the sampler has no input of the semantic and when that input is not resolved,
// which DAEAnimation::read does after the sampler itself has been read.
const DAESource* resolvedSource(const DAESampler& sampler, const char* semantic)
{
    const DAEInput* input = sampler.findInput(semantic);
    return input != nullptr ? input->resolvedSource : nullptr;
}

// Reads a new T from the element, enters it in the loader's table and adds it to the list.
template <typename T>
PResult readEnteredChildren(const TiXmlElement* element, const char* name, PDatabase* database,
                            PColladaLoader* loader, std::vector<T*>& list)
{
    for (const TiXmlElement* child = element->FirstChildElement(name); child != nullptr;
         child = child->NextSiblingElement(name)) {
        auto object = std::make_unique<T>();
        const PResult result = object->read(child, database, loader);
        if (result != PE_RESULT_NO_ERROR) {
            // The object that failed is destroyed here, while those read before it stay in the
            // list and in the loader's table.
            return result;
        }
        // The plain pointer must be listed before release() empties the unique_ptr on the next
        // line.
        list.push_back(object.get());
        (void)loader->addDAEBaseObject(object.release());
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

std::vector<float> samplerKeyTimes(const DAESampler* sampler)
{
    const DAESource* source = sampler != nullptr ? resolvedSource(*sampler, "INPUT") : nullptr;
    const DAEAccessor* accessor = source != nullptr ? source->getAccessor(0) : nullptr;
    const DAEArray* array = accessor != nullptr ? accessor->array : nullptr;
    if (array == nullptr || array->getKind() != DAEArray::kFloat) {
        return {};
    }
    // The smaller count keeps the copy inside the array: an accessor claiming 10 elements over 8
    // floats gives 8 times.
    const uint32_t count = std::min(accessor->count, array->getCount());
    return std::vector<float>(array->getFloats(), array->getFloats() + count);
}

// Defined here because destroying the owned inputs needs the full DAEInput type, which the header
// only declares.
DAESampler::DAESampler() = default;
DAESampler::~DAESampler() = default;

PResult DAESampler::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEBase::read(element, database, loader);
    for (const TiXmlElement* child = element->FirstChildElement("input");
         child != nullptr && result == PE_RESULT_NO_ERROR; child = child->NextSiblingElement("input")) {
        auto input = std::make_unique<DAEInput>();
        result = input->read(child, database, loader);
        // An input is kept even when its read failed; the failure then ends the loop and is
        // returned.
        inputs.push_back(std::move(input));
    }
    return result;
}

const DAEInput* DAESampler::findInput(const char* semantic) const
{
    for (const auto& input : inputs) {
        // An input without a semantic is passed over, as strcmp must not be given null. The first
        // match in document order wins.
        if (input->semantic != nullptr && std::strcmp(input->semantic, semantic) == 0) {
            return input.get();
        }
    }
    return nullptr;
}

float DAESampler::evaluate(float time, uint32_t component) const
{
    const DAESource* times = resolvedSource(*this, "INPUT");
    const DAESource* values = resolvedSource(*this, "OUTPUT");
    const DAEAccessor* keys = times != nullptr ? times->getAccessor(0) : nullptr;
    // The output accessor that holds the component, the component counted within it.
    const DAEAccessor* output = nullptr;
    uint32_t within = component;
    // Components are numbered through the output accessors one after another. With strides 1 and
    // 3, component 2 skips the first accessor, leaving 1, and so is component 1 of the second.
    // When the accessors run out, output ends as null and the answer below is 0.
    for (uint32_t i = 0; values != nullptr && (output = values->getAccessor(i)) != nullptr; ++i) {
        if (within < output->stride) {
            break;
        }
        within -= output->stride;
    }
    if (keys == nullptr || output == nullptr || keys->count == 0) {
        return 0.0f;
    }
    const uint32_t n = keys->count;
    const auto timeAt = [keys](uint32_t k) {
        float t = 0.0f;
        return accessorFloat(keys, k, 0, t) ? t : 0.0f;
    };
    const auto valueAt = [output, within](uint32_t k) {
        float v = 0.0f;
        return accessorFloat(output, k, within, v) ? v : 0.0f;
    };
    // The order of the keys is checked once and the answer kept for later calls, so the key times
    // must not change after the first evaluation. Equal neighbours count as ascending.
    if (ascending < 0) {
        ascending = 1;
        for (uint32_t k = 1; k < n && ascending == 1; ++k) {
            ascending = timeAt(k) >= timeAt(k - 1) ? 1 : 0;
        }
    }
    // Tested before the order of the keys matters, so times that do not ascend still give the
    // first value up to the first key time and the last value after it.
    if (time <= timeAt(0)) {
        return valueAt(0);
    }
    if (time >= timeAt(n - 1) || ascending == 0) {
        return valueAt(n - 1);
    }
    // The first key pair around the time: the first later key not before it, and the one before.
    uint32_t low = 1;
    // The search keeps the wanted key between low and high. Starting low at 1 guarantees a key
    // before it, and the last key is known to lie after the time. With times 0, 1, 2, 4 and time
    // 1.5, middle 2 pulls high down to 2, then middle 1 pushes low up to 2, which picks keys 1 and
    // 2.
    uint32_t high = n - 1;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (timeAt(middle) >= time) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    const float t0 = timeAt(low - 1);
    const float t1 = timeAt(low);
    const float v0 = valueAt(low - 1);
    const float v1 = valueAt(low);
    // The blend divides only when the second time is larger. For times 1 and 2 with values 10 and
    // 20, time 1.5 gives 10 + 10 x 0.5 / 1 = 15.
    return t1 > t0 ? v0 + (v1 - v0) * (time - t0) / (t1 - t0) : v1;
}

PResult DAEChannel::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Both pointers refer to text held by the TinyXML element, so they are good only while that
    // element lives and keeps its attributes.
    source = element->Attribute("source");
    target = element->Attribute("target");
    if (source == nullptr || target == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    std::string text(target);
    // Everything up to and including the first "#" is dropped before the "/" is looked for.
    // "#node/translate.Y" gives node "node", sid "translate" and index 1.
    const size_t hash = text.find('#');
    if (hash != std::string::npos) {
        text.erase(0, hash + 1);
    }
    const size_t slash = text.find('/');
    if (slash == std::string::npos) {
        return PE_RESULT_CORRUPT_DATA;
    }
    targetNode = text.substr(0, slash);
    const std::string rest = text.substr(slash + 1);
    const size_t dot = rest.find('.');
    // A dot decides the form at once, so parentheses are not looked for in a target that has one.
    if (dot != std::string::npos) {
        static const struct
        {
            const char* member;
            int32_t index;
        } kMembers[] = {{"X", 0}, {"U", 0}, {"S", 0}, {"R", 0}, {"Y", 1}, {"V", 1}, {"T", 1},
                        {"G", 1}, {"Z", 2}, {"B", 2}, {"W", 3}, {"Q", 3}, {"A", 3}, {"ANGLE", 3}};
        kind = kOneComponent;
        targetSid = rest.substr(0, dot);
        const std::string member = rest.substr(dot + 1);
        // Members are matched with their letter case. An unknown one leaves index0 at -1 and the
        // read still succeeds; bindChannel later refuses the channel for it.
        for (const auto& entry : kMembers) {
            if (index0 < 0 && member == entry.member) {
                index0 = entry.index;
            }
        }
        return PE_RESULT_NO_ERROR;
    }
    int32_t indices[2] = {-1, -1};
    uint32_t groups = 0;
    size_t at = 0;
    // Each pass resumes after the last ")". "matrix(1)(2)" yields 1 and 2, and a third group is
    // ignored. Text without a leading number reads as 0 through atoi.
    while (groups < 2) {
        const size_t open = rest.find('(', at);
        if (open == std::string::npos) {
            break;
        }
        const size_t close = rest.find(')', open);
        if (close == std::string::npos) {
            return PE_RESULT_CORRUPT_DATA;
        }
        indices[groups++] = std::atoi(rest.substr(open + 1, close - open - 1).c_str());
        at = close + 1;
    }
    // Without a "(" find gives npos, and substr then takes the whole rest as the sid.
    targetSid = rest.substr(0, rest.find('('));
    index0 = indices[0];
    index1 = indices[1];
    kind = groups == 0 ? kWhole : groups == 1 ? kOneComponent : kTwoIndices;
    return PE_RESULT_NO_ERROR;
}

int64_t DAEChannel::getElementIndex(uint32_t rowLength) const
{
    if (kind == kOneComponent) {
        return index0;
    }
    if (kind == kTwoIndices) {
        // Row first, then column: indices 1 and 2 with a row length of 4 give 1 x 4 + 2 = 6.
        return int64_t{index0} * rowLength + index1;
    }
    return -1;
}

DAEAnimation::DAEAnimation() = default;
DAEAnimation::~DAEAnimation() = default;

PResult DAEAnimation::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    PResult result = DAEBase::read(element, database, loader);
    if (result == PE_RESULT_NO_ERROR) {
        result = readEnteredChildren(element, "source", database, loader, sources);
    }
    for (const TiXmlElement* child = element->FirstChildElement("sampler");
         child != nullptr && result == PE_RESULT_NO_ERROR; child = child->NextSiblingElement("sampler")) {
        auto sampler = std::make_unique<DAESampler>();
        result = sampler->read(child, database, loader);
        // Runs even after a failed read, which leaves every input's resolvedSource null. A source
        // that does not start with "#" counts as naming nothing.
        for (const auto& input : sampler->inputs) {
            DAEBase* named = input->source != nullptr && input->source[0] == '#'
                                 ? loader->findDAEObject(input->source + 1)
                                 : nullptr;
            // The type is checked before the static_cast below because the lookup returns a plain
            // DAEBase. Testing result first keeps an earlier failure code from being replaced.
            if (result == PE_RESULT_NO_ERROR &&
                (named == nullptr || !named->isA(&DAESource::classDescriptor))) {
                result = PE_RESULT_CORRUPT_DATA;
            }
            input->resolvedSource = result == PE_RESULT_NO_ERROR ? static_cast<DAESource*>(named) : nullptr;
        }
        if (result == PE_RESULT_NO_ERROR) {
            // Entered only once all its inputs are resolved, so channels cannot find a sampler
            // that failed; such a sampler is destroyed at the end of the pass.
            samplers.push_back(sampler.get());
            (void)loader->addDAEBaseObject(sampler.release());
        }
    }
    for (const TiXmlElement* child = element->FirstChildElement("channel");
         child != nullptr && result == PE_RESULT_NO_ERROR; child = child->NextSiblingElement("channel")) {
        auto channel = std::make_unique<DAEChannel>();
        result = channel->read(child, database, loader);
        // The source is known to be non-null once the read has succeeded. An empty one is not
        // looked up, since skipping its first character would step past the terminator.
        DAEBase* named = result == PE_RESULT_NO_ERROR && channel->source[0] != '\0'
                             ? loader->findDAEObject(channel->source + 1)
                             : nullptr;
        if (result == PE_RESULT_NO_ERROR && (named == nullptr || !named->isA(&DAESampler::classDescriptor))) {
            result = PE_RESULT_CORRUPT_DATA;
        }
        if (result == PE_RESULT_NO_ERROR) {
            channel->sampler = static_cast<DAESampler*>(named);
            channels.push_back(std::move(channel));
        }
    }
    return result;
}

float DAEAnimationOverrideBinding::evaluate(uint32_t component, float defaultValue, float time) const
{
    // The range test must come first, as it guards both array reads. The sampler is asked for the
    // component stored for the slot, which can differ from the slot's own number.
    return component < kMaxComponents && samplers[component] != nullptr
               ? samplers[component]->evaluate(time, components[component])
               : defaultValue;
}

PResult DAEAnimationOverrideBinding::bindChannel(const DAEChannel& channel, uint32_t valueCount,
                                                 uint32_t rowLength)
{
    if (channel.kind == DAEChannel::kOneComponent || channel.kind == DAEChannel::kTwoIndices) {
        const int64_t i = channel.getElementIndex(rowLength);
        if (i < 0 || i >= kMaxComponents) {
            return PE_RESULT_CORRUPT_DATA;
        }
        // A later channel for the same component replaces the earlier one. The sampler's component
        // 0 is used whatever the slot, so a ".Y" channel fills slot 1 from the first output value.
        samplers[i] = channel.sampler;
        components[i] = 0;
    } else if (channel.kind == DAEChannel::kWhole) {
        // Slots and sampler components run in step: a whole value of 3 fills slots 0 to 2 from
        // components 0 to 2. Values wider than kMaxComponents are cut off there.
        for (uint32_t i = 0; i < valueCount && i < kMaxComponents; ++i) {
            samplers[i] = channel.sampler;
            components[i] = i;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::PCollada
