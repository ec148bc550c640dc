/*
 * Passes animation slots from one data source through unchanged and, beside them, builds a packet
 * that lists the local matrices of the bound scene nodes. The list is made on the main thread from
 * the animation set's target table and the network instance's bindings, one address per table
 * entry in table order. The evaluation function never looks at that list; a reader gets it from
 * the packet with getMatrices. The single input is a link that loading, saving, cloning and
 * releasing each handle together with the base class's own part.
 */
#include "animation/PAnimationPackedTargetBlenderController.h"

#include "animation/PAnimationNetworkInstance.h"
#include "animation/PAnimationPacket.h"
#include "animation/detail/PDataSourceLink.h"
#include "core/PLinkHandler.h"
#include "core/PLinkRequest.h"
#include "core/PParser.h"
#include "scene/PNode.h"

#include <cstring>

namespace Ruviv {

namespace {

uint32_t dataSourceAttributeId = 0;
const PAttributeDescriptor kPackedAttributes[] = {
    {"dataSource", &dataSourceAttributeId, PAttributeType::String},
};

// Entries whose target flags hold rotation, scale or translation.
constexpr uint32_t kTransformFlags = 1 | 2 | 4;

// Shared by getPacketSize and buildPacket so that both arrive at the same size. With 8-byte
// pointers, 5 entries take 48 bytes; without a set only the terminating null remains, 8 bytes.
uint32_t matrixListBytes(const PAnimationSet* set)
{
    const uint32_t entries = set != nullptr ? set->getTargetTableCount() : 0;
    return static_cast<uint32_t>(sizeof(const Vectormath::Aos::Matrix4*)) * (entries + 1);
}

// Without an input the output is left as it was, which is all zeros when the network instance
// calls it, since that clears each output buffer first. Input and output must not overlap, because
// memcpy does the copy.
PResult passThrough(PAnimationSlot* output, const PAnimationSlot* const* inputs, uint32_t inputCount,
                    const void*, void*, const PAnimationEvaluationContext& context)
{
    if (inputCount != 0 && inputs[0] != nullptr) {
        std::memcpy(static_cast<void*>(output), inputs[0],
                    size_t(context.entryCount) * sizeof(PAnimationSlot));
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace

PClassDescriptor PAnimationPackedTargetBlenderController::classDescriptor(
    "ANIMATIONPACKEDTARGETBLENDERCONTROLLER", &createInstance<PAnimationPackedTargetBlenderController>,
    &PAnimationDataSource::classDescriptor, kPackedAttributes,
    sizeof(kPackedAttributes) / sizeof(kPackedAttributes[0]));

PAnimationPackedTargetBlenderController::PAnimationPackedTargetBlenderController(PDatabase* database,
                                                                                 const char* name)
    : PAnimationDataSource(database, name)
{
}

PAnimationPackedTargetBlenderController::~PAnimationPackedTargetBlenderController()
{
    (void)releaseLink(this, dataSource);
}

PResult PAnimationPackedTargetBlenderController::setDataSource(PAnimationDataSource* source,
                                                               PLinkHandler& handler)
{
    return linkSource(source, handler, dataSource);
}

PObject* PAnimationPackedTargetBlenderController::getInput(uint32_t index) const
{
    return index == 0 ? dataSource : nullptr;
}

PResult PAnimationPackedTargetBlenderController::setInput(uint32_t index, PObject* object)
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // The type is checked before the static_cast below; null skips the check and goes on to clear
    // the link.
    if (object != nullptr && !object->isA(&PAnimationDataSource::classDescriptor)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return setDataSource(static_cast<PAnimationDataSource*>(object), getDefaultLinkHandler());
}

uint32_t PAnimationPackedTargetBlenderController::getInputType(uint32_t index) const
{
    return index == 0 ? kAnimationConnectionSlotArray : kAnimationConnectionNone;
}

PResult PAnimationPackedTargetBlenderController::getInputName(uint32_t index, char* buffer,
                                                              uint32_t size) const
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // sizeof counts the terminator: the name has 16 characters, so a buffer of 16 is refused and
    // 17 is the smallest that fits.
    if (size < sizeof("Anim Data Source")) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return copyConnectionName("Anim Data Source", buffer, size);
}

// False from enter or from the input's own visit ends the walk here, and leave is then not called
// for this node.
bool PAnimationPackedTargetBlenderController::visit(PAnimationHierarchyVisitContext& context,
                                                    PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    if (dataSource != nullptr && !dataSource->visit(context, this)) {
        return false;
    }
    context.leave(this, parent);
    return true;
}

uint32_t PAnimationPackedTargetBlenderController::getPacketSize() const
{
    return PAnimationPacket::getSize(0, matrixListBytes(getAnimationSet()));
}

// PAnimationPacket::allocate zeroes the parameters, so skipped entries and the terminator are null
// without being written. When it has no memory, null is returned with size 0.
void* PAnimationPackedTargetBlenderController::buildPacket(PAnimationEventHook* hook, uint32_t& size, void*)
{
    const PAnimationSet* set = getAnimationSet();
    void* packet = PAnimationPacket::allocate(0, matrixListBytes(set), size);
    if (packet == nullptr || set == nullptr) {
        return packet;
    }
    const auto* instance = dynamic_cast<const PAnimationNetworkInstance*>(hook);
    auto* matrices = static_cast<const Vectormath::Aos::Matrix4**>(PAnimationPacket::getParameters(packet));
    const PAnimationTargetEntry* table = set->getTargetTable();
    // A hook that is not a network instance fails the loop condition at once, which leaves the
    // whole list null.
    for (uint32_t i = 0; instance != nullptr && i < set->getTargetTableCount(); ++i) {
        const PObject* object = instance->getTargetObject(table[i].targetNameIndex);
        // The entry must hold a transform, be bound, and be bound to a scene node; the isA test is
        // what makes the cast below valid.
        if ((table[i].targetFlags & kTransformFlags) != 0 && object != nullptr &&
            object->isA(&PNode::classDescriptor)) {
            // Stores the address of the node's own matrix, so a reader sees its value at the time
            // of reading, and the node must outlive the use of the packet.
            matrices[i] = &static_cast<const PNode*>(object)->getLocalMatrix();
        }
    }
    return packet;
}

PAnimationEvaluateFunction PAnimationPackedTargetBlenderController::getEvaluateFunction() const
{
    return &passThrough;
}

const Vectormath::Aos::Matrix4* const*
PAnimationPackedTargetBlenderController::getMatrices(const void* packet)
{
    return static_cast<const Vectormath::Aos::Matrix4* const*>(PAnimationPacket::getParameters(packet));
}

PResult PAnimationPackedTargetBlenderController::load(PParser& parser)
{
    const PResult result = detail::loadDataSourceLink(parser, dataSourceAttributeId, this, dataSource, "PAnimationPackedTargetBlenderController");
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::load(parser);
}

PResult PAnimationPackedTargetBlenderController::save(PParser& parser)
{
    const PResult result = detail::saveDataSourceLink(parser, dataSourceAttributeId, dataSource);
    return result != PE_RESULT_NO_ERROR ? result : PAnimationDataSource::save(parser);
}

// The base part is cloned first; its error leaves the clone's dataSource untouched. The clone must
// be of this class, as the cast is unchecked.
PResult PAnimationPackedTargetBlenderController::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    const PResult result = PAnimationDataSource::cloneUserData(clone, handler);
    return result != PE_RESULT_NO_ERROR
               ? result
               : detail::cloneDataSourceLink(handler, clone, dataSource, static_cast<PAnimationPackedTargetBlenderController*>(clone)->dataSource);
}

void PAnimationPackedTargetBlenderController::releaseLinks()
{
    (void)releaseLink(this, dataSource);
    PAnimationDataSource::releaseLinks();
}

} // namespace Ruviv
