#pragma once

#include "animation/PAnimationNetworkInstance.h"

namespace Ruviv {

class PNode;

// The network instance of an animated model ("ANIMATIONNETWORKINSTANCESIMPLEHIERARCHY"): target
// names bind to the scene nodes below one root node by nickname (the part of the name before any
// "#"), names that begin with "#" to objects of the instance's database. Main thread.
class PAnimationNetworkInstanceSimpleHierarchy : public PAnimationNetworkInstance
{
public:
    static PClassDescriptor classDescriptor;

    PAnimationNetworkInstanceSimpleHierarchy(PDatabase* database, const char* name);
    ~PAnimationNetworkInstanceSimpleHierarchy() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // setRoot, setTarget with the default link handler, prepare: the first error.
    [[nodiscard]] PResult bind(PAnimationTargetBlenderController* blender, PNode* root);
    // A new root makes the next prepare bind the targets again. The link's result.
    [[nodiscard]] PResult setRoot(PNode* node);
    PNode* getRoot() const { return root; }

    // 21 without a root, 1 for null arrays. Every binding is cleared; the first node depth-first
    // below and including the root whose nickname equals a name's part before "#" takes that name
    // (a later name with the same part stays unbound); "#" names are then bound in the database.
    // Nothing is reported. 0.
    [[nodiscard]] PResult findTargets(const char* const* names, PAnimationTargetBinding* bindings,
                                      uint32_t count) override;
    // 1 for null; 0 when an object was bound, else 19.
    [[nodiscard]] PResult findTarget(const char* name, PAnimationTargetBinding& binding) override;

    // 6 without "rootOfTarget"; the link request's result; the base load.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    // The clone binds its targets anew below its own root.
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;
    void releaseLinks() override;

private:
    PNode* root = nullptr;
};

} // namespace Ruviv
