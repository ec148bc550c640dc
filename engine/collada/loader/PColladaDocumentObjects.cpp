/*
 * Turns TinyXML elements into the reader's document objects. Each read first runs the read of its
 * base class, which takes the name, id and extras, and then picks up its own attributes and
 * children; the first failure travels up through the callers. Texts are kept as pointers into the
 * parsed document rather than copied, so the document must outlive their use. Ownership is split:
 * parameters and techniques belong to the object that read them, while extras are handed to the
 * loader.
 */
#include "collada/loader/PColladaDocumentObjects.h"

#include "collada/loader/PColladaLoader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
#include <tinyxml.h>

namespace Ruviv::PCollada {

// The parent passed to each descriptor has to follow the C++ inheritance: DAETechnique hangs under
// DAEParameterGroup, which hangs under DAEBase.
PClassDescriptor DAEBase::classDescriptor(&PBase::classDescriptor);
PClassDescriptor DAEParameter::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEParameterGroup::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAETechnique::classDescriptor(&DAEParameterGroup::classDescriptor);
PClassDescriptor DAEExtra::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEAsset::classDescriptor(&DAEBase::classDescriptor);
PClassDescriptor DAEController::classDescriptor(&DAEBase::classDescriptor);

// The position of a name here is also the index of its text in texts, so read and getText depend
// on this one order.
const char* const DAEAsset::kTextNames[kTextCount] = {
    "author",   "authoring_tool", "created",  "modified", "revision", "copyright",
    "title",    "subject",        "keywords", "comments", "up_axis",  "source_data",
};

namespace {

// Reads every child of that name into a new object of T appended to the list, which owns it.
template <typename T>
PResult readChildren(const TiXmlElement* element, const char* childName, PDatabase* database, PColladaLoader* loader,
                     std::vector<T*>& list)
{
    for (const TiXmlElement* child = element->FirstChildElement(childName); child != nullptr;
         child = child->NextSiblingElement(childName)) {
        T* object = new T;
        if (object == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        const PResult result = object->read(child, database, loader);
        // The failed object is not in the list yet and must be deleted here. Those read before it
        // stay in the list and go with its owner's destructor.
        if (result != PE_RESULT_NO_ERROR) {
            delete object;
            return result;
        }
        list.push_back(object);
    }
    return PE_RESULT_NO_ERROR;
}

template <typename T> void deleteAll(std::vector<T*>& list)
{
    for (T* object : list) {
        delete object;
    }
    list.clear();
}

} // namespace

// Looks at the first child only, so a comment or element placed before the text gives null. A null
// element is accepted, which lets callers pass the result of a child search directly.
const char* getElementText(const TiXmlElement* element)
{
    const TiXmlNode* first = element != nullptr ? element->FirstChild() : nullptr;
    return first != nullptr && first->ToText() != nullptr ? first->Value() : nullptr;
}

PResult DAEBase::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    name = element->Attribute("name");
    id = element->Attribute("id");
    for (const TiXmlElement* child = element->FirstChildElement("extra"); child != nullptr;
         child = child->NextSiblingElement("extra")) {
        auto* extra = new DAEExtra;
        if (extra == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // An extra's own read comes back through DAEBase::read, so extras nested inside extras are
        // read and entered too. Until the loader takes it, a failed extra has no owner but this
        // loop.
        const PResult result = extra->read(child, database, loader);
        if (result != PE_RESULT_NO_ERROR) {
            delete extra;
            return result;
        }
        // The loader owns it from here, in its table or (key taken) its unkeyed list.
        (void)loader->addDAEBaseObject(extra);
        extras.push_back(extra);
    }
    return PE_RESULT_NO_ERROR;
}

PResult DAEParameter::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    type = element->Attribute("type");
    semantic = element->Attribute("semantic");
    qualifier = element->Attribute("qualifier");
    sid = element->Attribute("sid");
    value = getElementText(element);
    // Without the attribute, flow keeps its default of 3. With it, 3 serves as the mark for no
    // match: "INOUT" gives 1, while "inout" matches nothing, since case counts, and fails the
    // read.
    if (const char* flowText = element->Attribute("flow")) {
        static const char* const kFlows[] = {"IN", "INOUT", "OUT"};
        flow = 3;
        for (uint32_t i = 0; i < 3; ++i) {
            if (std::strcmp(flowText, kFlows[i]) == 0) {
                flow = i;
            }
        }
        if (flow == 3) {
            return PE_RESULT_CORRUPT_DATA;
        }
    }
    return PE_RESULT_NO_ERROR;
}

DAEParameterGroup::~DAEParameterGroup()
{
    deleteAll(parameters);
}

PResult DAEParameterGroup::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    return result != PE_RESULT_NO_ERROR ? result : readChildren(element, "param", database, loader, parameters);
}

const DAEParameter* DAEParameterGroup::findParameter(const char* parameterName) const
{
    for (const DAEParameter* parameter : parameters) {
        // Parameters without a name are passed over. With two equal names the earlier one in the
        // list wins, and "SHININESS" finds "shininess".
        if (parameterName != nullptr && parameter->getName() != nullptr &&
            strcasecmp(parameter->getName(), parameterName) == 0) {
            return parameter;
        }
    }
    return nullptr;
}

const DAEParameter* DAEParameterGroup::findParameterBySid(const char* parameterSid) const
{
    for (const DAEParameter* parameter : parameters) {
        if (parameterSid != nullptr && parameter->sid != nullptr &&
            strcasecmp(parameter->sid, parameterSid) == 0) {
            return parameter;
        }
    }
    return nullptr;
}

bool DAEParameterGroup::getFloat(const char* parameterName, float& destination) const
{
    const DAEParameter* parameter = findParameter(parameterName);
    if (parameter == nullptr || parameter->value == nullptr) {
        return false;
    }
    // Text that does not start with a number gives 0 and still returns true; only a missing
    // parameter or text leaves destination untouched.
    destination = static_cast<float>(std::atof(parameter->value));
    return true;
}

PResult DAETechnique::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEParameterGroup::read(element, database, loader);
    // The profile is taken even when the parameters failed to read; the caller learns of the
    // failure from the result.
    profile = element->Attribute("profile");
    return result;
}

DAEExtra::~DAEExtra()
{
    // Deleting a technique also deletes its parameters through DAEParameterGroup's destructor.
    deleteAll(techniques);
}

PResult DAEExtra::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    type = element->Attribute("type");
    return result != PE_RESULT_NO_ERROR ? result : readChildren(element, "technique", database, loader, techniques);
}

PResult DAEAsset::read(const TiXmlElement* element, PDatabase* database, PColladaLoader* loader)
{
    const PResult result = DAEBase::read(element, database, loader);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    for (int i = 0; i < kTextCount; ++i) {
        // An absent child leaves a null text and does not fail the read.
        texts[i] = getElementText(element->FirstChildElement(kTextNames[i]));
    }
    if (const TiXmlElement* unit = element->FirstChildElement("unit")) {
        unitName = unit->Attribute("name");
        // A unit without "meter" is a metre.
        if (unit->QueryDoubleAttribute("meter", &unitMeters) != TIXML_SUCCESS) {
            unitMeters = 1.0;
        }
    }
    return PE_RESULT_NO_ERROR;
}

const char* DAEAsset::getText(const char* childName) const
{
    for (int i = 0; i < kTextCount; ++i) {
        // The comparison is exact and childName must not be null. A name outside the table gives
        // null, just like a child that was absent.
        if (std::strcmp(kTextNames[i], childName) == 0) {
            return texts[i];
        }
    }
    return nullptr;
}

} // namespace Ruviv::PCollada
