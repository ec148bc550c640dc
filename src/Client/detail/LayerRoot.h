#pragma once

#include <cstdint>

namespace Ruviv {
class PNode;
} // namespace Ruviv

// The node that carries one sign or bubble of the client world: a plain node named from base (made
// unique in its database) under the root of layer `layer` of the client's top scene, made while that
// database is held. Null without a top scene or when the node cannot be made; with a top scene,
// databaseId receives the layer's database. Main thread only.
Ruviv::PNode* createLayerRoot(const char* base, int32_t layer, uint32_t& databaseId);
// Deletes the node and what hangs below it, holding its database meanwhile; null does nothing.
void destroyLayerRoot(Ruviv::PNode* node, uint32_t databaseId);
