/*
 * Implements the shared part of a drawable instance: its shader link, its array of stream links,
 * its layer sets, its place in a node's instance list and its queue keys. Loading only requests
 * links, so the check of the stream count against the shader group waits for onCloneComplete,
 * which then builds the stream map and merges the layers. At run time setShaderInstance sizes the
 * stream array from the group, and setStream fills the entries and refreshes the hash that the
 * opaque key uses. Subclasses supply the drawing itself, which render reaches through draw.
 */
#include "render/PRenderInstance.h"

#include "base/PHashName.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "math/Vectormath.h"
#include "render/PRenderInterface.h"
#include "render/PRenderStream.h"
#include "render/PShaderGroup.h"
#include "render/PShaderInstance.h"
#include "render/detail/PLinkArrayPolicy.h"
#include "render/detail/PLocalBlock.h"
#include "scene/PCameraNode.h"

#include <algorithm>
#include <cstring>

namespace Ruviv {

namespace {

// The attribute tables below hold the addresses of these ids, and load and save pass the same
// variables to the parser, so both sides agree on whatever values they hold.
uint32_t streamCountId = 0;
uint32_t shaderId = 0;
uint32_t streamLinkId = 0;
uint32_t streamIndexId = 0;

const PAttributeDescriptor kInstanceAttributes[] = {
    {"streamCount", &streamCountId, PAttributeType::Integer},
    {"shader", &shaderId, PAttributeType::String},
};
const PAttributeDescriptor kStreamAttributes[] = {
    {"stream", &streamLinkId, PAttributeType::String},
    {"id", &streamIndexId, PAttributeType::Integer},
};

// Vertex inputs of one instance read from a file: more is a damaged count, not a material (the
// stream array is sized before the shader group is known).
constexpr uint32_t kMaxLoadedStreamCount = 65536;

// Relies on IEEE floats: for values of zero and above, a larger float also has a larger bit
// pattern when read as an unsigned integer. For example 1.0f gives 0x3F800000 and 2.0f gives
// 0x40000000.
uint32_t depthBits(float depth)
{
    // Negative depths (and NaN) count as 0, so every key's bit pattern orders like its depth.
    const float clamped = depth > 0.0f ? depth : 0.0f;
    uint32_t bits = 0;
    // Copying the bytes is the defined way to read a float's representation; reading it through a
    // uint32_t pointer would break the aliasing rules.
    std::memcpy(&bits, &clamped, sizeof bits);
    return bits;
}

} // namespace

PClassDescriptor
    PRenderInstance::classDescriptor("RENDERINSTANCE", nullptr, &PRenderInterfaceBound::classDescriptor,
                                     kInstanceAttributes,
                                     sizeof(kInstanceAttributes) / sizeof(kInstanceAttributes[0]));
PClassDescriptor PRenderInstance::streamClass("RISTREAM", nullptr, nullptr, kStreamAttributes,
                                              sizeof(kStreamAttributes) / sizeof(kStreamAttributes[0]));

// Flipping the 31 low bits reverses the order while the sign bit stays 0. Depth 2.0 becomes
// 0x3FFFFFFF and depth 1.0 becomes 0x407FFFFF, so the farther instance has the smaller key; depth
// 0 gives the largest, 0x7FFFFFFF. The high word is 0 for every such key, so depth alone decides.
PRenderSortKey makeSortedSortKey(float depth)
{
    return PRenderSortKey{0, depthBits(depth) ^ 0x7FFFFFFFu};
}

// The hash from updateStreamHash fills at most the low 12 bits, so priority and hash stay
// separable only while the priority leaves those bits clear: 0x5000 with hash 0x123 gives 0x5123.
// Depth decides only between instances whose high words are equal.
PRenderSortKey makeOpaqueSortKey(uint32_t renderSortPriority, uint32_t streamHash, float depth)
{
    return PRenderSortKey{renderSortPriority | streamHash, depthBits(depth)};
}

PRenderInstance::PRenderInstance(PDatabase* database, const char* name)
    : PRenderInterfaceBound(database, name)
{
}

// The list is left first, while the next link is intact, so that no neighbour or list head keeps
// pointing at a destroyed instance. Bindings are released here and not left to the base
// destructor, because virtual calls made from there would no longer reach this class's overrides.
PRenderInstance::~PRenderInstance()
{
    (void)detachFromOwningNode();
    PRenderInstance::releaseLinks();
    releaseBindings();
}

// An unset entry and an index out of range both answer null, so callers that must tell them apart
// compare with the stream count.
PRenderStream* PRenderInstance::getArrayEntry(uint32_t i) const
{
    PRenderStream* const* entry = streams.get(i);
    return entry != nullptr ? *entry : nullptr;
}

PShaderGroup* PRenderInstance::getShaderGroup() const
{
    return shaderInstance != nullptr ? shaderInstance->getShaderGroup() : nullptr;
}

// Rebuilds the set from the own layers each time, so layers of an earlier group do not linger. It
// has to run again after the own layers or the shader group change.
void PRenderInstance::updateLayerMask()
{
    effectiveLayers = getLayerMask();
    if (PShaderGroup* group = getShaderGroup()) {
        effectiveLayers |= group->getLayerMask();
    }
}

// Only records the owner; it does not insert the instance into the list, which the caller links up
// through the next pointers. A null node also drops the list head, so a later detach finds nothing
// to walk.
void PRenderInstance::setOwningNode(PNode* node, PRenderInstance** listHead)
{
    owningNode = node;
    owningList = node != nullptr ? listHead : nullptr;
}

bool PRenderInstance::detachFromOwningNode()
{
    PRenderInstance** link = owningList;
    owningNode = nullptr;
    owningList = nullptr;
    // link is the address of the pointer that leads to the current entry, so removing the head
    // needs no special case. With A, B, C in the list and B detaching, link ends as the address of
    // A's next, which then receives C.
    while (link != nullptr && *link != nullptr) {
        if (*link == this) {
            *link = next;
            next = nullptr;
            return true;
        }
        link = &(*link)->next;
    }
    return false;
}

// The depth follows the centre of the bounds, not their nearest point. Bounds from (0, 0, 0) to
// (2, 4, 6) give the centre (1, 2, 3), which the node's global matrix takes to world space before
// the camera measures it. Without an owning node the depth is 0.
float PRenderInstance::getSortDepth(const PCameraNode& camera) const
{
    if (owningNode == nullptr) {
        return 0.0f;
    }
    const Vectormath::Aos::Point3& minimum = owningNode->getBoundsMinimum();
    const Vectormath::Aos::Point3& maximum = owningNode->getBoundsMaximum();
    const Vectormath::Aos::Point3 centre((minimum.getX() + maximum.getX()) * 0.5f,
                                         (minimum.getY() + maximum.getY()) * 0.5f,
                                         (minimum.getZ() + maximum.getZ()) * 0.5f);
    return camera.getDepth(owningNode->getGlobalMatrix() * centre);
}

PRenderSortKey PRenderInstance::getSortedSortKey(const PCameraNode& camera) const
{
    return makeSortedSortKey(getSortDepth(camera));
}

PRenderSortKey PRenderInstance::getOpaqueSortKey(const PCameraNode& camera) const
{
    const uint32_t priority = shaderInstance != nullptr ? shaderInstance->getRenderSortPriority() : 0;
    return makeOpaqueSortKey(priority, streamHash, getSortDepth(camera));
}

// XOR makes the result independent of stream order, and unset or unnamed streams add nothing. Bits
// 4 to 15 of the combined value are kept: 0x12345678 yields 0x567. Different stream sets can share
// a hash, so it serves for grouping and not as an identity.
void PRenderInstance::updateStreamHash()
{
    uint32_t hash = 0;
    for (uint32_t i = 0; i < streams.getCount(); ++i) {
        const PRenderStream* stream = getArrayEntry(i);
        if (stream != nullptr && stream->getName() != nullptr) {
            hash ^= hashName(stream->getName());
        }
    }
    streamHash = (hash >> 4) & 0xFFFu;
}

PResult PRenderInstance::setStream(uint32_t i, PRenderStream* stream, PLinkHandler& handler)
{
    PRenderStream** field = streams.get(i);
    if (field == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The hash is recomputed whatever setLink answers, so it follows what the entry holds
    // afterwards.
    PResult result = Ruviv::setLink(handler, this, stream, *field);
    updateStreamHash();
    return result;
}

void PRenderInstance::releaseStreamLinks(uint32_t from)
{
    for (uint32_t i = from; i < streams.getCount(); ++i) {
        (void)releaseLink(this, *streams.get(i));
    }
}

// The flag tells the policy whether old entries survive: from 4 entries, a count of 2 or 4 passes
// true and a count of 6 passes false.
PResult PRenderInstance::setStreamCount(uint32_t n)
{
    // Growing empties every entry: callers set the streams again for the new inputs.
    detail::PLinkArrayPolicy<PRenderStream> policy(this, n <= streams.getCount());
    return streams.setCount(n, policy);
}

bool PRenderInstance::preRender(uint32_t, PCameraNode*)
{
    return true;
}

bool PRenderInstance::queryHook(uintptr_t, uintptr_t, uintptr_t, uintptr_t& value)
{
    value = 0;
    return false;
}

bool PRenderInstance::notifyHook(uintptr_t, uintptr_t, uintptr_t)
{
    return true;
}

bool PRenderInstance::render(PRenderInterface& renderInterface, uintptr_t)
{
    return draw(renderInterface);
}

PResult PRenderInstance::setShaderInstance(PShaderInstance* instance, bool)
{
    if (instance == shaderInstance) {
        return PE_RESULT_NO_ERROR;
    }
    markBindingsDirty(true, false);
    if (instance != nullptr && instance->getShaderGroup() == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // The old group has to be read before setLink, which replaces the shaderInstance that
    // getShaderGroup goes through.
    PShaderGroup* oldGroup = getShaderGroup();
    PResult result = Ruviv::setLink(getDefaultLinkHandler(), this, instance, shaderInstance);
    if (result != PE_RESULT_NO_ERROR || instance == nullptr) {
        return result;
    }
    PShaderGroup* group = instance->getShaderGroup();
    // Two shader instances of one group take the same stream inputs, so a swap between them keeps
    // the linked streams and the layers as they are.
    if (group == oldGroup) {
        return PE_RESULT_NO_ERROR;
    }
    updateLayerMask();
    // When the new group has more inputs than there are entries, this empties the whole array, and
    // the caller has to set every stream again.
    return setStreamCount(group->getStreamInputCount());
}

PResult PRenderInstance::buildStreamMap()
{
    streamMapValid = true;
    return PE_RESULT_NO_ERROR;
}

void PRenderInstance::clearStreamMap()
{
    streamMapValid = false;
}

// Runs once the shader link can be followed, since only then is the number of inputs known. An
// instance without a shader group skips the count check. A failure returns before the layers are
// updated.
PResult PRenderInstance::onCloneComplete()
{
    PShaderGroup* group = getShaderGroup();
    if (group != nullptr && streams.getCount() != group->getStreamInputCount()) {
        printf("PRenderInstance::onCloneComplete : %s has %u streams but its shader group %s has %u inputs\n",
               getName(), streams.getCount(), group->getName() != nullptr ? group->getName() : "",
               group->getStreamInputCount());
        return PE_RESULT_LINK_INVALIDATED;
    }
    PResult result = buildStreamMap();
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    updateLayerMask();
    return PE_RESULT_NO_ERROR;
}

PRenderInterfaceBoundData* PRenderInstance::createRenderInterfaceData(PRenderInterface& renderInterface)
{
    return renderInterface.createRenderInstanceData(this);
}

PRenderInterfaceBoundData* PRenderInstance::updateRenderInterfaceData(PRenderInterface& renderInterface,
                                                                      PRenderInterfaceBoundData* handle,
                                                                      uint32_t dirtyMask)
{
    return renderInterface.updateRenderInstanceData(this, handle, dirtyMask);
}

void PRenderInstance::releaseRenderInterfaceData(PRenderInterface& renderInterface,
                                                 PRenderInterfaceBoundData* handle)
{
    renderInterface.releaseRenderInstanceData(handle);
}

void PRenderInstance::releaseLinks()
{
    PRenderInterfaceBound::releaseLinks();
    (void)releaseLink(this, shaderInstance);
    releaseStreamLinks(0);
}

// The steps depend on their order: the array is sized before loadStreams looks up entries by id,
// and the element sequence of base data, streams, then layers matches what save writes. The shader
// is only requested here, so nothing in this method may rely on its group.
PResult PRenderInstance::load(PParser& parser)
{
    int32_t count = 0;
    const char* shaderText = nullptr;
    if (!parser.getAttributeValue(streamCountId, &count) ||
        !parser.readStringAttribute(shaderId, shaderText)) {
        printf("PRenderInstance::load : %s needs \"streamCount\" and \"shader\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    // The sign is tested before the cast, as -1 would otherwise turn into 4294967295.
    if (count < 0 || static_cast<uint32_t>(count) > kMaxLoadedStreamCount) {
        printf("PRenderInstance::load : %s: a stream count of %d is damaged\n", getName(), count);
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = setStreamCount(static_cast<uint32_t>(count));
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = requestLink(this, shaderText, shaderInstance);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = PRenderInterfaceBound::load(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = loadStreams(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    return PLayerUser::load(parser);
}

PResult PRenderInstance::loadStreams(PParser& parser)
{
    // Ends at the first element that is not a RISTREAM, which is left for the layers to read, or
    // when the parser reports a failure, which the final return passes on. No RISTREAM at all is
    // accepted and leaves every entry unset.
    while (parser.getStatus() == PE_RESULT_NO_ERROR && parser.isCurrentElement(&streamClass)) {
        int32_t index = 0;
        const char* text = nullptr;
        if (!parser.getAttributeValue(streamIndexId, &index) ||
            !parser.readStringAttribute(streamLinkId, text)) {
            printf("PRenderInstance::load : %s: a RISTREAM needs \"id\" and \"stream\"\n", getName());
            return PE_RESULT_CORRUPT_DATA;
        }
        PRenderStream** field = index >= 0 ? streams.get(static_cast<uint32_t>(index)) : nullptr;
        if (field == nullptr) {
            printf("PRenderInstance::load : %s: stream id %d is not below the stream count %u\n", getName(),
                   index, streams.getCount());
            return PE_RESULT_CORRUPT_DATA;
        }
        // A second RISTREAM for the same entry replaces the first request.
        (void)releaseLink(this, *field);
        PResult result = requestLink(this, text, *field);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        result = detail::advance(parser, 2, "PRenderInstance::load", getName());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return parser.getStatus();
}

PResult PRenderInstance::save(PParser& parser)
{
    const auto count = static_cast<int32_t>(streams.getCount());
    PResult result = parser.setAttributeValue(streamCountId, PAttributeType::Integer, &count);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.writeLinkAttribute(shaderId, PAttributeType::Link,
                                           PLinkProxy<PShaderInstance>(&shaderInstance));
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = PRenderInterfaceBound::save(parser);
    }
    for (uint32_t i = 0; i < streams.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        PRenderStream** field = streams.get(i);
        // Skipped entries leave gaps in the ids, while streamCount still covers them. With entries
        // 0 and 2 written out of 3, a load sizes the array to 3 and leaves entry 1 empty.
        if (*field == nullptr || (*field)->isSaveDisabled()) {
            continue;
        }
        const auto index = static_cast<int32_t>(i);
        result = parser.beginElement(&streamClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(streamIndexId, PAttributeType::Integer, &index);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.writeLinkAttribute(streamLinkId, PAttributeType::Link,
                                               PLinkProxy<PRenderStream>(field));
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result == PE_RESULT_NO_ERROR ? PLayerUser::save(parser) : result;
}

// The clone must be a PRenderInstance, as the cast below is unchecked. A shader that the clone
// already has is kept.
PResult PRenderInstance::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PRenderInterfaceBound::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PRenderInstance*>(clone);
    if (copy->shaderInstance == nullptr && shaderInstance != nullptr) {
        result = Ruviv::setLink(handler, copy, shaderInstance, copy->shaderInstance);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // The cast limits the assignment to the PLayerUser part, so the clone's links, owner and list
    // position stay untouched. onCloneComplete later recomputes the effective layers from the
    // clone's own shader group.
    static_cast<PLayerUser&>(*copy) = *this;
    copy->effectiveLayers = effectiveLayers;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
