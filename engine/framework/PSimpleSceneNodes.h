#pragma once

#include "base/PError.h"

namespace Ruviv {

class PCameraNode;
class PLightNode;
class PNode;

namespace Extra {

// Lights and cameras made under a node, each in the node's database with a name made unique from
// a fixed base. Each returns the new node, or null (parent null, or the creation failed). Main
// thread, holding the parent's database.

// A light named `name` added as the parent's first child; result (may be null) says why not.
PLightNode* createChildLightNode(PNode* parent, const char* name, PResult* result);
// Sets the red, green and blue of the light's colour; its fourth component stays.
void setLightColour(PLightNode* light, float red, float green, float blue);
// A light ("simpleLight") moved by (x, y, z) from its local position, of colour (red, green, blue).
PLightNode* createSimpleLight(PNode* parent, float x, float y, float z, float red, float green, float blue);
// A perspective camera ("simpleCamera") moved by (x, y, z) from its local position.
PCameraNode* createSimpleCamera(PNode* parent, float x, float y, float z);
// An orthographic camera ("simpleFullScreenCamera") of bounds -1..1 both ways and depth -1..1, so
// screen-space geometry fills it.
PCameraNode* createSimpleFullScreenCamera(PNode* parent);

} // namespace Extra

} // namespace Ruviv
