/*
 * Links animation channels to the components of a transform and samples them at a given time. A
 * channel's target text is split into element id, sub name and component, and addSamplerBindings
 * turns it into entries on a binding's linked list, with key times and values already resolved.
 * evaluateBinding and evaluateBindingValues interpolate linearly between keys, and
 * composeNodeMatrix multiplies a node's transforms using such bindings. fillColladaMemberLetters
 * has to run before targets with a member letter are parsed. Entries point into the document's
 * float arrays, which must outlive them.
 */
#include "collada/import14/PColladaAnimationTargets.h"

#include "collada/dom/domAnimations.h"
#include "collada/dom/domDocument.h"
#include "collada/dom/domGeometry.h"
#include "collada/dom/domTransforms.h"
#include "collada/import14/PColladaLoader1_4.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <vector>

namespace Ruviv {

using Vectormath::Aos::Matrix4;

namespace {

// Component number by character code; all zero until fillColladaMemberLetters runs, so until then
// every letter reads as component 0.
uint8_t memberLetters[256];

// Relies on the transform type ids forming one unbroken range from translate to skew. The casts to
// daeElementTransform further down depend on this test, so a type added inside the range must be a
// transform.
bool isTransform(const daeElement* element)
{
    const uint32_t type = element->getTypeId();
    return type >= daeTypeTranslate && type <= daeTypeSkew;
}

// The first input of the sampler with that semantic (without regard to case) whose "source" leads to
// a source element.
const domSource* findSamplerSource(const domSampler& sampler, const char* semantic)
{
    for (uint32_t i = 0; i < sampler.input.getCount(); ++i) {
        const domInput* input = sampler.input.get(i);
        if (strcasecmp(input->semantic.get(), semantic) == 0) {
            // A matching input whose source cannot be resolved does not end the search; a later
            // input with the same semantic may still serve.
            if (const domSource* source = daeCast<domSource>(input->source.getTarget())) {
                return source;
            }
        }
    }
    return nullptr;
}

// The accessor of a source and the float array its "source" leads to; null array when either is
// missing.
const domFloat_Array* findAccessedFloats(const domSource* source, const domAccessor*& accessor)
{
    accessor = PColladaLoader1_4::getSourceAccessor(source);
    return accessor != nullptr ? daeCast<domFloat_Array>(accessor->source.getTarget()) : nullptr;
}

// Whether the times the INPUT source's accessor counts (as far as its array holds them) are
// numbers in non-decreasing order.
bool hasSortedTimes(const domSource* input)
{
    const domAccessor* accessor = nullptr;
    const domFloat_Array* array = findAccessedFloats(input, accessor);
    if (array == nullptr) {
        return false;
    }
    const std::vector<float>& times = array->getValues();
    // A negative count is taken as 0 before the conversion to unsigned, which would otherwise make
    // it huge.
    const uint64_t counted = accessor->count.value > 0 ? static_cast<uint64_t>(accessor->count.value) : 0;
    const uint64_t count = std::min<uint64_t>(counted, times.size());
    for (uint64_t i = 0; i < count; ++i) {
        // The test for not-a-number is needed because any comparison with such a value is false
        // and would pass as sorted. Equal neighbouring times are allowed.
        if (std::isnan(times[i]) || (i > 0 && times[i] < times[i - 1])) {
            return false;
        }
    }
    return true;
}

// The entry's keys: as many as the INPUT accessor counts and its array holds, and only those whose
// value lies inside the OUTPUT array.
void resolveKeys(PDaeAnimationOverrideBindingSampler& entry)
{
    const domAccessor* timeAccessor = nullptr;
    const domAccessor* valueAccessor = nullptr;
    const domFloat_Array* timeArray = findAccessedFloats(entry.input, timeAccessor);
    const domFloat_Array* valueArray = findAccessedFloats(entry.output, valueAccessor);
    // A float array that is not null implies that its accessor was found, so the accessors can be
    // read after this test. A stride below 1 is refused because it divides below. Returning here
    // leaves the entry's key fields untouched.
    if (entry.sampler == nullptr || timeArray == nullptr || valueArray == nullptr ||
        valueAccessor->stride.value < 1) {
        return;
    }
    const std::vector<float>& times = timeArray->getValues();
    const std::vector<float>& values = valueArray->getValues();
    const uint64_t stride = static_cast<uint64_t>(valueAccessor->stride.value);
    const uint64_t component = entry.samplerComponent;
    uint64_t keyCount = timeAccessor->count.value > 0 ? static_cast<uint64_t>(timeAccessor->count.value) : 0;
    keyCount = std::min<uint64_t>(keyCount, times.size());
    // Rounds up the number of strides that still reach a value for this component. With 10 values,
    // stride 3 and component 1, (10 - 1 + 2) / 3 gives 3 keys, at 1, 4 and 7; the next, at 10,
    // would lie outside.
    const uint64_t valued = values.size() > component ? (values.size() - component + stride - 1) / stride : 0;
    // The entry borrows the arrays' storage, so resizing them afterwards would leave these
    // pointers dangling.
    entry.times = times.data();
    entry.values = values.data();
    entry.stride = stride;
    entry.keyCount = std::min(keyCount, valued);
}

// Builds the entry in freelist memory and puts it at the head of the list. The newest entry for a
// component is therefore met first and wins over older ones when the binding is evaluated.
PResult pushEntry(PDaeBindingSamplerFreelist& freelist, PDaeAnimationOverrideBinding& binding,
                  const domSampler* sampler, uint32_t samplerComponent, int32_t targetComponent)
{
    void* memory = freelist.allocate();
    if (memory == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    auto* entry = new (memory) PDaeAnimationOverrideBindingSampler;
    entry->next = binding.samplers;
    entry->sampler = sampler;
    entry->samplerComponent = samplerComponent;
    entry->targetComponent = targetComponent;
    entry->input = sampler != nullptr ? findSamplerSource(*sampler, "INPUT") : nullptr;
    entry->output = sampler != nullptr ? findSamplerSource(*sampler, "OUTPUT") : nullptr;
    entry->sortedTimes = hasSortedTimes(entry->input);
    resolveKeys(*entry);
    binding.samplers = entry;
    return PE_RESULT_NO_ERROR;
}

} // namespace

void fillColladaMemberLetters()
{
    std::memset(memberLetters, 0, sizeof(memberLetters));
    // The position of a string is the component its letters stand for: X, U, S and R give 0, and
    // W, Q and A give 3. Only capitals are entered, so any other character reads as 0.
    const char* const letters[] = {"XUSR", "YVTG", "ZPB", "WQA"};
    for (uint8_t value = 0; value < 4; ++value) {
        for (const char* c = letters[value]; *c != '\0'; ++c) {
            memberLetters[static_cast<unsigned char>(*c)] = value;
        }
    }
}

uint32_t getColladaMemberLetterValue(char letter)
{
    return memberLetters[static_cast<unsigned char>(letter)];
}

// Splits a target in place. "#node/translate.Y" becomes the id "node", the sub name "translate",
// kind value and firstIndex 1. "node/matrix(2)(1)" gives kind row value with the indices 2 and 1,
// and a target without a selector gives kind whole. Only text after the first '#' counts, if there
// is one.
void parseTargetPath(const char* target, colladaTargetPath& path)
{
    const char* start = target != nullptr ? target : "";
    if (const char* hash = std::strchr(start, '#')) {
        start = hash + 1;
    }
    path.text = start;
    path.kind = kColladaTargetError;
    path.firstIndex = 0;
    path.secondIndex = 0;
    path.error = PE_RESULT_NO_ERROR;

    std::string& text = path.text;
    const size_t slash = text.find('/');
    // The selector is looked for after the slash, so a dot or parenthesis in the element id is not
    // mistaken for one.
    const size_t selectorFrom = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = text.find('.', selectorFrom);
    if (dot != std::string::npos) {
        path.kind = kColladaTargetValue;
        // Only the first letter after the dot counts, so ".ANGLE" gives 3 through its A. A dot at
        // the very end reads the string's terminating zero, which gives 0.
        path.firstIndex = static_cast<int32_t>(getColladaMemberLetterValue(text.c_str()[dot + 1]));
        text.resize(dot);
    } else {
        int32_t indices[2] = {0, 0};
        uint32_t groups = 0;
        size_t from = selectorFrom;
        while (groups < 2) {
            const size_t open = text.find('(', from);
            if (open == std::string::npos) {
                break;
            }
            const size_t close = text.find(')', open + 1);
            if (close == std::string::npos) {
                // An unclosed parenthesis keeps the kind at error and both indices at 0, even when
                // the first group was read.
                path.error = PE_RESULT_CORRUPT_DATA;
                break;
            }
            indices[groups++] = std::atoi(text.c_str() + open + 1);
            from = close + 1;
        }
        if (path.error == PE_RESULT_NO_ERROR) {
            path.kind = groups == 0   ? kColladaTargetWhole
                        : groups == 1 ? kColladaTargetValue
                                      : kColladaTargetRowValue;
            path.firstIndex = indices[0];
            path.secondIndex = indices[1];
        }
        const size_t cut = text.find('(', selectorFrom);
        if (cut != std::string::npos) {
            text.resize(cut);
        }
    }
    path.hasSubName = slash != std::string::npos;
    if (path.hasSubName) {
        // Both names stay in one string: the zero written over the slash ends the id for C string
        // readers, and the sub name starts right behind it. This comes after the selector was cut
        // off, so the sub name ends cleanly too. The string's size still covers both parts.
        text[slash] = '\0';
        path.subNameOffset = slash + 1;
    }
}

void parseTargetPath(const domChannel& channel, colladaTargetPath& path)
{
    parseTargetPath(channel.target.get(), path);
}

// For two indices, the second counts whole rows and the first the place within one: (2)(1) with a
// row length of 4 gives 1 * 4 + 2 = 6. Other kinds give -1, no single component.
int32_t getTargetComponent(const colladaTargetPath& path, uint32_t rowLength)
{
    switch (path.kind) {
    case kColladaTargetValue:
        return path.firstIndex;
    case kColladaTargetRowValue:
        return path.secondIndex * static_cast<int32_t>(rowLength) + path.firstIndex;
    default:
        return -1;
    }
}

// Orders by element id, then by sub name. When either path has no sub name the ids alone decide,
// so "node" compares equal to "node/translate".
int compareTargetPaths(const colladaTargetPath& a, const colladaTargetPath& b)
{
    const int ids = std::strcmp(a.getElementId(), b.getElementId());
    if (ids == 0 && a.getSubName() != nullptr && b.getSubName() != nullptr) {
        return std::strcmp(a.getSubName(), b.getSubName());
    }
    return ids;
}

PResult addSamplerBindings(PDaeBindingSamplerFreelist& freelist, PDaeAnimationOverrideBinding& binding,
                           const domChannel& channel, uint32_t valueCount, uint32_t rowLength)
{
    colladaTargetPath path;
    parseTargetPath(channel, path);
    const domSampler* sampler = daeCast<domSampler>(channel.source.getTarget());
    if (sampler == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    switch (path.kind) {
    case kColladaTargetValue:
    case kColladaTargetRowValue:
        // A target of a single component takes the sampler's first output component, whichever
        // component it drives.
        return pushEntry(freelist, binding, sampler, 0, getTargetComponent(path, rowLength));
    case kColladaTargetWhole:
        // A whole target gets one entry per value, output component i driving target component i.
        // If memory runs out midway, the entries already added stay on the list.
        for (uint32_t i = 0; i < valueCount; ++i) {
            const PResult result = pushEntry(freelist, binding, sampler, i, static_cast<int32_t>(i));
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
        return PE_RESULT_NO_ERROR;
    default:
        return PE_RESULT_NO_ERROR;
    }
}

namespace {

// The first key from the second on that is not earlier than a time in sorted times, kept for the
// next entry over the same INPUT times at the same time.
struct PKeySearch
{
    const float* times = nullptr;
    uint64_t keyCount = 0;
    uint64_t key = 0;
};

// Holds the first value before the first key and the last value after the last one. The entry must
// have at least one key, which both callers check. A search object may be reused only for the same
// time, since the time is not part of what it remembers.
float sampleEntry(const PDaeAnimationOverrideBindingSampler& entry, float time, PKeySearch& search)
{
    const float* times = entry.times;
    const uint64_t keyCount = entry.keyCount;
    const auto valueAt = [&entry](uint64_t key) {
        return entry.values[key * entry.stride + entry.samplerComponent];
    };
    if (time <= times[0]) {
        return valueAt(0);
    }
    if (time >= times[keyCount - 1]) {
        return valueAt(keyCount - 1);
    }
    if (entry.sortedTimes && !std::isnan(time)) {
        // In sorted times the first pair of keys around the time ends at the first key from the
        // second on that is not earlier than the time; the time lies after the pair's first key.
        if (search.times != times || search.keyCount != keyCount) {
            search.times = times;
            search.keyCount = keyCount;
            search.key = static_cast<uint64_t>(std::lower_bound(times + 1, times + keyCount, time) - times);
        }
        const uint64_t key = search.key;
        const float t0 = times[key - 1];
        const float t1 = times[key];
        const float v0 = valueAt(key - 1);
        const float v1 = valueAt(key);
        // For times 0, 1, 3, values 0, 10, 30 and time 2, the key is 2 and the result 10 + 20 * (1
        // / 2) = 20. The divisor cannot be 0, because the time lies strictly after t0 and not
        // after t1.
        return v0 + (v1 - v0) * ((time - t0) / (t1 - t0));
    }
    // Unsorted times rule out a binary search, so the first neighbouring pair that encloses the
    // time is used.
    for (uint64_t key = 0; key + 1 < keyCount; ++key) {
        const float t0 = times[key];
        const float t1 = times[key + 1];
        if (t0 <= time && time <= t1) {
            const float v0 = valueAt(key);
            const float v1 = valueAt(key + 1);
            // Two keys at the same time take the later value, which avoids dividing by zero.
            return t1 == t0 ? v1 : v0 + (v1 - v0) * ((time - t0) / (t1 - t0));
        }
    }
    // Times out of order around the time, or a time that is not a number.
    return valueAt(keyCount - 1);
}

} // namespace

float evaluateBinding(const PDaeAnimationOverrideBinding* binding, int32_t targetComponent,
                      float defaultValue, float time)
{
    const PDaeAnimationOverrideBindingSampler* entry = binding != nullptr ? binding->samplers : nullptr;
    while (entry != nullptr && entry->targetComponent != targetComponent) {
        entry = entry->next;
    }
    // The first entry for the component decides: if it has no keys the default is returned, and
    // older entries are not tried.
    if (entry == nullptr || entry->keyCount == 0) {
        return defaultValue;
    }
    PKeySearch search;
    return sampleEntry(*entry, time, search);
}

// Fills many components in one walk over the list. The caller puts the defaults in values
// beforehand, since a component without an entry or without keys is left as it is.
void evaluateBindingValues(const PDaeAnimationOverrideBinding* binding, float* values, uint32_t count,
                           float time)
{
    // One bit per wanted component: a count of 3 gives 7. Counts from 32 up are handled apart
    // because shifting a 32-bit value by 32 is undefined, so components past 31 are not evaluated.
    const uint32_t all = count >= 32 ? ~0u : (1u << count) - 1;
    uint32_t done = 0;
    PKeySearch search;
    for (const PDaeAnimationOverrideBindingSampler* entry = binding != nullptr ? binding->samplers : nullptr;
         entry != nullptr && done != all; entry = entry->next) {
        const int32_t component = entry->targetComponent;
        if (component < 0 || component >= static_cast<int32_t>(std::min(count, 32u)) ||
            (done & (1u << component)) != 0) {
            continue;
        }
        // Marked before the key test, so an entry without keys still hides older ones, as in
        // evaluateBinding.
        done |= 1u << component;
        if (entry->keyCount != 0) {
            values[component] = sampleEntry(*entry, time, search);
        }
    }
}

// Searches depth first, starting with the element itself, and matches the sid with regard to case.
// Only transforms can match, which makes the static_cast valid.
daeElementTransform* findTransformBySid(daeElement* element, const char* sid)
{
    if (element == nullptr || sid == nullptr) {
        return nullptr;
    }
    if (isTransform(element) && element->hasSid() && std::strcmp(element->getSid(), sid) == 0) {
        return static_cast<daeElementTransform*>(element);
    }
    for (daeElement* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (daeElementTransform* found = findTransformBySid(child, sid)) {
            return found;
        }
    }
    return nullptr;
}

// Checks all direct children before going deeper, so a child wins over a grandchild with the same
// sid even when the grandchild comes first in the document. The element itself is not tested, and
// case is ignored.
daeElement* findDescendantBySid(daeElement* element, const char* sid)
{
    if (element == nullptr || sid == nullptr) {
        return nullptr;
    }
    for (daeElement* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (strcasecmp(child->getSid(), sid) == 0) {
            return child;
        }
    }
    for (daeElement* child = element->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (daeElement* found = findDescendantBySid(child, sid)) {
            return found;
        }
    }
    return nullptr;
}

// Multiplies the node's own transforms in document order, so the last one listed acts first on a
// column vector. Nested nodes are not transforms and are skipped, and a node without transforms
// gives the identity.
Matrix4& composeNodeMatrix(Matrix4& result, const domNode& node, const PDaeAnimationOverrideBinding* bindings,
                           uint32_t bindingCount, float time)
{
    result = Matrix4::identity();
    Matrix4 matrix;
    for (const daeElement* child = node.getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        if (!isTransform(child)) {
            continue;
        }
        const auto* transform = static_cast<const daeElementTransform*>(child);
        const PDaeAnimationOverrideBinding* binding = nullptr;
        // The loop runs to the end, so the last binding for a transform is the one used. Without a
        // match the transform gets a null binding.
        for (uint32_t i = 0; bindings != nullptr && i < bindingCount; ++i) {
            if (bindings[i].transform == transform) {
                binding = &bindings[i];
            }
        }
        result = result * transform->getMatrix(matrix, binding, time);
    }
    return result;
}

} // namespace Ruviv
