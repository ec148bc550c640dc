/*
 * Provides the default behaviour of animation graph nodes and the depth-first traversals that run
 * over them. visitInputs drives a walk: it calls the context's enter, recurses through the inputs'
 * visit, then calls leave, and a false result unwinds the whole walk. The counting walk gives the
 * array sizes for the populating walk, so both must run over the same unchanged graph. Neither of
 * them stops at a cycle, so the loop-detecting walk has to come first.
 */
#include "animation/PAnimationHierarchyNode.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Ruviv {

namespace {

std::atomic<uint32_t> loopDetectionCounter{0};

// The node's record among `count` records of `size` bytes, or null.
unsigned char* findRecord(unsigned char* records, size_t size, uint32_t count,
                          const PAnimationHierarchyNode* node)
{
    // The pointer is copied out with memcpy because the records are raw bytes of a type unknown
    // here; size must be at least that of a pointer.
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char* record = records + i * size;
        PAnimationHierarchyNode* filed = nullptr;
        std::memcpy(&filed, record, sizeof(filed));
        if (filed == node) {
            return record;
        }
    }
    return nullptr;
}

} // namespace

// No factory is given, because the class has pure virtual methods and cannot be instantiated.
PClassDescriptor PAnimationHierarchyNode::classDescriptor("ANIMATIONHIERARCHYNODE", nullptr,
                                                          &PObject::classDescriptor, nullptr, 0);

PAnimationHierarchyNode::PAnimationHierarchyNode(PDatabase* database, const char* name)
    : PObject(database, name)
{
}

uint32_t PAnimationHierarchyNode::getOutputCount() const
{
    return 1;
}

PObject* PAnimationHierarchyNode::getOutput(uint32_t)
{
    return this;
}

PResult PAnimationHierarchyNode::getOutputName(uint32_t, char* buffer, uint32_t size) const
{
    return copyConnectionName("Output", buffer, size);
}

PResult PAnimationHierarchyNode::copyConnectionName(const char* name, char* buffer, uint32_t size)
{
    if (buffer == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    const size_t length = std::strlen(name);
    // The terminator needs room too: "Output" takes 7 bytes, and a size of 6 fails with the buffer
    // untouched.
    if (size_t(size) < length + 1) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    std::memcpy(buffer, name, length + 1);
    return PE_RESULT_NO_ERROR;
}

bool PAnimationHierarchyNode::visitInputs(PAnimationHierarchyVisitContext& context,
                                          PAnimationHierarchyNode* parent)
{
    if (!context.enter(this, parent)) {
        return false;
    }
    const uint32_t count = getInputCount();
    for (uint32_t i = 0; i < count; ++i) {
        PObject* input = getInput(i);
        // Inputs that are null or not hierarchy nodes are passed over without ending the walk.
        // When an input stops the walk, leave is skipped for this node and for those above it.
        if (input != nullptr && input->isA(&classDescriptor) &&
            !static_cast<PAnimationHierarchyNode*>(input)->visit(context, this)) {
            return false;
        }
    }
    context.leave(this, parent);
    return true;
}

void PAnimationHierarchyVisitContext::leave(PAnimationHierarchyNode*, PAnimationHierarchyNode*) {}

PAnimationHierarchyCountNodes::PAnimationHierarchyCountNodes()
    : timeControllerClass(PClassDescriptor::findByElementName("TIMECONTROLLER")),
      dataSourceClass(PClassDescriptor::findByElementName("ANIMATIONDATASOURCE"))
{
}

bool PAnimationHierarchyCountNodes::enter(PAnimationHierarchyNode* node, PAnimationHierarchyNode*)
{
    // Tested in the same order as in the populating walk, so that both put a node in the same
    // group.
    if (node->isA(timeControllerClass)) {
        ++timeControllerCount;
    } else if (node->isA(dataSourceClass)) {
        ++dataSourceCount;
    }
    return true;
}

PAnimationHierarchyPopulateArrays::PAnimationHierarchyPopulateArrays(
    PAnimationHierarchyNode** timeControllers, void* dataSourceRecords, size_t recordSize)
    : timeControllers(timeControllers), dataSourceRecords(static_cast<unsigned char*>(dataSourceRecords)),
      recordSize(recordSize), timeControllerClass(PClassDescriptor::findByElementName("TIMECONTROLLER")),
      dataSourceClass(PClassDescriptor::findByElementName("ANIMATIONDATASOURCE"))
{
}

bool PAnimationHierarchyPopulateArrays::enter(PAnimationHierarchyNode* node, PAnimationHierarchyNode*)
{
    if (node->isA(timeControllerClass)) {
        PAnimationHierarchyNode** end = timeControllers + timeControllerCount;
        PAnimationHierarchyNode** found = std::find(timeControllers, end, node);
        if (found != end) {
            // Moves the node behind all others and keeps their order. If N has inputs A and B, and
            // B has input A, the entries are N, A, B, A: the array goes from N, A, B to N, B, A.
            // Read backwards, A comes before B, and B before N.
            std::rotate(found, found + 1, end);
        } else {
            *end = node;
            ++timeControllerCount;
        }
    } else if (node->isA(dataSourceClass)) {
        unsigned char* end = dataSourceRecords + dataSourceCount * recordSize;
        unsigned char* found = findRecord(dataSourceRecords, recordSize, dataSourceCount, node);
        if (found != nullptr) {
            std::rotate(found, found + recordSize, end);
        } else {
            // Clears the whole record, then stores the node pointer at its start, where findRecord
            // looks for it.
            std::memset(end, 0, recordSize);
            std::memcpy(end, &node, sizeof(node));
            ++dataSourceCount;
        }
    }
    return true;
}

PAnimationHierarchyDetectLoops::PAnimationHierarchyDetectLoops()
    : stamp(loopDetectionCounter.fetch_add(1) + 1)
{
}

bool PAnimationHierarchyDetectLoops::enter(PAnimationHierarchyNode* node, PAnimationHierarchyNode*)
{
    const bool onPath = node->getVisitMark() == stamp;
    node->setVisitMark(stamp);
    return !onPath;
}

void PAnimationHierarchyDetectLoops::leave(PAnimationHierarchyNode* node, PAnimationHierarchyNode*)
{
    // Any value other than stamp takes the node off the path. With stamp 5 a shared node is left
    // with mark 4, so reaching it again through another parent is no loop.
    node->setVisitMark(stamp - 1);
}

} // namespace Ruviv
