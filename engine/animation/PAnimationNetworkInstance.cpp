/*
 * Binds the target names of an animation set to objects and keeps the link to the target blender
 * that supplies the set. A name such as "#Arm#3" is split into an object name, looked up in the
 * database after an optional rename, and a detail. The rename table lets a clone or a loaded
 * instance reach objects whose names differ from the authored ones: load reads it from a child
 * element, findTargetInDatabase applies it, and save rebuilds it from the current bindings. The
 * instance owns the table and its job record, and must wait for its job before it releases them.
 */
#include "animation/PAnimationNetworkInstance.h"

#include "animation/detail/PAnimationJobRecord.h"
#include "animation/PAnimCloneRename.h"
#include "animation/PAnimationTargetBlenderController.h"
#include "base/PMemory.h"
#include "base/PPrint.h"
#include "core/PDataType.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PLinkRequest.h"
#include "core/PParser.h"
#include "core/PUserAttribute.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// Rename tables are lists of object names; a declared size beyond this is damage, not data.
constexpr uint32_t kMaxRenameBufferSize = 16u << 20;
// Step in which loadRenameTable grows its buffer, so that memory use follows the data really read.
constexpr uint32_t kRenameReadChunk = 4096;

uint32_t targetAttributeId = 0;
const PAttributeDescriptor kInstanceAttributes[] = {
    {"target", &targetAttributeId, PAttributeType::String},
};
uint32_t stringBufferSizeAttributeId = 0;
uint32_t renameCountAttributeId = 0;
const PAttributeDescriptor kRenameAttributes[] = {
    {"stringBufferSize", &stringBufferSizeAttributeId, PAttributeType::Integer},
    {"renameCount", &renameCountAttributeId, PAttributeType::Integer},
};

// The object part of a "#" target name: the text after the leading "#" up to the next "#".
size_t objectNameLength(const char* name)
{
    // Searching from name + 1 skips the leading "#". For "#Arm#3" the second "#" is 3 characters
    // further on, so the length is 3; for "#Arm" strlen gives the same 3.
    const char* second = std::strchr(name + 1, '#');
    return second != nullptr ? size_t(second - (name + 1)) : std::strlen(name + 1);
}

// The decimal integer at the start of `text` (blanks skipped, optional sign), 0 without a digit,
// held to the 32-bit range.
int32_t leadingInteger(const char* text)
{
    // strtol itself saturates at the range of long, which may be wider than 32 bits, so the clamp
    // must come before the cast.
    const long value = std::strtol(text, nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

} // namespace

PClassDescriptor PAnimationNetworkInstance::classDescriptor("ANIMATIONNETWORKINSTANCE", nullptr,
                                                            &PObject::classDescriptor, kInstanceAttributes,
                                                            sizeof(kInstanceAttributes) /
                                                                sizeof(kInstanceAttributes[0]));
PClassDescriptor
    PAnimationNetworkInstance::renameClass("ANIMCLONERENAME", nullptr, nullptr, kRenameAttributes,
                                           sizeof(kRenameAttributes) / sizeof(kRenameAttributes[0]));

PAnimationNetworkInstance::PAnimationNetworkInstance(PDatabase* database, const char* name)
    : PObject(database, name)
{
}

// The wait comes first, since a running job may still use the target, the instance data and the
// job record that are released after it.
PAnimationNetworkInstance::~PAnimationNetworkInstance()
{
    (void)waitForJob();
    (void)releaseLink(this, target);
    freeInstanceData();
    PMemory::freeAligned(jobRecord);
    delete renameTable;
}

PResult PAnimationNetworkInstance::setTarget(PAnimationTargetBlenderController* blender,
                                             PLinkHandler& handler)
{
    // Null disconnects at once and leaves the handler unused; a blender is linked through the
    // handler.
    if (blender == nullptr) {
        (void)releaseLink(this, target);
        return PE_RESULT_NO_ERROR;
    }
    return Ruviv::setLink(handler, this, blender, target);
}

PObject* PAnimationNetworkInstance::getTargetObject(uint32_t index) const
{
    const PAnimationTargetBinding* binding = targets.get(index);
    return binding != nullptr ? binding->object : nullptr;
}

PResult PAnimationNetworkInstance::setTargetObject(uint32_t index, PObject* object)
{
    PAnimationTargetBinding* binding = targets.get(index);
    if (binding == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    // Stored as a plain pointer, without setLink, unlike the target blender. Binding an object
    // here therefore registers no link to it.
    binding->object = object;
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationNetworkInstance::setTargetDetail(uint32_t index, intptr_t detail)
{
    PAnimationTargetBinding* binding = targets.get(index);
    if (binding == nullptr) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    binding->detail = detail;
    return PE_RESULT_NO_ERROR;
}

void PAnimationNetworkInstance::setRenameTable(PAnimCloneRename* table)
{
    // Takes ownership of the table. Without this test, passing the current table again would
    // delete it and then keep the dangling pointer.
    if (table != renameTable) {
        delete renameTable;
        renameTable = table;
    }
}

PAnimCloneRename* PAnimationNetworkInstance::takeRenameTable()
{
    PAnimCloneRename* table = renameTable;
    // Clearing the member hands ownership to the caller, so the destructor no longer deletes the
    // table. The result is null if there was none.
    renameTable = nullptr;
    return table;
}

PResult PAnimationNetworkInstance::findTargets(const char* const* names, PAnimationTargetBinding* bindings,
                                               uint32_t count)
{
    if (names == nullptr || bindings == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Resets all bindings before the first lookup, so that no binding from an earlier call remains
    // for a name that is not found.
    for (uint32_t i = 0; i < count; ++i) {
        bindings[i] = PAnimationTargetBinding{};
    }
    for (uint32_t i = 0; i < count; ++i) {
        // A name that fails is printed and the rest are still tried. The method returns no error
        // even then, so callers must look at the bindings to learn what was found.
        if (findTarget(names[i], bindings[i]) != PE_RESULT_NO_ERROR) {
            printf("Failed to find target node for %s in Ruviv::PAnimationNetworkInstance::findTargets\n",
                   names[i] != nullptr ? names[i] : "");
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationNetworkInstance::findTarget(const char*, PAnimationTargetBinding&)
{
    // This implementation binds nothing, so findTargets reports each name that ends up here.
    return PE_RESULT_UNSUPPORTED;
}

void PAnimationNetworkInstance::onAnimationEvent(const PAnimationEvent&, float, float) {}

void PAnimationNetworkInstance::findTargetInDatabase(const char* name, PAnimationTargetBinding& binding) const
{
    // The first character is skipped without a test: name must not be null and must start with
    // "#".
    const size_t length = objectNameLength(name);
    auto* objectName = static_cast<char*>(PMemory::allocate(length + 1));
    if (objectName == nullptr) {
        return;
    }
    std::memcpy(objectName, name + 1, length);
    objectName[length] = '\0';
    // Without a rename table, bound is the temporary copy itself, so the copy may be freed only
    // after findObject.
    const char* bound = renameTable != nullptr ? renameTable->lookup(objectName) : objectName;
    binding.object = getDatabase()->findObject(bound);
    PMemory::freeAligned(objectName);

    const char* second = std::strchr(name + 1, '#');
    // A name with no second "#" has no detail, and binding.detail keeps the value the caller gave
    // it.
    if (second == nullptr) {
        return;
    }
    const char* rest = second + 1;
    // For "#Arm#attr:glow" the detail holds the pointer found for "glow", stored as an integer,
    // and the object changes from Arm to Arm's user attribute list. It is null if Arm has no such
    // list.
    if (std::strncmp(rest, "attr:", 5) == 0) {
        binding.detail = reinterpret_cast<intptr_t>(PUserAttributeSemantic::find(rest + 5));
        if (binding.object != nullptr) {
            binding.object = binding.object->findUserDataOfType(&PUserAttributeList::classDescriptor);
        }
    } else {
        // For "#Arm#3" the detail is 3; text without a leading number gives 0.
        binding.detail = leadingInteger(rest);
    }
}

PResult PAnimationNetworkInstance::load(PParser& parser)
{
    const char* text = nullptr;
    if (!parser.readStringAttribute(targetAttributeId, text)) {
        printf("PAnimationNetworkInstance::load : element without \"target\"\n");
        return PE_RESULT_CORRUPT_DATA;
    }
    PResult result = requestLink(this, text, target);
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::load(parser);
    }
    // The rename table is optional. After PObject::load the parser stands on the next element,
    // which is read only if it is of this class.
    if (result == PE_RESULT_NO_ERROR && parser.isCurrentElement(&renameClass)) {
        result = loadRenameTable(parser);
    }
    return result;
}

PResult PAnimationNetworkInstance::loadRenameTable(PParser& parser)
{
    int32_t size = 0;
    int32_t count = 0;
    // Both numbers are signed in the file, so negative ones are refused before the casts to
    // unsigned. Zero is accepted for either.
    if (!parser.getAttributeValue(stringBufferSizeAttributeId, &size) ||
        !parser.getAttributeValue(renameCountAttributeId, &count) || size < 0 || count < 0 ||
        uint32_t(size) > kMaxRenameBufferSize) {
        printf(
            "PAnimationNetworkInstance::load : %s: ANIMCLONERENAME without a valid \"stringBufferSize\" or "
            "\"renameCount\"\n",
            getName());
        return PE_RESULT_CORRUPT_DATA;
    }
    PArray<char> buffer;
    const PDataType* ucharType = getRenderDataType(kDataTypeUchar);
    // A size of 10000 is read as 4096, 4096 and 1808 bytes. If the data ends early, the method
    // returns after at most one chunk too many was allocated. With size 0 nothing is read.
    for (uint32_t filled = 0; filled < uint32_t(size);) {
        const uint32_t wanted = std::min(uint32_t(size) - filled, kRenameReadChunk);
        PResult result = buffer.setCount(filled + wanted);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.readData(ucharType, buffer.getData() + filled, wanted);
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
        filled += wanted;
    }
    auto* table = new (std::nothrow) PAnimCloneRename;
    if (table == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    PResult result = table->setFromBuffer(buffer.getData(), uint32_t(size), uint32_t(count));
    if (result != PE_RESULT_NO_ERROR) {
        printf("PAnimationNetworkInstance::load : %s: ANIMCLONERENAME holds fewer than %d name pairs\n",
               getName(), count);
        // The table is still owned by this method here; ownership passes only with setRenameTable
        // below, so an earlier table survives a bad one.
        delete table;
        return result;
    }
    setRenameTable(table);
    // Both steps must succeed to leave the rename element. If the parser stops without an error of
    // its own, the result is corrupt data. The new table stays with the instance either way.
    if (!parser.nextElement(true) || !parser.nextElement(true)) {
        return parser.getStatus() != PE_RESULT_NO_ERROR ? parser.getStatus() : PE_RESULT_CORRUPT_DATA;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PAnimationNetworkInstance::save(PParser& parser)
{
    PResult result = parser.writeLinkAttribute(targetAttributeId, PAttributeType::Link,
                                               PConstLinkProxy<PAnimationTargetBlenderController>(&target));
    if (result == PE_RESULT_NO_ERROR) {
        result = PObject::save(parser);
    }
    // The rename element follows what PObject::save writes, because load looks for it after
    // PObject::load.
    return result == PE_RESULT_NO_ERROR ? saveRenameTable(parser) : result;
}

// The pairs of the targets whose "#" name is bound to an object of another name, so that a load
// binds the same objects.
PResult PAnimationNetworkInstance::saveRenameTable(PParser& parser)
{
    const PAnimationSet* set = target != nullptr ? target->getAnimationSet() : nullptr;
    // The bindings match the names by index only for the set they were resolved against. For a
    // different set the pairs would be wrong, so none are written.
    if (set == nullptr || set != resolvedSet) {
        return PE_RESULT_NO_ERROR;
    }
    PAnimCloneRename table;
    // Bounded by both counts, since each index is used in the bindings and in the set's names.
    for (uint32_t i = 0; i < targets.getCount() && i < set->getTargetNameCount(); ++i) {
        const char* name = set->getTargetName(i);
        const PObject* object = targets.get(i)->object;
        if (name == nullptr || name[0] != '#' || object == nullptr || object->getName() == nullptr) {
            continue;
        }
        // A "#object#attr:" target is bound to the object's attribute list, not to the object the
        // name stands for, so its bound name says nothing about a rename.
        const size_t length = objectNameLength(name);
        const char* second = std::strchr(name + 1, '#');
        const char* boundName = object->getName();
        // The lengths are compared first because the object part of name has no terminator of its
        // own. "#Arm#3" bound to "Arm" needs no pair; bound to "Arm2" the lengths 3 and 4 differ
        // and the pair Arm, Arm2 is added.
        if ((second != nullptr && std::strncmp(second + 1, "attr:", 5) == 0) ||
            (std::strlen(boundName) == length && std::strncmp(boundName, name + 1, length) == 0)) {
            continue;
        }
        auto* authored = static_cast<char*>(PMemory::allocate(length + 1));
        if (authored == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        std::memcpy(authored, name + 1, length);
        authored[length] = '\0';
        const PResult result = table.addPair(authored, boundName);
        // Freed before the result is tested, so that the early return does not leak the copy.
        PMemory::freeAligned(authored);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    // If no name differs, no element is written, and load accepts its absence.
    if (table.isEmpty()) {
        return PE_RESULT_NO_ERROR;
    }
    const auto size = static_cast<int32_t>(table.getStringBufferSize());
    const auto count = static_cast<int32_t>(table.getPairCount());
    PResult result = parser.beginElement(&renameClass);
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(stringBufferSizeAttributeId, PAttributeType::Integer, &size);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = parser.setAttributeValue(renameCountAttributeId, PAttributeType::Integer, &count);
    }
    if (result == PE_RESULT_NO_ERROR) {
        // The attributes above come before the data, as loadRenameTable needs the size to know how
        // many bytes to read.
        result = parser.writeData(getRenderDataType(kDataTypeUchar), table.getStringBuffer(),
                                  table.getStringBufferSize());
    }
    return result == PE_RESULT_NO_ERROR ? parser.endElement(&renameClass) : result;
}

PResult PAnimationNetworkInstance::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    // Passes on only the target link, through the handler of the clone operation; bindings and
    // rename table are not copied here.
    if (result == PE_RESULT_NO_ERROR && target != nullptr) {
        result = static_cast<PAnimationNetworkInstance*>(clone)->setTarget(target, handler);
    }
    return result;
}

void PAnimationNetworkInstance::releaseLinks()
{
    (void)releaseLink(this, target);
    PObject::releaseLinks();
}

PResult PAnimationNetworkInstance::onCloneComplete()
{
    PAnimationSet* set = target != nullptr ? target->getAnimationSet() : nullptr;
    // An empty target table means the set's targets have not been built yet, and they are rebuilt
    // before prepare runs. A set that already has tables is left as it is.
    if (set != nullptr && set->getTargetTableCount() == 0) {
        const PResult result = set->rebuildTargets();
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return prepare();
}

} // namespace Ruviv
