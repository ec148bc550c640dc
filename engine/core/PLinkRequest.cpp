/*
 * Supplies the memory behind link requests and clone link requests. Class-level new and delete
 * draw the requests from two process-wide freelists, while each link text is copied into the
 * small-block pool. initLinkRequestFreelists must run before the first request is made, because
 * until then operator new yields null and the proxies' create functions pass that null on.
 */
#include "core/PLinkRequest.h"

#include "base/PFreelistAllocator.h"
#include "base/PMemory.h"
#include "base/PSmallBlockPool.h"
#include "core/PObject.h"

#include <cstring>
#include <new>

namespace Ruviv {

namespace {

// Loading threads make and free link requests too, so their freelist is locked; clone link
// requests live on the cloning thread alone.
PThreadSafeFreelistAllocator* linkRequests = nullptr;
PFreelistAllocator* cloneLinkRequests = nullptr;

// Measured with PObject as the target type, since T changes only the type of a stored pointer and
// not the size of a request.
constexpr size_t kLinkRequestSize = sizeof(PLinkRequest<PObject>);
constexpr size_t kCloneLinkRequestSize = sizeof(PCloneLinkRequest<PObject>);

// Takes the pointer by reference so that the file's own variable becomes null, which the other
// functions test. The destructor is called by hand because the freelist was built with placement
// new in PMemory memory.
template <typename Allocator> void destroyFreelist(Allocator*& freelist)
{
    if (freelist != nullptr) {
        freelist->~Allocator();
        PMemory::freeAligned(freelist);
        freelist = nullptr;
    }
}

} // namespace

PLinkRequestBase::PLinkRequestBase(PObject* owner, const char* text) : owner(owner)
{
    if (text == nullptr) {
        return;
    }
    size_t size = std::strlen(text) + 1;
    this->text = static_cast<char*>(PSmallBlockPool::allocate(size));
    // A constructor cannot return an error, so the flag carries it: createLinkRequest reads
    // hasTextCopy and deletes the request.
    if (this->text == nullptr) {
        textCopied = false;
        return;
    }
    std::memcpy(this->text, text, size);
}

PLinkRequestBase::~PLinkRequestBase()
{
    PSmallBlockPool::free(text);
}

void* PLinkRequestBase::operator new(size_t size) noexcept
{
    // Because the operator is noexcept, a null result makes the new-expression skip the
    // constructor.
    if (linkRequests == nullptr || size > linkRequests->getElementSize()) {
        return nullptr;
    }
    return linkRequests->allocate();
}

void PLinkRequestBase::operator delete(void* block) noexcept
{
    if (block != nullptr && linkRequests != nullptr) {
        linkRequests->free(block);
    }
}

void PLinkRequestBase::deleteMany(PLinkRequestBase* const* requests, uint32_t n)
{
    constexpr uint32_t kChunk = 64;
    void* texts[kChunk];
    void* blocks[kChunk];
    // Works in chunks so that the two arrays can stay on the stack: 150 requests go as 64, 64 and
    // 22.
    for (uint32_t first = 0; first < n; first += kChunk) {
        const uint32_t count = n - first < kChunk ? n - first : kChunk;
        for (uint32_t i = 0; i < count; ++i) {
            PLinkRequestBase* request = requests[first + i];
            texts[i] = request->text;
            // The texts go back to the pool together below, not one by one in the destructor.
            request->text = nullptr;
            // Ends the object but keeps its block, which goes back with the rest of the chunk.
            request->~PLinkRequestBase();
            blocks[i] = request;
        }
        PSmallBlockPool::freeMany(texts, count);
        if (linkRequests != nullptr) {
            linkRequests->freeMany(blocks, count);
        }
    }
}

void* PCloneLinkRequestBase::operator new(size_t size) noexcept
{
    if (cloneLinkRequests == nullptr || size > cloneLinkRequests->getElementSize()) {
        return nullptr;
    }
    return cloneLinkRequests->allocate();
}

void PCloneLinkRequestBase::operator delete(void* block) noexcept
{
    if (block != nullptr && cloneLinkRequests != nullptr) {
        cloneLinkRequests->free(block);
    }
}

PLinkRequestBase* PLinkProxyBase::createLinkRequest(PObject*, const char*) const
{
    // Reached by proxies that do not override it, such as PConstLinkProxy. The link resolver
    // reports this null as PE_RESULT_OUT_OF_MEMORY.
    return nullptr;
}

PCloneLinkRequestBase* PLinkProxyBase::createCloneLinkRequest(PObject*, PObject*) const
{
    return nullptr;
}

bool PLinkRequestTraversalCountLinksToObject::visit(PLinkRequestBase* request, PLinkRequestSetKind)
{
    // Compares the field's present value, so a request whose field is still null does not count
    // towards a non-null object. The caller sets the starting count.
    if (request->getTarget() == object) {
        ++*count;
    }
    return true;
}

PResult initLinkRequestFreelists()
{
    if (linkRequests == nullptr) {
        void* memory = PMemory::allocate(sizeof(PThreadSafeFreelistAllocator));
        if (memory == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        linkRequests = new (memory)
            PThreadSafeFreelistAllocator(kLinkRequestSize, kLinkRequestsPerBlock, "PLinkRequests");
    }
    // Tested apart from the first freelist: if this allocation fails, the first one stays, and a
    // later call creates only what is lacking.
    if (cloneLinkRequests == nullptr) {
        void* memory = PMemory::allocate(sizeof(PFreelistAllocator));
        if (memory == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        cloneLinkRequests = new (memory)
            PFreelistAllocator(kCloneLinkRequestSize, kLinkRequestsPerBlock, "PCloneLinkRequests");
    }
    return PE_RESULT_NO_ERROR;
}

void releaseLinkRequestFreelists()
{
    destroyFreelist(linkRequests);
    destroyFreelist(cloneLinkRequests);
}

void trimLinkRequestFreelist()
{
    if (linkRequests != nullptr) {
        linkRequests->releaseFreeBlocks();
    }
}

void trimCloneLinkRequestFreelist()
{
    if (cloneLinkRequests != nullptr) {
        cloneLinkRequests->releaseFreeBlocks();
    }
}

void trimLinkRequestFreelists()
{
    trimLinkRequestFreelist();
    trimCloneLinkRequestFreelist();
}

uint32_t getLinkRequestBlockCount()
{
    return linkRequests != nullptr ? linkRequests->getBlockCount() : 0;
}

uint32_t getCloneLinkRequestBlockCount()
{
    return cloneLinkRequests != nullptr ? cloneLinkRequests->getBlockCount() : 0;
}

} // namespace Ruviv
