#include "core/PObject.h"

#include "base/PFreelistAllocator.h"
#include "base/PHashName.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "base/PSmallBlockPool.h"
#include "base/PSmallBlockRun.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PLinkRequest.h"
#include "core/PParser.h"
#include "core/PUniqueName.h"

#include <cstring>
#include <new>

namespace Ruviv {

namespace {

uint32_t idAttributeId = 0;
const PAttributeDescriptor kObjectAttributes[] = {
    {"id", &idAttributeId, PAttributeType::String},
};
uint32_t userDataObjectAttributeId = 0;
const PAttributeDescriptor kUserDataAttributes[] = {
    {"object", &userDataObjectAttributeId, PAttributeType::String},
};

PThreadSafeFreelistAllocator* userDataFreelist = nullptr;

// A copy of the name in the small-block pool, from the run when there is one; kObjectBeingLoaded is
// shared, not copied.
const char* copyName(const char* name, PSmallBlockRun* run = nullptr)
{
    if (name == PObject::kObjectBeingLoaded) {
        return name;
    }
    size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(run != nullptr ? run->allocate(size) : PSmallBlockPool::allocate(size));
    if (copy != nullptr) {
        std::memcpy(copy, name, size);
    }
    return copy;
}

void freeName(const char* name)
{
    if (name != nullptr && name != PObject::kObjectBeingLoaded) {
        PSmallBlockPool::free(const_cast<char*>(name));
    }
}

// Steps the parser on; false when it has no more elements, with the parser's failure in result
// (0 at the plain end of the data).
bool step(PParser& parser, PResult& result)
{
    if (parser.nextElement(true)) {
        return true;
    }
    result = parser.getStatus();
    return false;
}

// A link from an object of one database to an object of another keeps the target's database
// loaded: the target's database counts the holder's as a dependant, the holder's counts the
// target's as a dependency, until the link is released.
} // namespace

const char* const PObject::kObjectBeingLoaded = "objectBeingLoaded";

PClassDescriptor PObject::classDescriptor("XXX", nullptr, &PBase::classDescriptor, kObjectAttributes,
                                          sizeof(kObjectAttributes) / sizeof(kObjectAttributes[0]));
PClassDescriptor PObject::userDataClass("USERDATA", nullptr, nullptr, kUserDataAttributes,
                                        sizeof(kUserDataAttributes) / sizeof(kUserDataAttributes[0]));

PObject::PObject(PDatabase* database, const char* name) : database(database)
{
    // Every object a load creates starts with the shared placeholder, which needs no search or copy.
    if (name == kObjectBeingLoaded) {
        setPlaceholderNameKey();
        return;
    }
    (void)setName(name);
}

PObject::~PObject()
{
    PObject::releaseLinks();
    if (database != nullptr) {
        database->removeObject(this);
    }
    freeName(getName());
}

void PObject::installName(const char* copy)
{
    freeName(getName());
    if (copy == kObjectBeingLoaded) {
        setPlaceholderNameKey();
        return;
    }
    setNameKey(copy);
}

void PObject::setPlaceholderNameKey()
{
    // Every object a load creates starts with the placeholder and every object a database deletes
    // ends with it, so its hash is worked out once.
    static const uint32_t placeholderHash = hashName(kObjectBeingLoaded);
    setNameKey(placeholderHash, kObjectBeingLoaded);
}

PResult PObject::setName(const char* name)
{
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    RUVIV_ASSERT(!isInTree(), "PObject::setName on the filed object %s; use rename", getName());
    if (isInTree()) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // The placeholder of a loading object is never filed, so it needs no lookup.
    if (database != nullptr && name != kObjectBeingLoaded && database->isNameUsed(name)) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    const char* copy = copyName(name);
    if (copy == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    installName(copy);
    return PE_RESULT_NO_ERROR;
}

PResult PObject::rename(const char* name)
{
    if (name == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    if (!isInTree() && getClassListLink()->previous == nullptr) {
        return fileUnderName(name);
    }
    PObject* holder = database->findObject(name);
    if (holder == this) {
        return PE_RESULT_NO_ERROR;
    }
    if (holder != nullptr) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    const char* copy = copyName(name);
    if (copy == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    database->removeObject(this);
    installName(copy);
    return database->addObject(this);
}

PResult PObject::fileUnderName(const char* name)
{
    const char* copy = copyName(name, database->loadNames);
    if (copy == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The insert itself rejects a taken name, so a loading object costs one search of the tree.
    const PNameKey previous = getNameKey();
    setNameKey(copy);
    const PResult result = database->fileObject(this, false);
    if (result == PE_RESULT_NAME_ALREADY_EXISTS) {
        setNameKey(previous.hash, previous.text);
        freeName(copy);
        return result;
    }
    freeName(previous.text);
    return result;
}

PResult PObject::setOwner(PObject* newOwner)
{
    for (const PObject* o = newOwner; o != nullptr; o = o->owner) {
        if (o == this) {
            return PE_RESULT_INVALID_ARGUMENT;
        }
    }
    if (newOwner != nullptr && newOwner->database != database) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    owner = newOwner;
    return PE_RESULT_NO_ERROR;
}

PResult PObject::addUserData(PObject* object)
{
    return addUserData(object, getDefaultLinkHandler());
}

PResult PObject::addUserData(PObject* object, PLinkHandler& handler)
{
    if (object == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PUserDataListElement* entry = appendUserDataEntry();
    if (entry == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    return setLink(handler, this, object, entry->object);
}

PUserDataListElement* PObject::appendUserDataEntry()
{
    void* block = userDataFreelist != nullptr ? userDataFreelist->allocate() : nullptr;
    if (block == nullptr) {
        return nullptr;
    }
    auto* entry = new (block) PUserDataListElement{nullptr, nullptr};
    if (database != nullptr) {
        ++database->userDataEntryCount;
    }
    PUserDataListElement** link = &userData;
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    *link = entry;
    return entry;
}

void PObject::freeUserDataEntry(PUserDataListElement* entry)
{
    userDataFreelist->free(entry);
    if (database != nullptr) {
        --database->userDataEntryCount;
    }
}

PResult PObject::removeUserData(PObject* object)
{
    for (PUserDataListElement** link = &userData; *link != nullptr; link = &(*link)->next) {
        PUserDataListElement* entry = *link;
        if (entry->object == object && object != nullptr) {
            *link = entry->next;
            PResult result = releaseLink(this, entry->object);
            freeUserDataEntry(entry);
            return result;
        }
    }
    return PE_RESULT_NOT_FOUND;
}

PObject* PObject::findUserDataOfType(const PClassDescriptor* descriptor) const
{
    for (const PUserDataListElement* entry = userData; entry != nullptr; entry = entry->next) {
        if (entry->object != nullptr && entry->object->isA(descriptor)) {
            return entry->object;
        }
    }
    return nullptr;
}

PObject* PObject::getFirstUserData() const
{
    for (const PUserDataListElement* entry = userData; entry != nullptr; entry = entry->next) {
        if (entry->object != nullptr) {
            return entry->object;
        }
    }
    return nullptr;
}

PObject* PObject::getNextUserData(const PObject* object) const
{
    const PUserDataListElement* entry = userData;
    while (entry != nullptr && (object == nullptr || entry->object != object)) {
        entry = entry->next;
    }
    if (entry == nullptr) {
        return nullptr;
    }
    for (entry = entry->next; entry != nullptr; entry = entry->next) {
        if (entry->object != nullptr) {
            return entry->object;
        }
    }
    return nullptr;
}

PResult PObject::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    for (const PUserDataListElement* entry = userData; entry != nullptr; entry = entry->next) {
        PObject* target = entry->object;
        if (target == nullptr) {
            continue;
        }
        if (target->owner != this) {
            PResult result = clone->addUserData(target, handler);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
            continue;
        }
        PObject* copy = nullptr;
        PResult result = handler.cloneObject(target, clone->database, copy);
        if (result == PE_RESULT_NO_ERROR) {
            result = copy->setOwner(clone);
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = clone->addUserData(copy);
        }
        if (result != PE_RESULT_NO_ERROR) {
            // A copy the default handler made is this clone's alone; a database clone keeps
            // its copies recorded and deletes nothing.
            if (copy != nullptr && &handler == &getDefaultLinkHandler()) {
                delete copy;
            }
            return result;
        }
    }
    clone->saveDisabled = saveDisabled;
    return PE_RESULT_NO_ERROR;
}

void PObject::releaseLinks()
{
    while (userData != nullptr) {
        PUserDataListElement* entry = userData;
        userData = entry->next;
        PObject* target = entry->object;
        (void)releaseLink(this, entry->object);
        freeUserDataEntry(entry);
        if (target != nullptr && target->owner == this) {
            delete target;
        }
    }
}

PResult PObject::load(PParser& parser)
{
    const char* id = nullptr;
    PResult result = PE_RESULT_NO_ERROR;
    if (parser.readStringAttribute(idAttributeId, id)) {
        result = rename(id);
    } else {
        PUniqueName unique(database, "unnamedObject");
        result = unique.c_str() != nullptr ? rename(unique.c_str()) : PE_RESULT_OUT_OF_MEMORY;
    }
    if (result != PE_RESULT_NO_ERROR || !step(parser, result)) {
        return result;
    }
    while (parser.isCurrentElement(&userDataClass)) {
        result = loadUserDataElement(parser);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

// The parser stands on a USERDATA start; leaves it on the element after that USERDATA's end. A
// failure is returned; the plain end of the data ends the user data with 0 and leaves the parser
// on no USERDATA element.
PResult PObject::loadUserDataElement(PParser& parser)
{
    PResult result = PE_RESULT_NO_ERROR;
    const char* text = nullptr;
    if (parser.readStringAttribute(userDataObjectAttributeId, text)) {
        PUserDataListElement* entry = appendUserDataEntry();
        if (entry == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        result = requestLink(this, text, entry->object);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    } else {
        if (!step(parser, result)) {
            return result;
        }
        // An owned object that was save-disabled left its USERDATA element empty: the parser
        // already stands on that element's end.
        if (parser.getCurrentElement() == PParser::getEndMarker()) {
            (void)step(parser, result);
            return result;
        }
        PObject* object = nullptr;
        result = database->loadObject(parser, object);
        if (result == PE_RESULT_NO_ERROR && object != nullptr) {
            result = addUserData(object);
            if (result == PE_RESULT_NO_ERROR) {
                result = object->setOwner(this);
            }
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (step(parser, result)) {
        (void)step(parser, result);
    }
    return result;
}

PResult PObject::save(PParser& parser)
{
    PResult result = parser.setAttributeValue(idAttributeId, PAttributeType::String, getName());
    for (PUserDataListElement* entry = userData; entry != nullptr && result == PE_RESULT_NO_ERROR;
         entry = entry->next) {
        result = parser.beginElement(&userDataClass);
        if (result != PE_RESULT_NO_ERROR) {
            break;
        }
        if (entry->object == nullptr || entry->object->owner != this) {
            result = parser.writeLinkAttributeValue(userDataObjectAttributeId, PAttributeType::Link, *entry);
            if (result == PE_RESULT_NO_ERROR) {
                result = parser.endEmptyElement();
            }
        } else {
            // The owned object's element stands inside, so the USERDATA element is closed with an
            // end tag (an empty-element close would leave the XML form unbalanced).
            result = entry->object->saveElement(parser);
            if (result == PE_RESULT_NO_ERROR) {
                result = parser.endElement(&userDataClass);
            }
        }
    }
    return result;
}

PResult PObject::saveElement(PParser& parser)
{
    if (saveDisabled) {
        return PE_RESULT_NO_ERROR;
    }
    PResult result = parser.beginElement(getType());
    if (result == PE_RESULT_NO_ERROR) {
        result = save(parser);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.endElement(getType());
    }
    return result;
}

PResult PObject::clone(PDatabase* target, PObject*& clone)
{
    return cloneWithHandler(target, getDefaultLinkHandler(), clone);
}

PResult PObject::cloneWithHandler(PDatabase* target, PLinkHandler& handler, PObject*& clone)
{
    clone = nullptr;
    if (getType()->getFactory() == nullptr || getName() == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    PDatabase* destination = target != nullptr ? target : database;
    // The name comes from a file or a user: it is an argument of the format, never the format.
    PUniqueName name(destination, "%s", getName());
    if (name.c_str() == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PObject* copy = nullptr;
    PResult result = destination->instantiateObject(getType(), name.c_str(), copy);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    result = destination->addObject(copy);
    if (result == PE_RESULT_NO_ERROR) {
        result = cloneUserData(copy, handler);
    }
    if (result != PE_RESULT_NO_ERROR) {
        delete copy;
        return result;
    }
    (void)handler.objectCloned(this, copy);
    if (&handler == &getDefaultLinkHandler()) {
        (void)copy->onCloneComplete();
    }
    clone = copy;
    return PE_RESULT_NO_ERROR;
}

PResult initialiseUserDataFreelist()
{
    if (userDataFreelist != nullptr) {
        return PE_RESULT_NO_ERROR;
    }
    void* memory = PMemory::allocate(sizeof(PThreadSafeFreelistAllocator));
    if (memory == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    userDataFreelist =
        new (memory) PThreadSafeFreelistAllocator(sizeof(PUserDataListElement), 20, "PUserDataListElement");
    return PE_RESULT_NO_ERROR;
}

void terminateUserDataFreelist()
{
    if (userDataFreelist == nullptr) {
        return;
    }
    userDataFreelist->~PThreadSafeFreelistAllocator();
    PMemory::freeAligned(userDataFreelist);
    userDataFreelist = nullptr;
}

void releaseUserDataFreeBlocks()
{
    if (userDataFreelist != nullptr) {
        userDataFreelist->releaseFreeBlocks();
    }
}

} // namespace Ruviv
