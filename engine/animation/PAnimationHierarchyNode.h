#pragma once

#include "base/PError.h"
#include "core/PObject.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PAnimationHierarchyVisitContext;
class PParser;

// Type codes of the inputs and outputs of animation graph nodes.
enum PAnimationConnectionType : uint32_t {
    // No such input or output (an index past the end).
    kAnimationConnectionNone = 0,
    // A time, the output of a time controller ("Time").
    kAnimationConnectionTime = 1,
    // An animation: an output of an animation set, a controller's "Animation" input.
    kAnimationConnectionAnimation = 2,
    // Per-target animated values: a data source's "Slot Array" output, blender inputs.
    kAnimationConnectionSlotArray = 3,
};

// A node of the animation graph ("ANIMATIONHIERARCHYNODE", abstract): time controllers,
// controllers, blenders, the target blender and the animation set that feeds them animations. A node
// has named, typed inputs (tracked links to other objects) and outputs, and a visit that walks its
// node inputs for the graph traversals of the network instance. Used on the thread that prepares a
// network instance; traversals must not overlap on one graph.
class PAnimationHierarchyNode : public PObject
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationHierarchyNode(PDatabase* database, const char* name);

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // One output by default, the node itself whatever the index.
    virtual uint32_t getOutputCount() const;
    virtual PObject* getOutput(uint32_t index);
    virtual uint32_t getInputCount() const = 0;
    // Null for an unconnected input or an index past the end.
    virtual PObject* getInput(uint32_t index) const = 0;
    // Connects input `index` through the default link handler (null disconnects); 3 for an index the
    // class does not have.
    [[nodiscard]] virtual PResult setInput(uint32_t index, PObject* object) = 0;
    // kAnimationConnectionNone past the end.
    virtual uint32_t getInputType(uint32_t index) const = 0;
    virtual uint32_t getOutputType(uint32_t index) const = 0;
    // Copy the connection's name and its terminator into `buffer` of `size` bytes: 0, 1 for a null
    // buffer, 3 for an index past the end, 17 for a buffer too small. The default output name is
    // "Output" (null buffer checked first, then the size).
    [[nodiscard]] virtual PResult getInputName(uint32_t index, char* buffer, uint32_t size) const = 0;
    [[nodiscard]] virtual PResult getOutputName(uint32_t index, char* buffer, uint32_t size) const;
    // The traversal contract: false when the context stopped the walk at this node or below it.
    // `parent` is the node the walk came from (null at the start).
    virtual bool visit(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent) = 0;

    // Scratch word of the loop-detecting traversal; 0 at construction, never saved or cloned.
    uint32_t getVisitMark() const { return visitMark; }
    void setVisitMark(uint32_t mark) { visitMark = mark; }

    // Copies `name` and its terminator into `buffer`: 1 for a null buffer, 17 when `size` is too
    // small for both, else 0.
    [[nodiscard]] static PResult copyConnectionName(const char* name, char* buffer, uint32_t size);

protected:
    // The visit every node class performs: enter this node, visit each non-null input that is a
    // hierarchy node in input order (stopping at the first false), then leave.
    bool visitInputs(PAnimationHierarchyVisitContext& context, PAnimationHierarchyNode* parent);

private:
    uint32_t visitMark = 0;
};

// Base of the traversals of the animation graph.
class PAnimationHierarchyVisitContext
{
public:
    PAnimationHierarchyVisitContext() = default;
    virtual ~PAnimationHierarchyVisitContext() = default;
    PAnimationHierarchyVisitContext(const PAnimationHierarchyVisitContext&) = delete;
    PAnimationHierarchyVisitContext& operator=(const PAnimationHierarchyVisitContext&) = delete;

    // Before the node's inputs; false stops the traversal at this node.
    virtual bool enter(PAnimationHierarchyNode* node, PAnimationHierarchyNode* parent) = 0;
    // After the node's inputs.
    virtual void leave(PAnimationHierarchyNode* node, PAnimationHierarchyNode* parent);
};

// Counts time controllers (class "TIMECONTROLLER") and data sources (class "ANIMATIONDATASOURCE")
// once per path that reaches them: upper bounds for the arrays of a populate traversal.
class PAnimationHierarchyCountNodes final : public PAnimationHierarchyVisitContext
{
public:
    PAnimationHierarchyCountNodes();

    bool enter(PAnimationHierarchyNode* node, PAnimationHierarchyNode* parent) override;

    uint32_t getTimeControllerCount() const { return timeControllerCount; }
    uint32_t getDataSourceCount() const { return dataSourceCount; }

private:
    const PClassDescriptor* timeControllerClass;
    const PClassDescriptor* dataSourceClass;
    uint32_t timeControllerCount = 0;
    uint32_t dataSourceCount = 0;
};

// Files every time controller and data source of a graph once in caller-owned arrays sized by a
// count traversal over the same graph: time controllers as pointers, data sources as records of
// `recordSize` bytes whose first field is the node pointer. A node met again moves to the end, so
// that read from last to first the arrays list every node's inputs before the node.
class PAnimationHierarchyPopulateArrays final : public PAnimationHierarchyVisitContext
{
public:
    PAnimationHierarchyPopulateArrays(PAnimationHierarchyNode** timeControllers, void* dataSourceRecords,
                                      size_t recordSize);

    bool enter(PAnimationHierarchyNode* node, PAnimationHierarchyNode* parent) override;

    uint32_t getTimeControllerCount() const { return timeControllerCount; }
    uint32_t getDataSourceCount() const { return dataSourceCount; }

private:
    PAnimationHierarchyNode** timeControllers;
    unsigned char* dataSourceRecords;
    size_t recordSize;
    const PClassDescriptor* timeControllerClass;
    const PClassDescriptor* dataSourceClass;
    uint32_t timeControllerCount = 0;
    uint32_t dataSourceCount = 0;
};

// Finds cycles: a walk that meets a node still on its current path stops (visit returns false).
// Nodes shared by several paths are entered again. Each context takes a new stamp from a
// process-wide counter (stamps start at 1).
class PAnimationHierarchyDetectLoops final : public PAnimationHierarchyVisitContext
{
public:
    PAnimationHierarchyDetectLoops();

    bool enter(PAnimationHierarchyNode* node, PAnimationHierarchyNode* parent) override;
    void leave(PAnimationHierarchyNode* node, PAnimationHierarchyNode* parent) override;

    uint32_t getStamp() const { return stamp; }

private:
    uint32_t stamp;
};

} // namespace Ruviv
