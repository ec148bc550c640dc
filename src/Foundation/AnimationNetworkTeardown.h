#pragma once

namespace Ruviv {
class PAnimationNetworkInstance;
} // namespace Ruviv

// Destroys a cloned animation network: its instance and every animation node it reaches (the target
// blender, the blender's inputs, the nodes of its evaluation order), after cutting every input link
// between those nodes so none is deleted while another still refers to it. A node reached twice is
// deleted once. Null is ignored. Main thread, with the network's database held exclusively.
void destroyAnimationNetwork(Ruviv::PAnimationNetworkInstance* network);
