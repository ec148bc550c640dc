/*
 * Draws the output of one modifier network many times through instanced draw calls, with the
 * number of copies kept as a saved attribute. setNetwork and setSource turn away anything divided
 * into packets, so draw can cover the whole index or vertex range with one call. load, save and
 * cloneUserData carry the count alongside the base class's own state. render ignores its value
 * argument and goes straight to draw.
 */
#include "animation/PModifierNetworkMultiInstance.h"

#include "animation/PModifierNetwork.h"
#include "base/PPrint.h"
#include "core/PClassDescriptor.h"
#include "core/PParser.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderIndexSource.h"
#include "render/PRenderInterface.h"

namespace Ruviv {

namespace {

constexpr uint32_t kNoPrimitive = 10;

// load and save pass this id to the parser as the key of the attribute. The table below holds its
// address, so a value written through the table reaches both.
uint32_t instanceCountId = 0;

const PAttributeDescriptor kMultiInstanceAttributes[] = {
    {"instanceCount", &instanceCountId, PAttributeType::Integer},
};

} // namespace

PClassDescriptor PModifierNetworkMultiInstance::classDescriptor(
    "MODIFIERNETWORKMULTIINSTANCE", &createInstance<PModifierNetworkMultiInstance>,
    &PModifierNetworkInstance::classDescriptor, kMultiInstanceAttributes, 1);

PModifierNetworkMultiInstance::PModifierNetworkMultiInstance(PDatabase* database, const char* name)
    : PModifierNetworkInstance(database, name)
{
}

PResult PModifierNetworkMultiInstance::setNetwork(PModifierNetwork* newNetwork, bool discardInputs)
{
    // An unprepared network is prepared before its packet modifiers are counted. Both refusals
    // return before the base class is called, so the current network stays linked. Null skips both
    // checks and is passed on.
    if (newNetwork != nullptr && !newNetwork->isPrepared()) {
        const PResult result = newNetwork->prepare();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (newNetwork != nullptr && newNetwork->getPacketModifierCount() != 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return PModifierNetworkInstance::setNetwork(newNetwork, discardInputs);
}

PResult PModifierNetworkMultiInstance::setSource(uint32_t i, PRenderDataSource* source, PLinkHandler& handler)
{
    if (i >= getSourceCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // Null passes this check and goes on to unmapAndLinkSource like a source without packets.
    if (source != nullptr && source->getPacketCount() != 0) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    return unmapAndLinkSource(i, source, handler);
}

bool PModifierNetworkMultiInstance::draw(PRenderInterface& renderInterface)
{
    // Index data gives an indexed instanced draw. An index source that has a primitive but no
    // index data gives an array draw from vertex 0: with 100 vertices and an instanceCount of 3
    // the call receives 0, 100 and 3. Anything else goes to the base class, which is not handed
    // instanceCount.
    const PRenderDataSource* indices = getIndices();
    PRenderIndexSource* indexSource = indices != nullptr ? indices->getIndexSource() : nullptr;
    if (indexSource != nullptr && indexSource->getIndices() != nullptr) {
        return renderInterface.drawIndexSourceInstanced(indexSource, instanceCount);
    }
    if (indexSource != nullptr && indexSource->getPrimitive() != kNoPrimitive) {
        return renderInterface.drawArraysInstanced(indexSource->getPrimitive(), 0, getVertexCount(),
                                                   instanceCount);
    }
    return PModifierNetworkInstance::draw(renderInterface);
}

bool PModifierNetworkMultiInstance::render(PRenderInterface& renderInterface, uintptr_t)
{
    return draw(renderInterface);
}

PResult PModifierNetworkMultiInstance::load(PParser& parser)
{
    int32_t count = 0;
    // The count is read before the base class loads, so a missing attribute stops the load with
    // the base state untouched.
    if (!parser.getAttributeValue(instanceCountId, &count)) {
        printf("PModifierNetworkMultiInstance::load : %s: no \"instanceCount\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    instanceCount = static_cast<uint32_t>(count);
    return PModifierNetworkInstance::load(parser);
}

PResult PModifierNetworkMultiInstance::save(PParser& parser)
{
    // The attribute is a signed integer, so the count is converted here and converted back in
    // load.
    const auto count = static_cast<int32_t>(instanceCount);
    const PResult result = parser.setAttributeValue(instanceCountId, PAttributeType::Integer, &count);
    return result == PE_RESULT_NO_ERROR ? PModifierNetworkInstance::save(parser) : result;
}

PResult PModifierNetworkMultiInstance::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    // The base class copies its part first, and a failure there leaves the clone's count as it
    // was. The cast below relies on the clone being of this same class.
    const PResult result = PModifierNetworkInstance::cloneUserData(clone, handler);
    if (result == PE_RESULT_NO_ERROR) {
        static_cast<PModifierNetworkMultiInstance*>(clone)->instanceCount = instanceCount;
    }
    return result;
}

} // namespace Ruviv
