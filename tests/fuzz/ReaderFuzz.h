#pragma once

#include "core/PParser.h"
#include "core/PStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Fuzz {

// What a target does with one input: `stream` reads the input's bytes, `database` is fresh.
using InputFunction = void (*)(Ruviv::PDatabase* database, Ruviv::PStream& stream, const uint8_t* data,
                               size_t size);

// The body of every target's LLVMFuzzerTestOneInput: starts the engine once, gives the input to
// `input` in a new database and removes the database again. Always 0.
int runInput(const uint8_t* data, size_t size, InputFunction input);

// Starts the engine once with the scene, render, GL back-end, animation and framework modules (every
// registered class is in the schema the readers map to).
void initialiseOnce();
// Reads the whole element tree the way loaders do: every attribute of every element, and a data
// array of a size taken from the input after some elements, until the parser stops. With a trace,
// everything read is appended to it (elements, attribute values, data and results).
void walk(Ruviv::PParser& parser, const uint8_t* data, size_t size, std::string* trace = nullptr);
// Writes the input to a file of this process named after `stem` in /tmp, for readers that take a
// file name; the path, or empty when the file could not be written.
std::string writeInputFile(const char* stem, const uint8_t* data, size_t size);

} // namespace Fuzz
