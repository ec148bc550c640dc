/*
 * Ties an engine object to the device data that each render interface makes for it. bind looks up
 * a record by interface id, creates the data on first use and later passes the gathered dirty mask
 * to an update; unbind and releaseBindings hand the data back. The records form a chain whose
 * first element lives inside the object, so a single binding needs no allocated record. Local data
 * is switched through setLocalData and may be dropped after a bind. Flags and allocation strategy
 * share one word, which load, save and cloneUserData carry over.
 */
#include "render/PRenderInterfaceBound.h"

#include "base/PMemory.h"
#include "core/PParser.h"
#include "core/PRuviv.h"
#include "render/PRenderInterface.h"

#include <new>

namespace Ruviv {

namespace {

uint32_t localDataAttributeId = 0;
uint32_t isRenderTargetAttributeId = 0;
uint32_t allocateSystemAttributeId = 0;
uint32_t prioritizeReadAttributeId = 0;
uint32_t automaticBindAttributeId = 0;
uint32_t discardLocalAfterBindAttributeId = 0;
uint32_t allocationStrategyAttributeId = 0;

// Each entry carries the address of its id variable, and load and save read the ids through those
// same variables. An attribute added here also needs a row in kFlagAttributes or handling of its
// own.
const PAttributeDescriptor kBoundAttributes[] = {
    {"localData", &localDataAttributeId, PAttributeType::Integer},
    {"isRenderTarget", &isRenderTargetAttributeId, PAttributeType::Integer},
    {"allocateSystem", &allocateSystemAttributeId, PAttributeType::Integer},
    {"prioritizeRead", &prioritizeReadAttributeId, PAttributeType::Integer},
    {"automaticBind", &automaticBindAttributeId, PAttributeType::Integer},
    {"discardLocalAfterBind", &discardLocalAfterBindAttributeId, PAttributeType::Integer},
    {"allocationStrategy", &allocationStrategyAttributeId, PAttributeType::Integer},
};

// The flag attributes in file order with their loading defaults. The allocation strategy loads
// as 64 although a new object holds 0.
struct FlagAttribute
{
    uint32_t* id;
    uint32_t bit;
    // Taken when the attribute is absent, and also used by save, which leaves out a value equal to
    // it. Changing one alters the meaning of files already written.
    int32_t loadDefault;
};
const FlagAttribute kFlagAttributes[] = {
    {&localDataAttributeId, PRenderInterfaceBound::kLocalData, 1},
    {&isRenderTargetAttributeId, PRenderInterfaceBound::kIsRenderTarget, 0},
    {&allocateSystemAttributeId, PRenderInterfaceBound::kAllocateSystem, 0},
    {&prioritizeReadAttributeId, PRenderInterfaceBound::kPrioritizeRead, 1},
    {&automaticBindAttributeId, PRenderInterfaceBound::kAutomaticBind, 1},
    {&discardLocalAfterBindAttributeId, PRenderInterfaceBound::kDiscardLocalAfterBind, 0},
};
constexpr int32_t kAllocationStrategyLoadDefault = 64;

// One instance serves as the initial manager of all objects, so it must keep no per-object state.
PRenderInterfaceBound::PLocalDataManagerCore coreLocalDataManager;

} // namespace

PClassDescriptor PRenderInterfaceBound::classDescriptor("RENDERINTERFACEBOUND", nullptr, &PObject::classDescriptor,
                                                        kBoundAttributes,
                                                        sizeof(kBoundAttributes) / sizeof(kBoundAttributes[0]));

PResult PRenderInterfaceBound::PLocalDataManagerCore::releaseLocalData(PRenderInterfaceBound*, void* block)
{
    PMemory::freeAligned(block);
    return PE_RESULT_NO_ERROR;
}

PResult PRenderInterfaceBound::PLocalDataManagerCore::reserveLocalData(PRenderInterfaceBound*, void*)
{
    return PE_RESULT_NO_ERROR;
}

PRenderInterfaceBound::PLocalDataManager& PRenderInterfaceBound::getCoreLocalDataManager()
{
    return coreLocalDataManager;
}

PRenderInterfaceBound::PRenderInterfaceBound(PDatabase* database, const char* name)
    : PObject(database, name), localDataManager(&coreLocalDataManager)
{
}

PRenderInterfaceBound::~PRenderInterfaceBound()
{
    // The first record is a member and goes with the object; only chained ones were allocated.
    // Handles are not released here, so releaseBindings has to run earlier.
    PBinding* chained = firstBinding.next;
    while (chained != nullptr) {
        PBinding* next = chained->next;
        chained->~PBinding();
        PMemory::freeAligned(chained);
        chained = next;
    }
}

void PRenderInterfaceBound::releaseBindings()
{
    for (PBinding* binding = &firstBinding; binding != nullptr; binding = binding->next) {
        if (binding->renderInterfaceId != 0 && binding->handle != nullptr) {
            // Looking the interface up by id covers one destroyed before this object: the lookup
            // gives null and the handle is only forgotten.
            if (PRenderInterface* renderInterface = PRenderInterface::findRenderInterface(binding->renderInterfaceId)) {
                releaseRenderInterfaceData(*renderInterface, binding->handle);
            }
        }
        binding->handle = nullptr;
        // Chained records stay linked, but with id 0, which no lookup from bind or unbind asks
        // for.
        binding->renderInterfaceId = 0;
    }
}

void PRenderInterfaceBound::releaseLocalBlock(void* block)
{
    (void)localDataManager->releaseLocalData(this, block);
}

PRenderInterfaceBound::PBinding* PRenderInterfaceBound::findBindingRecord(uint32_t renderInterfaceId)
{
    for (PBinding* binding = &firstBinding; binding != nullptr; binding = binding->next) {
        if (binding->renderInterfaceId == renderInterfaceId) {
            return binding;
        }
    }
    return nullptr;
}

const PRenderInterfaceBound::PBinding* PRenderInterfaceBound::findBinding(uint32_t renderInterfaceId) const
{
    // An id of 0 would match an unused record, so it is filtered out before the search.
    return renderInterfaceId == 0 ? nullptr
                                  : const_cast<PRenderInterfaceBound*>(this)->findBindingRecord(renderInterfaceId);
}

// The record inside the object always holds the newest binding: an occupied one moves into a new
// chained record right behind it first.
bool PRenderInterfaceBound::addBinding(uint32_t renderInterfaceId, PRenderInterfaceBoundData* handle)
{
    if (firstBinding.renderInterfaceId != 0) {
        void* block = PMemory::allocate(sizeof(PBinding));
        if (block == nullptr) {
            return false;
        }
        // The copy takes over the old next link, so the rest of the chain stays attached. With A
        // first and B chained, adding C gives C, A, B.
        auto* moved = new (block) PBinding(firstBinding);
        firstBinding.next = moved;
    }
    firstBinding.handle = handle;
    firstBinding.renderInterfaceId = renderInterfaceId;
    firstBinding.dirtyMask = 0;
    return true;
}

void PRenderInterfaceBound::removeBinding(PBinding* binding)
{
    if (binding == &firstBinding) {
        PBinding* second = firstBinding.next;
        if (second == nullptr) {
            firstBinding = PBinding{};
            return;
        }
        // The member cannot be freed, so the second record is copied over it, next link included,
        // and its allocation goes instead. Pointers to the second record are invalid afterwards.
        firstBinding = *second;
        second->~PBinding();
        PMemory::freeAligned(second);
        return;
    }
    for (PBinding* previous = &firstBinding; previous->next != nullptr; previous = previous->next) {
        if (previous->next == binding) {
            previous->next = binding->next;
            binding->~PBinding();
            PMemory::freeAligned(binding);
            return;
        }
    }
}

void PRenderInterfaceBound::discardLocalAfterBind()
{
    // The keep setting wins over the discard flag. bind calls this only after a create or update,
    // so those still find the local data in place.
    if (isDiscardLocalAfterBind() && !getKeepLocalData()) {
        (void)setLocalData(false);
    }
}

PRenderInterfaceBoundData* PRenderInterfaceBound::bind(PRenderInterface& renderInterface)
{
    PBinding* binding = findBindingRecord(renderInterface.getId());
    if (binding == nullptr) {
        PRenderInterfaceBoundData* handle = createRenderInterfaceData(renderInterface);
        if (handle == nullptr) {
            return nullptr;
        }
        if (!addBinding(renderInterface.getId(), handle)) {
            // Without a record nothing would release this data later, so it goes back at once.
            releaseRenderInterfaceData(renderInterface, handle);
            return nullptr;
        }
        discardLocalAfterBind();
        return handle;
    }
    // A clean record returns its stored handle without calling the interface. Otherwise the handle
    // is replaced by whatever the update returns.
    if (binding->dirtyMask != 0) {
        if (binding->handle != nullptr) {
            binding->handle = updateRenderInterfaceData(renderInterface, binding->handle, binding->dirtyMask);
        }
        binding->dirtyMask = 0;
        discardLocalAfterBind();
    }
    return binding->handle;
}

void PRenderInterfaceBound::unbind(PRenderInterface& renderInterface)
{
    PBinding* binding = findBindingRecord(renderInterface.getId());
    if (binding == nullptr) {
        return;
    }
    if (binding->handle != nullptr) {
        releaseRenderInterfaceData(renderInterface, binding->handle);
    }
    removeBinding(binding);
}

void PRenderInterfaceBound::markDirty(uint32_t mask)
{
    for (PBinding* binding = &firstBinding; binding != nullptr; binding = binding->next) {
        if (binding->handle != nullptr) {
            binding->dirtyMask |= mask;
        }
    }
}

void PRenderInterfaceBound::markBindingsDirty(bool dataChanged, bool sizeChanged)
{
    // For changed data of the same size the mask is kDirtyAlways | kDirtyData. Bits from earlier
    // calls stay until the next bind, since markDirty only adds.
    markDirty(kDirtyAlways | (dataChanged ? kDirtyData : 0u) | (sizeChanged ? kDirtySize : 0u));
}

PResult PRenderInterfaceBound::setLocalData(bool on)
{
    // Asking for the current state does nothing, so repeated calls neither allocate nor free
    // twice.
    if (on == hasLocalData()) {
        return PE_RESULT_NO_ERROR;
    }
    if (on) {
        flags |= kLocalData;
        return allocateLocalData();
    }
    freeLocalData();
    flags &= ~kLocalData;
    return PE_RESULT_NO_ERROR;
}

PResult PRenderInterfaceBound::setAllocationStrategy(uint32_t strategy)
{
    // The strategy is stored unshifted in the flags word, so a bit outside the mask would
    // overwrite other flags. Such a value is refused and the old strategy stays.
    if ((strategy & ~kAllocationStrategyMask) != 0) {
        return PE_RESULT_OUT_OF_RANGE;
    }
    flags = (flags & ~kAllocationStrategyMask) | strategy;
    return PE_RESULT_NO_ERROR;
}

PResult PRenderInterfaceBound::load(PParser& parser)
{
    for (const FlagAttribute& attribute : kFlagAttributes) {
        int32_t value = attribute.loadDefault;
        (void)parser.getAttributeValue(*attribute.id, &value);
        if (attribute.bit == kLocalData) {
            // Local data needs its memory as well as its bit. With setFlag alone, a later
            // setLocalData(true) would return early with nothing allocated.
            PResult result = setLocalData(value != 0);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        } else {
            setFlag(attribute.bit, value != 0);
        }
    }
    // A loaded value outside the mask is refused by the setter; the present strategy then stays
    // and loading goes on.
    int32_t strategy = kAllocationStrategyLoadDefault;
    (void)parser.getAttributeValue(allocationStrategyAttributeId, &strategy);
    (void)setAllocationStrategy(static_cast<uint32_t>(strategy));
    return PObject::load(parser);
}

PResult PRenderInterfaceBound::save(PParser& parser)
{
    for (const FlagAttribute& attribute : kFlagAttributes) {
        const int32_t value = (flags & attribute.bit) != 0 ? 1 : 0;
        // An object with local data writes nothing for it, while one without writes 0, as the
        // loading default is 1.
        if (value != attribute.loadDefault) {
            PResult result = parser.setAttributeValue(*attribute.id, PAttributeType::Integer, &value);
            if (result != PE_RESULT_NO_ERROR) {
                return result;
            }
        }
    }
    const auto strategy = static_cast<int32_t>(getAllocationStrategy());
    // A new object's strategy of 0 differs from 64 and is therefore written; left out, it would
    // load back as 64.
    if (strategy != kAllocationStrategyLoadDefault) {
        PResult result = parser.setAttributeValue(allocationStrategyAttributeId, PAttributeType::Integer, &strategy);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PObject::save(parser);
}

PResult PRenderInterfaceBound::cloneUserData(PObject* clone, PLinkHandler& handler)
{
    PResult result = PObject::cloneUserData(clone, handler);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    auto* copy = static_cast<PRenderInterfaceBound*>(clone);
    // Must come before the flags are copied: with the bit already equal, setLocalData would return
    // early and the clone would get no allocation.
    result = copy->setLocalData(hasLocalData());
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Copies the whole word, so the allocation strategy comes along with the flags.
    copy->flags = flags;
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
