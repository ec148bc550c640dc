/*
 * Turns "input" elements into a flat list of entries, each tied to a column of the index tuples,
 * and reads the two elements built around such a list. readInputs does the work for all of them:
 * it resolves each reference through the loader, unfolds a "vertices" into its own entries, and
 * otherwise decides between an earlier column and a new one. Because entries of a "vertices" are
 * copied out when it is named, that object must have been read before the element that refers to
 * it. The combiner then uses the finished column count to check its index lists, so its inputs are
 * read first.
 */
#include "collada/older/DAEInputGroup.h"

#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAESource.h"
#include "collada/older/DAETextParsers.h"
#include "render/PUtilitySemantic.h"

#include <cstring>
#include <tinyxml.h>

namespace Ruviv::PCollada {

// All three descend directly from DAEBase: a "vertices" or a combiner holds an input group but is
// not one, so isA with the group's descriptor does not match them.
PClassDescriptor DAEInputGroup::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEVertices::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAECombiner::classDescriptor(&DAEBase::classDescriptor);

// "#positions" is looked up as "positions". The test for an empty text keeps reference + 1 from
// pointing past the terminator.
DAEBase* resolveReference(const PColladaLoader* loader, const char* reference)
{
    return reference != nullptr && reference[0] != '\0' ? loader->findDAEObject(reference + 1) : nullptr;
}

PResult DAEInputGroup::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    return result != PE_RESULT_NO_ERROR ? result : readInputs(element, database, loader);
}

// Starts from an empty group each time. A failure returns at once and leaves the entries gathered
// so far, so the group is complete only on success.
PResult DAEInputGroup::readInputs(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    entries.clear();
    verticesEntry = -1;
    columnCount = 0;
    for (const TiXmlElement* child = element->FirstChildElement("input"); child != nullptr;
         child = child->NextSiblingElement("input")) {
        DAEInput input;
        PResult result = input.read(child, database, loader);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        DAEBase* source = resolveReference(loader, input.source);
        if (source == nullptr || input.semantic == nullptr) {
            return PE_RESULT_CORRUPT_DATA;
        }
        if (source->isA(&DAEVertices::classDescriptor)) {
            const auto* vertices = static_cast<const DAEVertices*>(source);
            // Taken before the loop adds anything, this is the index the first unfolded entry will
            // get; a second "vertices" does not change it.
            verticesEntry = verticesEntry < 0 ? static_cast<int32_t>(entries.size()) : verticesEntry;
            for (const Entry& inner : vertices->inputs.entries) {
                if (inner.source == nullptr) {
                    return PE_RESULT_CORRUPT_DATA;
                }
                // The source and render type come from the inner input, but idx and semantic from
                // the outer one. So findEntry can tell the unfolded entries apart, while
                // findSemantic matches them by the semantic of the input that named the
                // "vertices".
                entries.push_back(Entry{columnCount, true, inner.source, nullptr, inner.renderType, input.idx,
                                        input.semantic});
            }
            // Counted once after the loop: a "vertices" with three inputs adds three entries but
            // takes one index per corner.
            ++columnCount;
            continue;
        }
        DAEAccessor* accessor = acceptsAccessors && source->isA(&DAEAccessor::classDescriptor)
                                    ? static_cast<DAEAccessor*>(source)
                                    : nullptr;
        if (accessor == nullptr && !source->isA(&DAESource::classDescriptor)) {
            return PE_RESULT_CORRUPT_DATA;
        }
        // From here exactly one of dataSource and accessor is set, so comparing both pointers
        // below compares what the input reads.
        auto* dataSource = accessor == nullptr ? static_cast<DAESource*>(source) : nullptr;
        // An input shares the column of an earlier one of the same source unless both name
        // different idx.
        uint32_t column = columnCount;
        // Only the first entry of each column is compared, and the lowest matching column wins.
        // With A (idx "0") in column 0 and B (idx "1") in column 1, another A without idx joins
        // column 0, while an A with idx "2" opens column 2. The idx is compared as text and is not
        // itself the column number.
        for (uint32_t c = 0; c < columnCount && column == columnCount; ++c) {
            for (const Entry& opening : entries) {
                if (opening.column != c) {
                    continue;
                }
                if (opening.source == dataSource && opening.accessor == accessor &&
                    (input.idx == nullptr || opening.idx == nullptr ||
                     std::strcmp(input.idx, opening.idx) == 0)) {
                    column = c;
                }
                break;
            }
        }
        const Entry entry{
            column,    false,         dataSource, accessor, findRenderTypeBySemantic(input.semantic),
            input.idx, input.semantic};
        if (column == columnCount) {
            addColumn(entry);
        } else {
            entries.push_back(entry);
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Whatever column the caller put in the entry is replaced by the next free one.
void DAEInputGroup::addColumn(const Entry& entry)
{
    entries.push_back(entry);
    entries.back().column = columnCount++;
}

// Asked for null, this finds the first entry whose semantic has no render type.
int32_t DAEInputGroup::findEntry(const PRenderType* renderType) const
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].renderType == renderType) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// The result points into entries, so it holds only until the list is next changed.
const DAEInputGroup::Entry* DAEInputGroup::findSemantic(const char* entrySemantic) const
{
    for (const Entry& entry : entries) {
        if (entrySemantic != nullptr && entry.semantic != nullptr &&
            std::strcmp(entry.semantic, entrySemantic) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

const DAEAccessor* DAEInputGroup::accessorOf(const Entry& entry)
{
    if (entry.accessor != nullptr) {
        return entry.accessor;
    }
    return entry.source != nullptr ? entry.source->getAccessor(0) : nullptr;
}

PResult DAEVertices::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // readInputs accepts an element without inputs, so the demand for at least one is made here.
    if (element->FirstChildElement("input") == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    return inputs.readInputs(element, database, loader);
}

PResult DAECombiner::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const char* countText = element->Attribute("count");
    if (countText == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    // A text that is no number gives 0, which makes the first "v" list fail the check below. Fewer
    // lists than count are accepted.
    const auto count = static_cast<uint32_t>(std::strtoul(countText, nullptr, 10));
    PResult result = inputs.readInputs(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    for (const TiXmlElement* child = element->FirstChildElement("v"); child != nullptr;
         child = child->NextSiblingElement("v")) {
        const char* text = getElementText(child);
        // The test for no columns also guards the remainder taken below against a division by
        // zero.
        if (lists.size() >= count || text == nullptr || inputs.columnCount == 0) {
            return PE_RESULT_CORRUPT_DATA;
        }
        // With 2 columns, 6 numbers are three tuples and pass; 5 would leave half a tuple and are
        // refused.
        const uint32_t tokens = countTokens(text);
        if (tokens % inputs.columnCount != 0) {
            return PE_RESULT_CORRUPT_DATA;
        }
        std::vector<int32_t>& list = lists.emplace_back(tokens);
        parseInts(list.data(), text, tokens);
        // Measured in numbers, not tuples: 6 numbers in 2 columns count as 6.
        longestList = tokens > longestList ? tokens : longestList;
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::PCollada
