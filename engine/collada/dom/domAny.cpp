/*
 * Keeps all attributes of a start tag in one allocated block, with a map of pointers into it, so
 * names and values stay valid until the next read or the element's end.
 */
#include "collada/dom/domAny.h"

#include "base/PMemory.h"

namespace Ruviv {

domAny::~domAny()
{
    PMemory::freeAligned(attributeBlock);
}

void domAny::readAttributes(const char** attributes)
{
    size_t size = 0;
    for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
        // The 2 covers both terminators: sid="a1" needs 3 + 2 + 2 = 7 bytes.
        size += std::strlen(pair[0]) + std::strlen(pair[1]) + 2;
    }
    // The map points into this block, so the two are dropped together before anything new is
    // stored.
    PMemory::freeAligned(attributeBlock);
    attributeBlock = nullptr;
    attributeMap.clear();
    if (size > 0) {
        attributeBlock = static_cast<char*>(PMemory::allocate(size));
    }
    if (attributeBlock != nullptr) {
        char* write = attributeBlock;
        for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
            const char* name = write;
            const size_t nameSize = std::strlen(pair[0]) + 1;
            std::memcpy(write, pair[0], nameSize);
            write += nameSize;
            const char* value = write;
            const size_t valueSize = std::strlen(pair[1]) + 1;
            std::memcpy(write, pair[1], valueSize);
            write += valueSize;
            attributeMap.emplace(name, value);
        }
    }
    readStringAttribute(attributes, "type", "", type);
    daeElementWithStringContent::readAttributes(attributes);
}

const char* domAny::getAttribute(const char* name) const
{
    // The map orders by strcmp, so any pointer to equal text finds the entry.
    const auto found = attributeMap.find(name);
    return found != attributeMap.end() ? found->second : nullptr;
}

} // namespace Ruviv
