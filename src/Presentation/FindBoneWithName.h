#pragma once

#include "scene/PTraversal.h"

#include <string>

// A walk over a loaded model that finds its first joint (in walk order) whose name starts with the
// wanted name; the eyes and client objects find the bones they follow with it. Used for one walk.
class FindBoneWithName : public Ruviv::PTraversal
{
public:
    explicit FindBoneWithName(std::string name);

    Ruviv::PTraversalResult preVisit(Ruviv::PNode* node, Ruviv::PTraversalContext* context) override;

    // The joint found, null when none matched.
    Ruviv::PNode* getFound() const { return found; }

private:
    std::string wantedName;
    Ruviv::PNode* found = nullptr;
};
