/*
 * Stores an ordered array of render data sources that belong to one object, and loads, saves and
 * clones them with it. The array must be sized through setSegmentCount before setRenderDataSource
 * can fill an entry, and both load and cloneUserData work in that order. Storing a source makes
 * the set its owner, and the destructor deletes what the array still lists. In a file the sources
 * follow the set as nested elements, as many as its count attribute says.
 */
#include "render/PSegmentSet.h"

#include "base/PPrint.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"
#include "render/PRenderDataSource.h"

namespace Ruviv {

namespace {

uint32_t segmentCountAttributeId = 0;

const PAttributeDescriptor kSegmentSetAttributes[] = {
    {"segmentCount", &segmentCountAttributeId, PAttributeType::Integer},
};

} // namespace

// The last argument is the length of kSegmentSetAttributes and has to change with it.
PClassDescriptor PSegmentSet::classDescriptor("SEGMENTSET", &createInstance<PSegmentSet>, &PObject::classDescriptor,
                                              kSegmentSetAttributes, 1);

PSegmentSet::PSegmentSet(PDatabase* database, const char* name) : PObject(database, name) {}

// Each entry is cleared before its source is deleted, so the array never points to a freed object.
// Empty entries need no test, since deleting null does nothing.
PSegmentSet::~PSegmentSet()
{
    for (uint32_t i = 0; i < sources.getCount(); ++i) {
        PRenderDataSource* source = sources.getData()[i];
        sources.getData()[i] = nullptr;
        delete source;
    }
}

// Shrinking from 5 to 3 clears the owner of entries 3 and 4 and then cuts the array. The dropped
// sources are not deleted.
PResult PSegmentSet::setSegmentCount(uint32_t n)
{
    if (n > sources.getCount()) {
        return sources.grow(n);
    }
    // A source the set no longer lists would otherwise stay owned by it and be deleted by no one
    // and saved by no one.
    for (uint32_t i = n; i < sources.getCount(); ++i) {
        if (PRenderDataSource* source = sources.getData()[i]; source != nullptr && source->getOwner() == this) {
            (void)source->setOwner(nullptr);
        }
    }
    sources.shrink(n);
    return PE_RESULT_NO_ERROR;
}

// A source that has an owner is refused, even when that owner is this set, so one source cannot
// fill two entries and be deleted twice. The owner is set before the entry is written; if that
// fails, the entry keeps its old value.
PResult PSegmentSet::setRenderDataSource(uint32_t i, PRenderDataSource* source)
{
    if (i >= sources.getCount()) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    if (source != nullptr) {
        if (source->getOwner() != nullptr) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
        PResult result = source->setOwner(this);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    sources.getData()[i] = source;
    return PE_RESULT_NO_ERROR;
}

PRenderDataSource* PSegmentSet::getRenderDataSource(uint32_t i) const
{
    const PRenderDataSource* const* entry = sources.get(i);
    return entry != nullptr ? const_cast<PRenderDataSource*>(*entry) : nullptr;
}

// The count is read before the base load, after which the loop expects the parser to stand on the
// first source.
PResult PSegmentSet::load(PParser& parser)
{
    int32_t countValue = 0;
    if (!parser.getAttributeValue(segmentCountAttributeId, &countValue)) {
        printf("PSegmentSet::load : a segment set needs \"segmentCount\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    const auto count = static_cast<uint32_t>(countValue);
    PResult result = PObject::load(parser);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // The sources are gathered before the array is sized; until stored they belong to the
    // database, which deletes them when the load fails.
    detail::PGrowingArray<PRenderDataSource*> loaded;
    for (uint32_t i = 0; i < count; ++i) {
        if (parser.getStatus() != PE_RESULT_NO_ERROR) {
            return parser.getStatus();
        }
        // With a count of 3 but only two sources, the pass for i = 2 stops here, unless the parser
        // already reported an error of its own. The check also makes the cast to PRenderDataSource
        // below valid.
        if (!parser.isCurrentElementA(&PRenderDataSource::classDescriptor)) {
            printf("PSegmentSet::load : %s: segment %u of %u is not a render data source\n", getName(), i, count);
            return PE_RESULT_CORRUPT_DATA;
        }
        PObject* object = nullptr;
        result = getDatabase()->loadObject(parser, object);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        // loadObject can succeed without giving an object, and a null must not be gathered as a
        // segment.
        if (object == nullptr) {
            printf("PSegmentSet::load : %s: segment %u could not be made\n", getName(), i);
            return PE_RESULT_CORRUPT_DATA;
        }
        if (!loaded.append(static_cast<PRenderDataSource*>(object))) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // Moves on to the next element, which the following pass then checks.
        result = detail::advance(parser, 1, "PSegmentSet::load", getName());
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // From here each stored source passes to the set. The first failure ends the loop, leaving the
    // remaining sources with the database.
    result = setSegmentCount(count);
    for (uint32_t i = 0; i < count && result == PE_RESULT_NO_ERROR; ++i) {
        result = setRenderDataSource(i, loaded[i]);
    }
    return result;
}

// Writes in the order load reads: the count, the base data, then the sources by index.
PResult PSegmentSet::save(PParser& parser)
{
    const auto countValue = static_cast<int32_t>(sources.getCount());
    PResult result = parser.setAttributeValue(segmentCountAttributeId, PAttributeType::Integer, &countValue);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    for (uint32_t i = 0; i < sources.getCount() && result == PE_RESULT_NO_ERROR; ++i) {
        PRenderDataSource* source = sources.getData()[i];
        // An empty entry fails the save, because load demands as many sources as the count states.
        result = source != nullptr ? source->saveElement(parser) : PE_RESULT_NOT_INITIALIZED;
    }
    return result;
}

PResult PSegmentSet::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PSegmentSet*>(clone);
    if (copy->setSegmentCount(sources.getCount()) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_NO_ERROR;
    }
    // Copies keep their index, so source 2 becomes entry 2 of the clone. A source that cannot be
    // cloned or stored is passed over, and the remaining ones are still copied.
    for (uint32_t i = 0; i < sources.getCount(); ++i) {
        PObject* sourceCopy = nullptr;
        if (sources.getData()[i] != nullptr &&
            handler.cloneObject(sources.getData()[i], copy->getDatabase(), sourceCopy) == PE_RESULT_NO_ERROR) {
            (void)copy->setRenderDataSource(i, static_cast<PRenderDataSource*>(sourceCopy));
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
