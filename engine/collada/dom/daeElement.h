#pragma once

#include "base/PCompactArray.h"
#include "base/PMemoryBase.h"
#include "collada/dom/daeTypes.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PColladaLoaderExpat;
class daeElementLinkBase;
struct daeCarry;

#define RUVIV_DAE_FORWARD(number, Name, element, kind) class dom##Name;
RUVIV_COLLADA_TYPES(RUVIV_DAE_FORWARD)
#undef RUVIV_DAE_FORWARD

// The type number of every element class, named daeType followed by the type name.
enum daeTypeId : uint32_t {
#define RUVIV_DAE_TYPE_ID(number, Name, element, kind) daeType##Name = number,
    RUVIV_COLLADA_TYPES(RUVIV_DAE_TYPE_ID)
#undef RUVIV_DAE_TYPE_ID
};

constexpr uint32_t kColladaTypeCount = 285;

// A text attribute of a start tag: a string-pool text (null when absent or empty) and whether the
// attribute occurred at all.
struct daeStringAttribute
{
    const char* get() const { return text != nullptr ? text : ""; }

    const char* text = nullptr;
    bool present = false;
};

// A number attribute: the value (the default when absent) and whether the attribute occurred.
template <typename T> struct daeNumberAttribute
{
    T value{};
    bool present = false;
};
using daeIntAttribute = daeNumberAttribute<int32_t>;
using daeFloatAttribute = daeNumberAttribute<float>;

// Non-owning references to children of one type, in document order. Appending grows the storage
// to twice its slots plus one (0, 1, 3, 7, ...); when that fails the child is left out.
template <typename T> class daeElementList
{
public:
    uint32_t getCount() const { return count; }
    // Element i, or null at or past the count.
    T* get(uint32_t i) const { return i < count ? slots.getData()[i] : nullptr; }
    uint32_t getCapacity() const { return slots.getCount(); }
    // False when the storage could not grow.
    bool append(T* item);

private:
    PCompactArray<T*> slots;
    uint32_t count = 0;
};

template <typename T> bool daeElementList<T>::append(T* item)
{
    if (count == slots.getCount() && slots.setCount(slots.getCount() * 2 + 1) != PE_RESULT_NO_ERROR) {
        return false;
    }
    slots.getData()[count++] = item;
    return true;
}

// Base of every element of a COLLADA 1.4 document tree. The element owns its children through the
// first-child and next-sibling chain and lists them again, in document order, in its child array.
// The parse builds the tree through the virtual operations below: readAttributes once after
// construction, attachChild (which calls the child's attachToParent, which calls the parent's
// add-child operation for the child's type), appendContent for every piece of character data and
// contentComplete at the end tag. Elements are made by the factories of the element factory map
// and deleted with their root. One thread: the one running the parse and the conversion.
class daeElement : public PMemoryBase
{
public:
    explicit daeElement(PColladaLoaderExpat* context);
    // Deletes every child, first to last.
    virtual ~daeElement();
    daeElement(const daeElement&) = delete;
    daeElement& operator=(const daeElement&) = delete;

    // From the heap, like every engine object.
    static void* operator new(size_t size) noexcept;
    // From the element store of the parse (the heap for a null parse): a parse makes tens of
    // thousands of elements and ends them all at once.
    static void* operator new(size_t size, PColladaLoaderExpat* context) noexcept;
    // Gives a heap element's block back; an element of a parse's store leaves its space to the
    // store.
    static void operator delete(void* object) noexcept;
    // Used only when a constructor run by the store form of new does not complete.
    static void operator delete(void* object, PColladaLoaderExpat* context) noexcept;

    // Called once at the end tag, after the end-of-content call of appendContent.
    virtual void contentComplete() {}
    // One piece of character data (not terminated); a null text with length 0 ends the content, so
    // that a token still carried is completed. Nothing in the base.
    virtual void appendContent(const char* text, size_t length);
    // Calls the parent's add-child operation for this element's type.
    virtual void attachToParent(daeElement* parent) = 0;
    virtual uint32_t getTypeId() const = 0;
    // The type name ("Asset", "Any").
    virtual const char* getTypeName() const = 0;
    // The type name; the tag name for an element of no class of its own.
    virtual const char* getElementName() const { return getTypeName(); }

    // One add-child operation per type, in type order; the base keeps the child only in its chain
    // and child array.
#define RUVIV_DAE_ADD_SLOT(number, Name, element, kind) virtual void add##Name(dom##Name*) {}
    RUVIV_COLLADA_TYPES(RUVIV_DAE_ADD_SLOT)
#undef RUVIV_DAE_ADD_SLOT

    // Reads "id", "sid" and "name" from the expat attribute array (name and value pairs ended by a
    // null name). A class with attributes of its own reads them first and then calls this.
    virtual void readAttributes(const char** attributes);

    // Appends the child to the chain, calls its attachToParent, then appends it to the child array
    // (where it is left out when the array cannot grow). The element takes ownership.
    void attachChild(daeElement* child);

    uint32_t getChildCount() const { return childCount; }
    // Child i of the child array, or null at or past the count.
    daeElement* getChild(uint32_t i) const { return i < childCount ? childArray.getData()[i] : nullptr; }
    // Slots allocated in the child array.
    uint32_t getChildCapacity() const { return childArray.getCount(); }
    daeElement* getFirstChild() const { return firstChild; }
    daeElement* getNextSibling() const { return nextSibling; }
    daeElement* getParent() const { return parent; }
    PColladaLoaderExpat* getContext() const { return context; }
    // The number-token carry of the parse that made this element.
    daeCarry& getCarry() const;

    // The engine object the conversion made from this element; null until then, not owned.
    void* getUserObject() const { return userObject; }
    void setUserObject(void* object) { userObject = object; }

    const char* getId() const { return id.get(); }
    const char* getName() const { return name.get(); }
    const char* getSid() const { return sid.get(); }
    bool hasId() const { return id.present; }
    bool hasSid() const { return sid.present; }

    // The links the element holds, newest first (members of the element, not owned by the list).
    daeElementLinkBase* getFirstLink() const { return links; }
    void pushLink(daeElementLinkBase* link);

    // The value of the first attribute of that name, or null.
    static const char* findAttribute(const char** attributes, const char* name);
    // A string-pool copy of the attribute's value (or of the default when it is absent); the
    // present flag says whether it occurred.
    static void readStringAttribute(const char** attributes, const char* name, const char* defaultText,
                                    daeStringAttribute& attribute);
    // The C library's atoi of the value, or the default when absent.
    static void readIntAttribute(const char** attributes, const char* name, int32_t defaultValue,
                                 daeIntAttribute& attribute);
    // The C library's atof of the value narrowed to float, or the default when absent.
    static void readFloatAttribute(const char** attributes, const char* name, float defaultValue,
                                   daeFloatAttribute& attribute);

protected:
    // Before a single-child member is replaced: prints "ColladaExpatLoader: Adding <type> to object
    // which already has one" when it was set.
    static void noteSingle(bool alreadySet, const char* typeName);

private:
    PCompactArray<daeElement*> childArray;
    uint32_t childCount = 0;
    PColladaLoaderExpat* context;
    void* userObject = nullptr;
    daeElementLinkBase* links = nullptr;
    daeElement* parent = nullptr;
    daeElement* firstChild = nullptr;
    daeElement* nextSibling = nullptr;
    daeElement** lastNext;
    daeStringAttribute id;
    daeStringAttribute name;
    daeStringAttribute sid;
};

// The element when its type number is T's, else null (null for null).
template <typename T> T* daeCast(daeElement* element)
{
    return element != nullptr && element->getTypeId() == T::kTypeId ? static_cast<T*>(element) : nullptr;
}
template <typename T> const T* daeCast(const daeElement* element)
{
    return element != nullptr && element->getTypeId() == T::kTypeId ? static_cast<const T*>(element) : nullptr;
}

} // namespace Ruviv

// The identity of one element class: its type number, attachToParent through the parent's
// add-child operation for the type, getTypeId and getTypeName.
#define RUVIV_DAE_IDENTITY(Name)                                                                       \
public:                                                                                                \
    static constexpr uint32_t kTypeId = ::Ruviv::daeType##Name;                                        \
    void attachToParent(::Ruviv::daeElement* parent) override { parent->add##Name(this); }             \
    uint32_t getTypeId() const override { return kTypeId; }                                            \
    const char* getTypeName() const override { return #Name; }

// A single-child member: the last child of the type wins, a second one is reported.
#define RUVIV_DAE_SINGLE(Name, member)                                                                 \
    void add##Name(dom##Name* child) override                                                          \
    {                                                                                                  \
        noteSingle(member != nullptr, #Name);                                                          \
        member = child;                                                                                \
    }

// A child-list member: every child of the type, in document order.
#define RUVIV_DAE_LIST(Name, member)                                                                   \
    void add##Name(dom##Name* child) override { (void)member.append(child); }
