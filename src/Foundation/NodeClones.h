#pragma once

#include "core/PDatabaseClone.h"

#include <string>

namespace Ruviv {
class PClassDescriptor;
class PDatabase;
class PNode;
class PObject;
} // namespace Ruviv

// A scene cloner that clones every object a link points at, transitively, into the target database,
// so the copy shares nothing with the source. Character animation copies animation sets with it, and
// cloneNodeDeep copies loaded scenes. One thread, holding both databases.
class PDatabaseDeepClone : public Ruviv::PSceneCloner
{
public:
    PDatabaseDeepClone(Ruviv::PDatabase* sourceDatabase, Ruviv::PDatabase* targetDatabase);

    bool shouldCloneTarget(const Ruviv::PClassDescriptor* descriptor) const override;
};

// A scene cloner that also clones the shader instances it meets, so the copy gets materials of its own.
class PDatabaseShaderInstanceClone : public Ruviv::PSceneCloner
{
public:
    PDatabaseShaderInstanceClone(Ruviv::PDatabase* sourceDatabase, Ruviv::PDatabase* targetDatabase);

    bool shouldCloneTarget(const Ruviv::PClassDescriptor* descriptor) const override;
};

// Scene copies between the game's databases. Main thread; the caller holds the node's database shared
// and the target exclusively.

// The object when it is a scene node (or of a class derived from one), else null; null for null.
Ruviv::PNode* castToNode(Ruviv::PObject* object);
// A copy of the node and everything it links to in the target database (PDatabaseDeepClone); null for
// a null node or when the copy fails.
Ruviv::PNode* cloneNodeDeep(Ruviv::PNode* node, Ruviv::PDatabase* target);
// A copy of the node's scene with shader instances of its own (PDatabaseShaderInstanceClone); null for
// a null node or when the copy fails.
Ruviv::PNode* cloneNodeWithShaderInstances(Ruviv::PNode* node, Ruviv::PDatabase* target);
// Loads the database file at path (relative to the target database's directory) unless it is loaded
// already, waits for the engine's pending loads, deep-copies its object "RootNode" into the target and
// releases the loaded database. Null when the file cannot be loaded or holds no node "RootNode"; the
// loaded database is released either way. The caller holds the target exclusively.
Ruviv::PNode* loadRootNodeClone(const std::string& path, Ruviv::PDatabase* target);
