/*
 * Supplies the steps shared by loaders that read a list of child elements. A loader calls
 * expectChild before it reads a child's attributes and stepPastChild afterwards, as
 * PBlenderWeights::load does.
 */
#include "animation/detail/PAnimationLoad.h"

#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PClassDescriptor.h"
#include "core/PParser.h"

#include <algorithm>
#include <cstring>

namespace Ruviv::detail {

namespace {

constexpr uint32_t kFirstLoadCount = 16;

} // namespace

char* copyText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(PMemory::allocate(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

PResult expectChild(PParser& parser, const PClassDescriptor* child, const char* className, const char* owner)
{
    // An earlier parser failure is returned first, so it is not reported as a wrong element.
    if (parser.getStatus() != PE_RESULT_NO_ERROR) {
        return parser.getStatus();
    }
    if (!parser.isCurrentElement(child)) {
        printf("%s::load : %s: expected %s\n", className, owner, child->getElementName());
        return PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

PResult stepPastChild(PParser& parser)
{
    if (parser.nextElement(true) && parser.nextElement(true)) {
        return PE_RESULT_NO_ERROR;
    }
    return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
}

uint32_t grownLoadCount(uint32_t index, uint32_t declared)
{
    // Testing before doubling prevents wraparound. With 1000 declared, index 0 gives 16, 16 gives
    // 32, and 512 gives 1000 instead of 1024. For an index below declared, the result is larger
    // than the index.
    const uint32_t doubled = index > UINT32_MAX / 2 ? UINT32_MAX : index * 2;
    return std::min(declared, std::max(kFirstLoadCount, doubled));
}

} // namespace Ruviv::detail
