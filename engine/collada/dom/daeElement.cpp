/*
 * Gives the elements of a COLLADA tree their storage, their links to one another and their
 * attribute readers. Each block starts with a header word that tells a parse's store from the
 * heap, and delete relies on it. Children are held twice: the sibling chain owns them and drives
 * destruction, while the child array only gives access by index. The number carry is shared by the
 * whole parse and reached through the element's context.
 */
#include "collada/dom/daeElement.h"

#include "collada/dom/daeContent.h"

#include "collada/dom/daeElementLink.h"
#include "collada/import14/PColladaLoaderExpat.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/import14/daeStringPool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Ruviv {

namespace {

// The header word of an element in a parse's store: the address of this object, which no heap
// object's freelist has. The rest of the header's 16 bytes is unused, as in the heap's.
const char gStoredElement = 0;

struct ElementHeader
{
    const void* owner;
};

static_assert(sizeof(ElementHeader) <= PMemoryBase::kHeaderSize);

} // namespace

void* daeElement::operator new(size_t size) noexcept
{
    return PMemoryBase::operator new(size);
}

void* daeElement::operator new(size_t size, PColladaLoaderExpat* context) noexcept
{
    if (context == nullptr) {
        return PMemoryBase::operator new(size);
    }
    // Keeps the sum below from wrapping round to a tiny block. As the operator is noexcept, a null
    // result makes the new expression skip the constructor and yield null.
    if (size > SIZE_MAX - kHeaderSize) {
        return nullptr;
    }
    void* block = context->allocateElement(size + kHeaderSize);
    if (block == nullptr) {
        return nullptr;
    }
    static_cast<ElementHeader*>(block)->owner = &gStoredElement;
    return static_cast<char*>(block) + kHeaderSize;
}

void daeElement::operator delete(void* object) noexcept
{
    if (object == nullptr) {
        return;
    }
    const void* block = static_cast<const char*>(object) - kHeaderSize;
    if (static_cast<const ElementHeader*>(block)->owner != &gStoredElement) {
        PMemoryBase::operator delete(object);
    }
}

void daeElement::operator delete(void* object, PColladaLoaderExpat*) noexcept
{
    operator delete(object);
}

daeElement::daeElement(PColladaLoaderExpat* context) : context(context), lastNext(&firstChild) {}

// Runs for store elements too, since members such as the child array hold memory of their own. The
// sibling pointer is read before the delete that ends its owner.
daeElement::~daeElement()
{
    daeElement* child = firstChild;
    while (child != nullptr) {
        daeElement* next = child->nextSibling;
        delete child;
        child = next;
    }
}

void daeElement::appendContent(const char*, size_t) {}

void daeElement::readAttributes(const char** attributes)
{
    readStringAttribute(attributes, "id", "", id);
    readStringAttribute(attributes, "sid", "", sid);
    readStringAttribute(attributes, "name", "", name);
}

void daeElement::attachChild(daeElement* child)
{
    child->parent = this;
    *lastNext = child;
    // lastNext is the address of the pointer the next child goes into, at first firstChild itself,
    // so an empty chain needs no special case.
    lastNext = &child->nextSibling;
    // The parent's add-child operation runs here with the child already in the chain but not yet
    // in the child array.
    child->attachToParent(this);
    if (childCount == childArray.getCount() &&
        childArray.setCount(childArray.getCount() * 2 + 1) != PE_RESULT_NO_ERROR) {
        return;
    }
    childArray.getData()[childCount++] = child;
}

daeCarry& daeElement::getCarry() const
{
    return context->getCarry();
}

// Push a link only once: pushing the current head again would make it point to itself.
void daeElement::pushLink(daeElementLinkBase* link)
{
    link->elementNext = links;
    links = link;
}

const char* daeElement::findAttribute(const char** attributes, const char* name)
{
    for (const char** pair = attributes; pair != nullptr && pair[0] != nullptr; pair += 2) {
        // The first letters are compared in line: most attributes of a tag differ there.
        if (pair[0][0] == name[0] && std::strcmp(pair[0], name) == 0) {
            return pair[1];
        }
    }
    return nullptr;
}

void daeElement::readStringAttribute(const char** attributes, const char* name, const char* defaultText,
                                     daeStringAttribute& attribute)
{
    const char* value = findAttribute(attributes, name);
    attribute.present = value != nullptr;
    attribute.text = daeStringPool::copyString(value != nullptr ? value : defaultText);
}

void daeElement::readIntAttribute(const char** attributes, const char* name, int32_t defaultValue,
                                  daeIntAttribute& attribute)
{
    const char* value = findAttribute(attributes, name);
    attribute.present = value != nullptr;
    // The default stands in only for a missing attribute: a present "abc" gives 0.
    attribute.value = value != nullptr ? std::atoi(value) : defaultValue;
}

void daeElement::readFloatAttribute(const char** attributes, const char* name, float defaultValue,
                                    daeFloatAttribute& attribute)
{
    const char* value = findAttribute(attributes, name);
    attribute.present = value != nullptr;
    // A decimal comma is accepted, so "1,5" gives 1.5; a present but empty value gives 0, not the
    // default.
    attribute.value = value != nullptr ? colladaFloat(value) : defaultValue;
}

void daeElement::noteSingle(bool alreadySet, const char* typeName)
{
    if (alreadySet) {
        colladaPrintf("ColladaExpatLoader: Adding %s to object which already has one\n", typeName);
    }
}

} // namespace Ruviv
