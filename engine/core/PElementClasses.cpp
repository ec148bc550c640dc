#include "core/PElementClasses.h"

#include "core/PBase.h"
#include "core/PBinaryObject.h"
#include "core/PBinaryParser.h"
#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PDatabaseFile.h"
#include "core/PDatabaseRequest.h"
#include "core/PFileStream.h"
#include "core/PObject.h"
#include "core/PParser.h"
#include "core/PUserAttribute.h"
#include "core/PXMLParser.h"

#include <cstdint>

namespace Ruviv {

namespace {

PClassRegistrationFunction applicationRegistration = nullptr;

// The end-of-children marker of element files: findByElementName answers it for every name
// beginning with "/".
PClassDescriptor endOfChildrenClass("/", nullptr, nullptr, nullptr, 0);

struct EngineClass
{
    PClassDescriptor* descriptor;
    // Instance size of a concrete class (one with a factory); 0 for the others.
    uint32_t objectSize;
};

// The engine's registrations in their fixed order: the element classes in the order of the file
// schema, then the classes without element. The order decides which class of a height gets which
// prime and where classes of one depth stand in the listing order; nothing stored depends on it.
const EngineClass kEngineClasses[] = {
    {&PDatabase::classDescriptor, 0},
    {&PDatabaseFileElements::libraryClass, 0},
    {&PDatabaseFileElements::typeInfoClass, 0},
    {&PObject::classDescriptor, 0},
    {&PObject::userDataClass, 0},
    {&endOfChildrenClass, 0},
    {&PBinaryObject::classDescriptor, sizeof(PBinaryObject)},
    {&PBinaryObject::binaryDataClass, 0},
    {&PXMLParser::declarationClass, 0},
    {&PXMLParser::fileClass, 0},
    {&PUserAttributeList::attributeClass, 0},
    {&PUserAttributeList::classDescriptor, sizeof(PUserAttributeList)},
    {&PDatabaseRequest::classDescriptor, 0},
    {&PBase::classDescriptor, 0},
    {&PStream::classDescriptor, 0},
    {&PParser::classDescriptor, 0},
    {&PFileStream::classDescriptor, 0},
    {&PBinaryParser::classDescriptor, 0},
    {&PXMLParser::classDescriptor, 0},
};

} // namespace

void setApplicationClassRegistration(PClassRegistrationFunction function)
{
    applicationRegistration = function;
}

void registerElementClasses()
{
    if (applicationRegistration != nullptr) {
        applicationRegistration();
    }
    for (const EngineClass& engineClass : kEngineClasses) {
        if (engineClass.objectSize != 0) {
            engineClass.descriptor->setObjectSize(engineClass.objectSize);
        } else {
            engineClass.descriptor->registerClass();
        }
    }
}

} // namespace Ruviv
