/*
 * Reads user attributes from the extras of a COLLADA element and keeps them as semantic and value
 * pairs in one attribute list attached to the engine object. processUserProperties walks extra,
 * technique and content elements and hands each usable entry to addUserAttribute. That looks the
 * type up in the row table, finds or makes the object's list, appends a slot and lets
 * setAttributeValue parse the text into it. Types that animations can drive also add a record to
 * the loader's animatedTargets, once their value has been stored.
 */
#include "collada/dom/daeContent.h"
#include "collada/dom/domAny.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domIdentityElements.h"
#include "collada/dom/domInstances.h"
#include "collada/import14/PColladaAnimations.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "core/PAnimationChannelType.h"
#include "core/PDatabase.h"
#include "core/PUniqueName.h"
#include "core/PUserAttribute.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ruviv {

namespace {

// The parser that setAttributeValue runs for a row. No table row has none; it ends in the invalid
// argument result.
enum class UserAttributeKind { none, boolean, integer, real, text, vector, matrix };

struct UserAttributeRow
{
    const char* type;
    UserAttributeKind kind;
    // The animation channel type of the value; null for values animations cannot drive.
    const char* channelType;
    // The numbers a vector needs.
    int components;
};

// Types match by exact, case-sensitive spelling. A null channelType means that addUserAttribute
// registers no animated target, and components is read for vector rows alone.
constexpr UserAttributeRow kUserAttributeRows[] = {
    {"string", UserAttributeKind::text, nullptr, 0},
    {"bool", UserAttributeKind::boolean, "UserAttributeBool", 0},
    {"int", UserAttributeKind::integer, "UserAttributeInt", 0},
    {"float", UserAttributeKind::real, "UserAttributeFloat", 0},
    {"float4x4", UserAttributeKind::matrix, nullptr, 0},
    {"float2", UserAttributeKind::vector, "UserAttributeVector", 2},
    {"float3", UserAttributeKind::vector, "UserAttributeVector", 3},
    {"float4", UserAttributeKind::vector, "UserAttributeVector", 4},
};

// Expects a non-null type, which addUserAttribute checks beforehand; null means the type is not
// supported.
const UserAttributeRow* findUserAttributeRow(const char* type)
{
    for (const UserAttributeRow& row : kUserAttributeRows) {
        if (std::strcmp(row.type, type) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// Parses the text as the row's kind demands. On failure the attribute may be left unset, so the
// caller has to take its slot away again.
PResult setAttributeValue(PUserAttribute& attribute, const UserAttributeRow& row, const char* value)
{
    switch (row.kind) {
    case UserAttributeKind::boolean:
        // The text is read as a number, so "1" gives true and "0" gives false.
        attribute.setBool(std::atoi(value) != 0);
        return PE_RESULT_NO_ERROR;
    case UserAttributeKind::integer:
        attribute.setInt(std::atoi(value));
        return PE_RESULT_NO_ERROR;
    case UserAttributeKind::real:
        attribute.setFloat(colladaFloat(value));
        return PE_RESULT_NO_ERROR;
    case UserAttributeKind::text:
        return attribute.setString(value);
    case UserAttributeKind::vector: {
        float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The scan tries for four numbers whatever the type, so its result shows both too few and
        // too many: "1 2 3" gives 3, which suits float3 but is refused for float2. A float2 of "1
        // 2" is stored as (1, 2, 0, 0). Numbers after the fourth are not noticed.
        if (std::sscanf(value, "%e %e %e %e ", &v[0], &v[1], &v[2], &v[3]) != row.components) {
            return PE_RESULT_INSUFFICIENT_DATA;
        }
        attribute.setVector(Vectormath::Aos::Vector4(v[0], v[1], v[2], v[3]));
        return PE_RESULT_NO_ERROR;
    }
    case UserAttributeKind::matrix: {
        float m[16] = {};
        int read = 0;
        // %n reports how many characters the number and the white space after it took, and value
        // moves on by that much. It does not count in the result of sscanf, hence the comparison
        // with 1.
        for (int i = 0, used = 0; i < 16; ++i, value += used) {
            if (std::sscanf(value, "%e %n", &m[i], &used) != 1) {
                break;
            }
            ++read;
        }
        // Fewer than sixteen numbers are refused; text after the sixteenth is ignored.
        return read == 16 ? attribute.setMatrix(m) : PE_RESULT_INSUFFICIENT_DATA;
    }
    case UserAttributeKind::none:
        break;
    }
    return PE_RESULT_INVALID_ARGUMENT;
}

} // namespace

// One attribute that cannot be added does not stop the others: the results of addUserAttribute are
// dropped and the walk reports success.
PResult PColladaLoader1_4::processUserProperties(PObject* object, const daeElementList<domExtra>& extras)
{
    for (uint32_t e = 0; e < extras.getCount(); ++e) {
        const domExtra* extra = extras.get(e);
        // A null extra starts the loop with a null child and so is skipped.
        for (daeElement* technique = extra != nullptr ? extra->getFirstChild() : nullptr;
             technique != nullptr; technique = technique->getNextSibling()) {
            if (daeCast<domTechnique>(technique) == nullptr) {
                continue;
            }
            for (daeElement* child = technique->getFirstChild(); child != nullptr;
                 child = child->getNextSibling()) {
                auto* any = daeCast<domAny>(child);
                if (any == nullptr) {
                    continue;
                }
                if (std::strcmp(any->getElementName(), "dynamic_attributes") == 0) {
                    for (daeElement* item = any->getFirstChild(); item != nullptr;
                         item = item->getNextSibling()) {
                        auto* attribute = daeCast<domAny>(item);
                        // Name, content and type must all be non-empty; an entry that lacks one is
                        // passed over silently.
                        if (attribute != nullptr && attribute->getElementName()[0] != '\0' &&
                            attribute->getContent()[0] != '\0' && attribute->getType().get()[0] != '\0') {
                            (void)addUserAttribute(object, attribute->getElementName(),
                                                   attribute->getType().get(), attribute->getContent(),
                                                   attribute);
                        }
                    }
                } else if (std::strcmp(any->getElementName(), "user_properties") == 0 &&
                           any->getContent()[0] != '\0') {
                    (void)addUserAttribute(object, "COLLADAUserProperties", "string", any->getContent(), any);
                }
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

// Checks come first, then the semantic, the list, the slot, the value and the animated target. A
// failure after the list was attached leaves that list on the object, possibly empty.
PResult PColladaLoader1_4::addUserAttribute(PObject* object, const char* name, const char* type,
                                            const char* value, daeElement* element)
{
    if (object == nullptr || name == nullptr || type == nullptr || value == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const UserAttributeRow* row = findUserAttributeRow(type);
    if (row == nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    PUserAttributeSemantic* semantic = PUserAttributeSemantic::findOrCreate(name);
    if (semantic == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    auto* list =
        static_cast<PUserAttributeList*>(object->findUserDataOfType(&PUserAttributeList::classDescriptor));
    if (list == nullptr) {
        PDatabase* owner = object->getDatabase();
        PResult result =
            owner->createObject(PUniqueName(owner, "%s-AttributeList", object->getName()).c_str(), list);
        // The pointer decides whether creation worked; the result only supplies the error code to
        // return.
        if (list == nullptr) {
            return result != PE_RESULT_NO_ERROR ? result : PE_RESULT_OUT_OF_MEMORY;
        }
        result = object->addUserData(list);
        // The object did not take the list, so it is still ours to delete.
        if (result != PE_RESULT_NO_ERROR) {
            delete list;
            return result;
        }
    }
    for (uint32_t i = 0; i < list->getCount(); ++i) {
        // Comparing semantic pointers stands in for comparing names, as both come from
        // findOrCreate. The first attribute of a name wins and a later one changes nothing.
        if (list->getAttribute(i).getSemantic() == semantic) {
            return PE_RESULT_NAME_ALREADY_EXISTS;
        }
    }
    const uint32_t slot = list->getCount();
    if (list->setCount(slot + 1) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PUserAttribute& attribute = list->getAttribute(slot);
    attribute.setSemantic(semantic);
    const PResult result = setAttributeValue(attribute, *row, value);
    if (result != PE_RESULT_NO_ERROR) {
        // A value that could not be set leaves no half-made attribute behind.
        (void)list->setCount(slot);
        return result;
    }
    // The target name joins object and attribute: an object "Box" with attribute "mass" gives
    // "#Box#attr:mass". Registering comes last, so an attribute that was rolled back leaves no
    // target behind.
    if (row->channelType != nullptr) {
        colladaAnimatedTarget target;
        target.element = element;
        target.databaseId = object->getDatabase()->getId();
        target.targetName = std::string("#") + object->getName() + "#attr:" + name;
        target.targetType = PAnimationChannelType::find(row->channelType);
        target.reader = readUserAttributeValue;
        animatedTargets.push_back(std::move(target));
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
