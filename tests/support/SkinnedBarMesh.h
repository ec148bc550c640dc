#pragma once

#include "core/PDatabase.h"
#include "render/PRenderDataSource.h"

#include <cstdint>
#include <string>

namespace TestSupport {

// The jointed bar the skinning scenes draw: `columns` (at least 2) pairs of vertices from x = 0 to
// x = 2 at y = -0.2 and 0.2, all facing +z, weighted from joint 0 to joint 1 between x = 0.5 and
// x = 1.5, and its triangles. Made in `database` as the data source `name` (skinnable positions and
// normals, skin weights, byte skin indices) with its 16-bit index source `name` + "Indices". Null
// when any step fails.
Ruviv::PRenderDataSource* makeSkinnedBarMesh(Ruviv::PDatabase* database, const std::string& name, uint16_t columns);

} // namespace TestSupport
