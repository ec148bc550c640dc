#include "collada/import14/PPolygonVisitors.h"

#include "base/PMemory.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/loader/PVertexAttributeTable.h"

#include <algorithm>

namespace Ruviv {

PResult checkPolylistCorners(const domPolylist* element, uint64_t corners)
{
    uint64_t claimed = 0;
    if (element != nullptr && element->vcount != nullptr) {
        for (const uint32_t v : element->vcount->getValues()) {
            claimed += v;
        }
    }
    if (claimed > corners) {
        colladaPrintf("PCollada Import: a polylist's vcount claims %llu corners, its p holds %llu\n",
                      static_cast<unsigned long long>(claimed), static_cast<unsigned long long>(corners));
        return PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

uint64_t polylistTriangleCount(const domPolylist* element)
{
    uint64_t triangles = 0;
    if (element != nullptr && element->vcount != nullptr) {
        for (const uint32_t v : element->vcount->getValues()) {
            triangles += v >= 3 ? v - 2 : 0;
        }
    }
    return triangles;
}

PResult PPolygonIndexCounterBase::visitList(const domP& list)
{
    const uint64_t corners = list.getValues().size() / stride;
    largestCornerCount = std::max(largestCornerCount, static_cast<uint32_t>(corners));
    total += countList(corners);
    ++listsVisited;
    return PE_RESULT_NO_ERROR;
}

bool PPolygonOutput::put(const uint32_t* corner, uint32_t width)
{
    if (static_cast<size_t>(end - cursor) < width) {
        return false;
    }
    cursor = std::copy(corner, corner + width, cursor);
    return true;
}

PResult PPolygonEmitter::emit(const uint32_t* corners, uint32_t width, uint32_t cornerCount)
{
    bool fits = true;
    switch (pattern) {
    case PPolygonPattern::plain:
        for (uint32_t i = 0; i < cornerCount && fits; ++i) {
            fits = put(corners, width, i);
        }
        break;
    case PPolygonPattern::lineStrip:
        for (uint32_t i = 0; i + 1 < cornerCount && fits; ++i) {
            fits = put(corners, width, i) && put(corners, width, i + 1);
        }
        break;
    case PPolygonPattern::fan:
        for (uint32_t i = 0; i + 2 < cornerCount && fits; ++i) {
            fits = put(corners, width, 0) && put(corners, width, i + 1) && put(corners, width, i + 2);
        }
        break;
    case PPolygonPattern::polylist: {
        if (const PResult result = checkPolylistCorners(polylist, cornerCount); result != PE_RESULT_NO_ERROR) {
            return result;
        }
        if (polylist == nullptr || polylist->vcount == nullptr) {
            break;
        }
        uint64_t first = 0;
        for (const uint32_t v : polylist->vcount->getValues()) {
            for (uint64_t j = 1; j + 1 < v && fits; ++j) {
                fits = put(corners, width, first) && put(corners, width, first + j) &&
                       put(corners, width, first + j + 1);
            }
            first += v;
        }
        break;
    }
    case PPolygonPattern::strip:
        if (cornerCount == 0) {
            break;
        }
        if (joined) {
            fits = output.put(seamCorner.data(), width) && put(corners, width, 0);
        }
        for (uint32_t i = 0; i < cornerCount && fits; ++i) {
            fits = put(corners, width, i);
        }
        seamCorner.assign(corners + size_t{cornerCount - 1} * width, corners + size_t{cornerCount} * width);
        joined = true;
        break;
    }
    return fits ? PE_RESULT_NO_ERROR : PE_RESULT_CORRUPT_DATA;
}

PResult PPolygonIndexGetterBase::visitList(const domP& list)
{
    const std::vector<uint32_t>& values = list.getValues();
    const size_t corners = values.size() / stride;
    auto* numbers = static_cast<uint32_t*>(PMemory::allocate((corners != 0 ? corners : 1) * sizeof(uint32_t)));
    if (numbers == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    for (size_t i = 0; i < corners; ++i) {
        numbers[i] = table->addVertex(values.data() + i * stride);
    }
    PResult result = PE_RESULT_OUT_OF_MEMORY;
    if (!table->hasFailed()) {
        result = emitList(listsVisited++, static_cast<uint32_t>(corners), numbers);
    }
    PMemory::freeAligned(numbers);
    return result;
}

PResult PPolygonIndexGetterBase::emitList(uint32_t, uint32_t corners, const uint32_t* numbers)
{
    return emitter.emit(numbers, 1, corners);
}

PResult PPolygonVertexGetterBase::visitList(const domP& list)
{
    const std::vector<uint32_t>& values = list.getValues();
    return emitList(listsVisited++, static_cast<uint32_t>(values.size() / stride), values.data());
}

PResult PPolygonVertexGetterBase::emitList(uint32_t, uint32_t corners, const uint32_t* values)
{
    return emitter.emit(values, stride, corners);
}

} // namespace Ruviv
