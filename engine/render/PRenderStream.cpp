/*
 * Ties one numbered stream definition inside a data block to an object that render code can ask
 * for its type, data address and element count. The block is a link managed by the link resolver,
 * and the sub-stream number is looked up in getDefinition at each question, so the answers follow
 * whatever block is linked at that moment. Loading requests the link by name, saving writes it
 * back, and cloning sets it on the copy through the given handler.
 */
#include "render/PRenderStream.h"

#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PLinkHandler.h"
#include "core/PLinkResolver.h"
#include "core/PParser.h"
#include "render/PDataBlock.h"
#include "render/PRenderDataSource.h"
#include "render/PRenderType.h"

namespace Ruviv {

namespace {

uint32_t dataBlockAttributeId = 0;
uint32_t subStreamAttributeId = 0;

const PAttributeDescriptor kStreamAttributes[] = {
    {"dataBlock", &dataBlockAttributeId, PAttributeType::String},
    {"subStream", &subStreamAttributeId, PAttributeType::Integer},
};

} // namespace

PClassDescriptor PRenderStream::classDescriptor("RENDERSTREAM", &createInstance<PRenderStream>,
                                                &PObject::classDescriptor, kStreamAttributes,
                                                sizeof(kStreamAttributes) / sizeof(kStreamAttributes[0]));

PRenderStream::PRenderStream(PDatabase* database, const char* name) : PObject(database, name) {}

PRenderStream::~PRenderStream()
{
    // The loop runs on after a match, so a stream entered at several indices is cleared from each
    // of them. Without this step the source would keep pointers to a destroyed stream.
    if (PObject* owner = getOwner(); owner != nullptr && owner->isA(&PRenderDataSource::classDescriptor)) {
        auto* source = static_cast<PRenderDataSource*>(owner);
        for (uint32_t i = 0; i < source->getStreamCount(); ++i) {
            if (source->getStream(i) == this) {
                (void)source->setStream(i, nullptr);
            }
        }
    }
    PRenderStream::releaseLinks();
}

PResult PRenderStream::setDataBlock(PDataBlock* block, int32_t newSubStream, PLinkHandler& handler)
{
    // The number is stored unchecked and before the link is tried, so it stays changed even when
    // setLink fails.
    subStream = newSubStream;
    return setLink(handler, this, block, dataBlock);
}

const PDataBlockStream* PRenderStream::getDefinition() const
{
    // The sign test has to come before the cast: the initial -1 would otherwise be asked for as
    // stream 4294967295.
    if (dataBlock == nullptr || subStream < 0) {
        return nullptr;
    }
    return dataBlock->getStream(static_cast<uint32_t>(subStream));
}

const PRenderType* PRenderStream::getRenderType() const
{
    const PDataBlockStream* definition = getDefinition();
    return definition != nullptr ? definition->renderType : &PRenderType::null;
}

const PDataType* PRenderStream::getDataType() const
{
    const PDataBlockStream* definition = getDefinition();
    return definition != nullptr ? definition->dataType : getRenderDataType(kDataTypeNull);
}

uint8_t* PRenderStream::getData() const
{
    const PDataBlockStream* definition = getDefinition();
    if (definition == nullptr) {
        return nullptr;
    }
    // A definition can exist while its block has no data; the test below keeps the offset from
    // being added to a null pointer. The offset counts bytes: 12 gives the address 12 bytes into
    // the block.
    uint8_t* data = dataBlock->getData();
    return data != nullptr ? data + definition->offset : nullptr;
}

uint32_t PRenderStream::getElementCount() const
{
    return dataBlock != nullptr ? dataBlock->getElementCount() : 0;
}

void PRenderStream::markDataDirty(bool dataChanged)
{
    if (dataBlock != nullptr) {
        dataBlock->markBindingsDirty(dataChanged, false);
    }
}

void PRenderStream::bind(PRenderInterface& renderInterface)
{
    if (dataBlock != nullptr) {
        (void)dataBlock->bind(renderInterface);
    }
}

void PRenderStream::unbind(PRenderInterface& renderInterface)
{
    if (dataBlock != nullptr) {
        dataBlock->unbind(renderInterface);
    }
}

PResult PRenderStream::load(PParser& parser)
{
    const char* text = nullptr;
    int32_t value = 0;
    // An empty block name counts as missing, and text is looked at after the read has succeeded.
    // For the number only its presence is tested, so a sub-stream of 0 is accepted.
    if (!parser.readStringAttribute(dataBlockAttributeId, text) || text[0] == '\0' ||
        !parser.getAttributeValue(subStreamAttributeId, &value)) {
        printf("PRenderStream::load : a render stream needs a \"dataBlock\" and a \"subStream\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    // The request gets the address of dataBlock, the member the link belongs to. The sub-stream is
    // taken over after the request succeeds, so a refused request leaves the old number.
    PResult result = PLinkResolver::requestLink(this, text, PLinkProxy<PDataBlock>(&dataBlock));
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    subStream = value;
    return PObject::load(parser);
}

PResult PRenderStream::save(PParser& parser)
{
    PResult result = parser.writeLinkAttribute(dataBlockAttributeId, PAttributeType::Link,
                                               PLinkProxy<PDataBlock>(&dataBlock));
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(subStreamAttributeId, PAttributeType::Integer, &subStream);
    }
    return result == PE_RESULT_NO_ERROR ? PObject::save(parser) : result;
}

PResult PRenderStream::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The cast relies on the clone having been created from this same class.
    return static_cast<PRenderStream*>(clone)->setDataBlock(dataBlock, subStream, handler);
}

void PRenderStream::releaseLinks()
{
    PObject::releaseLinks();
    (void)PLinkResolver::releaseLink(this, PLinkProxy<PDataBlock>(&dataBlock));
}

} // namespace Ruviv
