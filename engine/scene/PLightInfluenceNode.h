#pragma once

#include "scene/PNode.h"

#include <cstdint>

namespace Ruviv {

class PLightInfluenceBehavior;
class PLightNode;

// One light a light influence node names; entries form a list in file order.
struct PLightInfluenceEntry
{
    PLightInfluenceEntry* next = nullptr;
    // Null while the link is unresolved.
    PLightNode* light = nullptr;
};

// A node that decides which lights affect its subtree: its list of light nodes and a behaviour
// ("Replace", "Add" or "Subtract", PLightInfluenceBehavior) combine with the lights a walk brings
// down in the traversal context. It counts as a render node for compile nodes, so compiled subtrees
// hand its context on as well. Main thread, like every node.
class PLightInfluenceNode : public PNode
{
public:
    static PClassDescriptor classDescriptor;
    // Child element of one entry, with the link attribute "influence".
    static PClassDescriptor influenceClass;

    // A node with no lights and the behaviour "Replace".
    PLightInfluenceNode(PDatabase* database, const char* name);
    // Releases the links and frees the entries.
    ~PLightInfluenceNode() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Appends the light and sets the entry's link through the handler. PE_RESULT_SET_ONCE when the
    // light is listed already, PE_RESULT_NULL_POINTER_ARGUMENT for null, PE_RESULT_OUT_OF_MEMORY when no
    // entry can be made; the handler's failure (the entry is removed again).
    [[nodiscard]] PResult addInfluence(PLightNode* light, PLinkHandler& handler);
    // Null keeps no behaviour: the node then passes the inherited lights on.
    void setBehavior(PLightInfluenceBehavior* value) { behavior = value; }
    PLightInfluenceBehavior* getBehavior() const { return behavior; }
    uint32_t getInfluenceCount() const;
    bool hasInfluence(const PLightNode* light) const;
    const PLightInfluenceEntry* getFirstInfluence() const { return influences; }

    // "lightCount" (required), "behavior" (an unknown or missing name keeps "Replace"), the node's
    // part, then one "LIGHTINFLUENCE" per light (PE_RESULT_CORRUPT_DATA when one is missing or has no
    // "influence"; PE_RESULT_OUT_OF_MEMORY when no entry can be made).
    [[nodiscard]] PResult load(PParser& parser) override;
    // "lightCount", "behavior", the node's part, one "LIGHTINFLUENCE" per entry. The first failure.
    [[nodiscard]] PResult save(PParser& parser) override;
    // The node's copy, then addInfluence of every linked light through the handler and the behaviour.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    // The object's links, then every entry's.
    void releaseLinks() override;

    // Both run childContext.
    PTraversalContext* onVisibleTransform(PTraversalContext* context, PVisibleTraversal* traversal) override;
    PTraversalContext* onForcedVisibleTransform(PTraversalContext* context,
                                                PVisibleTraversal* traversal) override;
    bool isVisibleForTraversal(PVisibleTraversal*) override { return true; }
    bool isVisibleRenderNode() const override { return true; }
    // The inherited context for a null context, a disabled node or one without behaviour; else a
    // new context (null when the scratch heap is exhausted) holding the behaviour's lights.
    PTraversalContext* childContext(PTraversalContext* context, uint32_t flag) override;

private:
    // A new empty entry at the end of the list; null without memory.
    PLightInfluenceEntry* appendEntry();
    void removeEntry(PLightInfluenceEntry* entry);
    void freeEntries();

    PLightInfluenceEntry* influences = nullptr;
    PLightInfluenceBehavior* behavior;
};

} // namespace Ruviv
