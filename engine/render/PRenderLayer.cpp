#include "render/PRenderLayer.h"

#include "base/PMemory.h"
#include "base/PMutex.h"
#include "base/PPrint.h"
#include "core/PParser.h"
#include "render/detail/PLocalBlock.h"

#include <cstring>
#include <new>

// Layers are found and created while files load, on several loading threads at once, so the registry
// and the bit counter are guarded by one mutex, and a lookup that creates does so under the same hold
// as its search: two threads meeting a new name get the same layer.
//
// Layer names are copied to the engine heap, not to the small-block pool: layers that the engine did
// not create stay registered after engine terminate has freed the pool, and their names must stay
// readable.

namespace Ruviv {

namespace {

constinit PLayer* registry = nullptr;
// The bit the next layer takes; 0 once all 64 are used.
constinit uint64_t nextMask = 1;

// Never destroyed: layers that are static objects leave the registry in their destructors at exit,
// possibly after this file's own statics are gone.
PMutex& registryMutex()
{
    static PMutex* const mutex = new PMutex;
    return *mutex;
}

PLayer* findUnlocked(const char* name)
{
    for (PLayer* layer = registry; layer != nullptr; layer = layer->getNext()) {
        if (std::strcmp(layer->getName(), name) == 0) {
            return layer;
        }
    }
    return nullptr;
}

bool isRegisteredUnlocked(const PLayer* layer)
{
    for (const PLayer* entry = registry; entry != nullptr; entry = entry->getNext()) {
        if (entry == layer) {
            return true;
        }
    }
    return false;
}

uint32_t layerNameId = 0;
const PAttributeDescriptor kLayerAttributes[] = {
    {"name", &layerNameId, PAttributeType::String},
};

} // namespace

PClassDescriptor PLayerUser::layerClass("LAYER", nullptr, nullptr, kLayerAttributes,
                                        sizeof(kLayerAttributes) / sizeof(kLayerAttributes[0]));

PResult layerMaskAdd(uint64_t& mask, uint64_t bits)
{
    if (layerMaskContains(mask, bits)) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    mask |= bits;
    return PE_RESULT_NO_ERROR;
}

PLayer::~PLayer()
{
    {
        PScopedMutexLock lock(registryMutex());
        removeFromList(registry);
    }
    PMemory::freeAligned(name);
}

PLayer* PLayer::getLayer(const char* name, bool create)
{
    if (name == nullptr) {
        return nullptr;
    }
    PScopedMutexLock lock(registryMutex());
    PLayer* layer = findUnlocked(name);
    if (layer != nullptr || !create) {
        return layer;
    }
    layer = new (std::nothrow) PLayer;
    if (layer == nullptr) {
        return nullptr;
    }
    layer->engineCreated = true;
    if (layer->allocateMask() != PE_RESULT_NO_ERROR || layer->setName(name) != PE_RESULT_NO_ERROR) {
        delete layer;
        return nullptr;
    }
    return layer;
}

PLayer* PLayer::findLayer(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    PScopedMutexLock lock(registryMutex());
    return findUnlocked(name);
}

PLayer* PLayer::getFirstLayer()
{
    PScopedMutexLock lock(registryMutex());
    return registry;
}

void PLayer::deleteEngineCreatedLayers()
{
    PScopedMutexLock lock(registryMutex());
    PLayer* layer = registry;
    while (layer != nullptr) {
        PLayer* next = layer->getNext();
        if (layer->engineCreated) {
            delete layer;
        }
        layer = next;
    }
}

PResult PLayer::allocateMask()
{
    if (mask != 0) {
        return PE_RESULT_SET_ONCE;
    }
    PScopedMutexLock lock(registryMutex());
    if (nextMask == 0) {
        Ruviv::printf("PLayer::allocateMask: all 64 layer bits are in use\n");
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    mask = nextMask;
    nextMask <<= 1;
    return PE_RESULT_NO_ERROR;
}

PResult PLayer::setName(const char* newName)
{
    if (newName == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PScopedMutexLock lock(registryMutex());
    if (findUnlocked(newName) != nullptr) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    size_t length = std::strlen(newName);
    char* copy = static_cast<char*>(PMemory::allocate(length + 1));
    if (copy == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    std::memcpy(copy, newName, length + 1);
    PMemory::freeAligned(name);
    name = copy;
    // A registered layer keeps its place: pushing it again would link it twice.
    if (isRegisteredUnlocked(this)) {
        return PE_RESULT_NO_ERROR;
    }
    return registerLayer();
}

PResult PLayer::registerLayer()
{
    if (name == nullptr) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    PScopedMutexLock lock(registryMutex());
    if (findUnlocked(name) != nullptr) {
        return PE_RESULT_NAME_ALREADY_EXISTS;
    }
    addToList(registry);
    return PE_RESULT_NO_ERROR;
}

bool PLayerUser::hasLayer(const PLayer* layer) const
{
    return layer != nullptr && layerMaskContains(layers, layer->getMask());
}

PResult PLayerUser::addLayer(const PLayer* layer)
{
    if (layer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    return layerMaskAdd(layers, layer->getMask());
}

PResult PLayerUser::addLayerByName(const char* name)
{
    PLayer* layer = PLayer::getLayer(name, true);
    if (layer == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    return addLayer(layer);
}

PResult PLayerUser::load(PParser& parser)
{
    while (parser.getStatus() == PE_RESULT_NO_ERROR && parser.isCurrentElement(&layerClass)) {
        const char* name = nullptr;
        if (!parser.readStringAttribute(layerNameId, name)) {
            printf("PLayerUser::load : a LAYER needs a \"name\"\n");
            return PE_RESULT_CORRUPT_DATA;
        }
        PResult result = addLayerByName(name);
        if (result != PE_RESULT_NO_ERROR) {
            printf("PLayerUser::load : the layer \"%s\" cannot be added: %s\n", name,
                   PError::getErrorString(result));
            return result;
        }
        result = detail::advance(parser, 2, "PLayerUser::load", name);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return parser.getStatus();
}

PResult PLayerUser::save(PParser& parser) const
{
    PResult result = PE_RESULT_NO_ERROR;
    for (PLayer* layer = PLayer::getFirstLayer(); layer != nullptr && result == PE_RESULT_NO_ERROR;
         layer = layer->getNext()) {
        if (!hasLayer(layer)) {
            continue;
        }
        result = parser.beginElement(&layerClass);
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.setAttributeValue(layerNameId, PAttributeType::String, layer->getName());
        }
        if (result == PE_RESULT_NO_ERROR) {
            result = parser.endEmptyElement();
        }
    }
    return result;
}

} // namespace Ruviv
