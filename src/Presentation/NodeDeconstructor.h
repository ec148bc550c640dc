#pragma once

#include "Foundation/Singleton.h"

#include <cstddef>
#include <vector>

namespace Ruviv {
class PNode;
} // namespace Ruviv

// Takes scene nodes no longer wanted, detaches them at once and destroys them later, one per frame, the
// last handed over first, so a burst of removals never stalls a frame. Nodes still queued at exit are
// not destroyed. Main thread only.
class NodeDeconstructor : public Singleton<NodeDeconstructor>
{
public:
    // Detaches the node from its parent; the queue owns it from now on. Null is ignored.
    void add(Ruviv::PNode* node);
    // Once per frame: destroys the node added last, with the shader instances below it.
    void update();

    size_t getQueuedCount() const { return queue.size(); }

private:
    std::vector<Ruviv::PNode*> queue;
};
