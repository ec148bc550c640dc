/*
 * Supplies what slot-array nodes share: the link to their animation set, the check that connected
 * sources use the same set, and defaults for a node without packet or per-instance data. Derived
 * nodes connect sources through linkSource, which runs checkSameSet first, so the set must be
 * linked before any source. Derived load, save and cloneUserData call the versions here to handle
 * the set.
 */
#include "animation/PAnimationDataSource.h"

#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"

namespace Ruviv {

namespace {

uint32_t animationSetAttributeId = 0;
const PAttributeDescriptor kDataSourceAttributes[] = {
    {"animationSet", &animationSetAttributeId, PAttributeType::String},
};

} // namespace

// The null factory matches the class being abstract: getEvaluateFunction has no body here, so only
// derived classes can be created.
PClassDescriptor
    PAnimationDataSource::classDescriptor("ANIMATIONDATASOURCE", nullptr,
                                          &PAnimationHierarchyNode::classDescriptor, kDataSourceAttributes,
                                          sizeof(kDataSourceAttributes) / sizeof(kDataSourceAttributes[0]));

PAnimationDataSource::PAnimationDataSource(PDatabase* database, const char* name)
    : PAnimationHierarchyNode(database, name)
{
}

PAnimationDataSource::~PAnimationDataSource()
{
    (void)releaseLink(this, animationSet);
}

// Sources that are already linked are not compared with the new set; linkSource compares only at
// the moment of connection.
PResult PAnimationDataSource::setAnimationSet(PAnimationSet* set, PLinkHandler& handler)
{
    if (set == nullptr) {
        (void)releaseLink(this, animationSet);
        return PE_RESULT_NO_ERROR;
    }
    return setLink(handler, this, set, animationSet);
}

uint32_t PAnimationDataSource::getOutputType(uint32_t) const
{
    return kAnimationConnectionSlotArray;
}

PResult PAnimationDataSource::getOutputName(uint32_t index, char* buffer, uint32_t size) const
{
    if (index != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // sizeof counts the terminator, so at least 11 bytes are needed; the size is tested before the
    // buffer pointer is used.
    if (size < sizeof("Slot Array")) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    return copyConnectionName("Slot Array", buffer, size);
}

uint32_t PAnimationDataSource::getInstanceDataSize() const
{
    return 0;
}

uint32_t PAnimationDataSource::getPacketSize() const
{
    return 0;
}

uint32_t PAnimationDataSource::getWorkingSize() const
{
    return 0;
}

void* PAnimationDataSource::buildPacket(PAnimationEventHook*, uint32_t& size, void*)
{
    size = 0;
    return nullptr;
}

PResult PAnimationDataSource::checkSameSet(const PAnimationDataSource* source) const
{
    if (animationSet == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    // Sets are compared by identity. A source without a set also differs, since this node's set is
    // known to be non-null here.
    return source->getAnimationSet() != animationSet ? PE_RESULT_NOT_FOUND : PE_RESULT_NO_ERROR;
}

PResult PAnimationDataSource::linkSource(PAnimationDataSource* source, PLinkHandler& handler,
                                         PAnimationDataSource*& field)
{
    // Disconnecting comes before the set check, so it succeeds even on a node that has no
    // animation set.
    if (source == nullptr) {
        (void)releaseLink(this, field);
        return PE_RESULT_NO_ERROR;
    }
    const PResult result = checkSameSet(source);
    return result != PE_RESULT_NO_ERROR ? result : setLink(handler, this, source, field);
}

PResult PAnimationDataSource::load(PParser& parser)
{
    const char* text = nullptr;
    if (!parser.readStringAttribute(animationSetAttributeId, text)) {
        printf("PAnimationDataSource::load : %s: element without \"animationSet\"\n", getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    const PResult result = requestLink(this, text, animationSet);
    return result != PE_RESULT_NO_ERROR ? result : PAnimationHierarchyNode::load(parser);
}

PResult PAnimationDataSource::save(PParser& parser)
{
    const PResult result = parser.writeLinkAttribute(animationSetAttributeId, PAttributeType::Link,
                                                     PConstLinkProxy<PAnimationSet>(&animationSet));
    return result != PE_RESULT_NO_ERROR ? result : PAnimationHierarchyNode::save(parser);
}

PResult PAnimationDataSource::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    // The base part is cloned first, and a failure there leaves the clone without a set link from
    // here.
    PResult result = PAnimationHierarchyNode::cloneUserData(clone, handler);
    if (result == PE_RESULT_NO_ERROR && animationSet != nullptr) {
        result = static_cast<PAnimationDataSource*>(clone)->setAnimationSet(animationSet, handler);
    }
    return result;
}

void PAnimationDataSource::releaseLinks()
{
    PAnimationHierarchyNode::releaseLinks();
    (void)releaseLink(this, animationSet);
}

} // namespace Ruviv
