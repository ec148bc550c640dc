/*
 * Writes a database as a binary or XML element file through the common PParser interface.
 * saveToFile opens the stream, saveToStream chooses the parser and runs the passes, and
 * writeFilePass emits the database element with its attributes, the type counts and then the
 * objects grouped in library elements. A running result gates the steps, so the first failure
 * skips the remaining output. The database must not change during a save, because the binary form
 * walks it twice.
 */
#include "core/PDatabaseFile.h"

#include "base/PError.h"
#include "base/PPrint.h"
#include "core/PBinaryParser.h"
#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PDatabaseIterator.h"
#include "core/PStream.h"
#include "core/PXMLParser.h"

#include <memory>

namespace Ruviv {

namespace {

// Answers 0 when the class has no attribute of that name.
uint32_t attributeIdOf(const PClassDescriptor& descriptor, const char* name)
{
    const PAttributeDescriptor* record = descriptor.findAttribute(name);
    return record != nullptr ? *record->id : 0;
}

// The class below PObject that an object's library element is named after: the object's own
// class or the ancestor whose parent is PObject.
const PClassDescriptor* findLibraryClass(const PClassDescriptor* descriptor)
{
    // For a chain PObject, A, B, a B object steps up once and stops at A, whose parent is PObject.
    // A class without PObject above it ends at the root of its own chain.
    while (descriptor != nullptr && descriptor->getParent() != nullptr &&
           descriptor->getParent() != &PObject::classDescriptor) {
        descriptor = descriptor->getParent();
    }
    return descriptor;
}

PResult writeTypeInfo(PParser& parser, const PClassDescriptor* descriptor, uint32_t count)
{
    const uint32_t nameId = attributeIdOf(PDatabaseFileElements::typeInfoClass, "typeName");
    const uint32_t countId = attributeIdOf(PDatabaseFileElements::typeInfoClass, "typeCount");
    // The parser takes an integer attribute by address, so the count needs an int32_t variable
    // that lives through the call.
    const auto typeCount = static_cast<int32_t>(count);
    PResult result = parser.beginElement(&PDatabaseFileElements::typeInfoClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(nameId, PAttributeType::String, descriptor->getElementName());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(countId, PAttributeType::Integer, &typeCount);
    }
    return result != PE_RESULT_NO_ERROR ? result : parser.endEmptyElement();
}

// Leaves the element open for the objects that follow; writeFilePass closes it.
PResult beginLibrary(PParser& parser, const PClassDescriptor* library)
{
    PResult result = parser.beginElement(&PDatabaseFileElements::libraryClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(attributeIdOf(PDatabaseFileElements::libraryClass, "type"),
                                          PAttributeType::String, library->getElementName());
    }
    return result;
}

} // namespace

// Makes the same sequence of parser calls whether measuring or writing, so that what the first
// pass measured fits what the second one writes.
PResult PDatabase::writeFilePass(PParser& parser, bool measuring)
{
    PResult result = parser.beginFile(measuring);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.beginElement(&classDescriptor);
    }
    const char* const stamps[] = {creator, creationMachine, creationDate};
    const char* const stampNames[] = {"creator", "creationMachine", "creationDate"};
    for (int i = 0; i < 3 && result == PE_RESULT_NO_ERROR; ++i) {
        result = parser.setAttributeValue(attributeIdOf(classDescriptor, stampNames[i]),
                                          PAttributeType::String, stamps[i]);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result =
            parser.setAttributeValue(attributeIdOf(classDescriptor, "scale"), PAttributeType::Float3, scale);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(attributeIdOf(classDescriptor, "up"), PAttributeType::Float3, up);
    }
    // One count per class slot: the objects filed there are those of exactly that class.
    for (uint32_t slot = 0; slot + 1 < classSlotCount && result == PE_RESULT_NO_ERROR; ++slot) {
        uint32_t count = 0;
        // The slot heads are marks within one linked list, and a slot's objects lie between its
        // head and the next. For head 0, a, b, head 1, c, head 2 the counts are 2 and 1; the last
        // slot only marks the end and is not counted itself.
        for (const PClassListLink* link = classSlots[slot].head.next;
             link != nullptr && link != &classSlots[slot + 1].head; link = link->next) {
            ++count;
        }
        const PClassDescriptor* descriptor = classSlots[slot].descriptor;
        // Empty slots and classes without an element name get no type record.
        if (count != 0 && descriptor != nullptr && descriptor->getElementName() != nullptr) {
            result = writeTypeInfo(parser, descriptor, count);
        }
    }
    // The library element currently open, null before the first object. Objects of libraries A, A,
    // B give one A element with two objects, then one B element. Grouping relies on the iterator's
    // order: a library that came up again later would open a second element.
    const PClassDescriptor* openLibrary = nullptr;
    for (PDatabaseListableIterator<PObject> it(this); it.isValid() && result == PE_RESULT_NO_ERROR;
         it.next()) {
        PObject* object = it.getCurrent();
        // Only objects without an owner are written directly into a library element.
        if (object->getOwner() != nullptr) {
            continue;
        }
        const PClassDescriptor* library = findLibraryClass(object->getType());
        if (library != openLibrary) {
            if (openLibrary != nullptr) {
                result = parser.endElement(&PDatabaseFileElements::libraryClass);
            }
            if (result == PE_RESULT_NO_ERROR) {
                result = beginLibrary(parser, library);
            }
            openLibrary = library;
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = object->saveElement(parser);
        }
    }
    // The loop closes a library only when another begins, so the last one is still open here. A
    // database without such objects opened none.
    if (result == PE_RESULT_NO_ERROR && openLibrary != nullptr) {
        result = parser.endElement(&PDatabaseFileElements::libraryClass);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.endElement(&classDescriptor);
    }
    return result != PE_RESULT_NO_ERROR ? result : parser.endFile();
}

PResult PDatabase::saveToStream(PStream* stream, bool binary)
{
    if (stream == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    std::unique_ptr<PParser> parser(binary ? static_cast<PParser*>(new PBinaryParser(stream, this))
                                           : static_cast<PParser*>(new PXMLParser(stream, this)));
    if (parser == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = parser->getStatus();
    if (result != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    // The binary form measures in pass 1 and writes in pass 0; the XML form writes in one pass.
    for (int pass = binary ? 1 : 0; pass >= 0 && result == PE_RESULT_NO_ERROR; --pass) {
        // Binary runs pass 1 with measuring true and then pass 0 with false; XML runs pass 0
        // alone. A failed measuring pass ends the loop before anything is written by the second.
        result = writeFilePass(*parser, pass == 1);
    }
    parser.reset();
    if (result != PE_RESULT_NO_ERROR) {
        // The specific error appears only in this message; the caller gets PE_RESULT_UNKNOWN_ERROR
        // for a failure in either pass.
        printf("PDatabase: saving %s failed: %s\n", name, PError::getErrorString(result));
        return PE_RESULT_UNKNOWN_ERROR;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PDatabase::saveToFile(const char* fileName, const char* fileDirectory, bool binary)
{
    std::unique_ptr<PStream> stream(PStream::openWithFilters(fileName, fileDirectory, false));
    if (stream == nullptr || !stream->isOpen()) {
        // A null name is replaced because printf must not be given a null pointer for %s.
        printf("PDatabase: %s cannot be opened for writing\n", fileName != nullptr ? fileName : "(null)");
        return PE_RESULT_UNKNOWN_ERROR;
    }
    // The stream stays owned here and is closed only after saveToStream has destroyed its parser.
    PResult result = saveToStream(stream.get(), binary);
    // Only a complete file replaces the old one: without close the stream discards what it wrote.
    if (result == PE_RESULT_NO_ERROR && !stream->close()) {
        printf("PDatabase: %s could not be completed\n", fileName);
        result = PE_RESULT_UNKNOWN_ERROR;
    }
    return result;
}

} // namespace Ruviv
