#pragma once

#include "core/PParser.h"

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// Starts the engine once with the scene, render and animation modules (every registered class is in
// the schema the readers map to).
void initialiseOnce();
// Reads the whole element tree the way loaders do: every attribute of every element, and a data
// array of a size taken from the input after some elements, until the parser stops.
void walk(Ruviv::PParser& parser, const uint8_t* data, size_t size);

} // namespace Fuzz
