/*
 * Handles one data source link through load, save and clone by passing the owner's field to the
 * link system, with a diagnostic when the attribute is absent.
 */
#include "animation/detail/PDataSourceLink.h"

#include "animation/PAnimationDataSource.h"
#include "base/PPrint.h"
#include "core/PLinkHandler.h"
#include "core/PLinkRequest.h"
#include "core/PParser.h"

namespace Ruviv::detail {

PResult loadDataSourceLink(PParser& parser, uint32_t attributeId, PObject* owner, PAnimationDataSource*& link,
                           const char* className)
{
    const char* text = nullptr;
    if (!parser.readStringAttribute(attributeId, text)) {
        printf("%s::load : element without \"dataSource\"\n", className);
        return PE_RESULT_CORRUPT_DATA;
    }
    return requestLink(owner, text, link);
}

PResult saveDataSourceLink(PParser& parser, uint32_t attributeId, PAnimationDataSource* const& link)
{
    // The link parameter is a reference, so this is the address of the owner's own field and not
    // of a local copy.
    return parser.writeLinkAttribute(attributeId, PAttributeType::Link, PConstLinkProxy<PAnimationDataSource>(&link));
}

PResult cloneDataSourceLink(PLinkHandler& handler, PObject* clone, PAnimationDataSource* source,
                            PAnimationDataSource*& cloneLink)
{
    // Without a source this succeeds and leaves cloneLink as it was; it is not set to null.
    return source != nullptr ? Ruviv::setLink(handler, clone, source, cloneLink) : PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::detail
