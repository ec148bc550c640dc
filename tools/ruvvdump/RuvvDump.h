#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace RuvvDump {

struct Options
{
    // Also list the schema of a binary file: every class with its attributes.
    bool schema = false;
};

// Writes the element tree of an engine database file, binary or XML, as indented text: one line
// per element with its attributes (decoded by their registered types), and for data arrays their
// size. The binary form is walked on its own, independently of the engine's reader, so elements
// and attributes the registry does not know are shown too (by name, with their byte size); the XML
// form is read through the engine's tokenizer, which passes over unknown elements. Needs an
// initialised engine (the registry gives the attribute types).
//
// 0 when the whole file was shown; 6 when it is neither form, does not hold together or (XML) holds
// no element of a registered class, 17 when it ends early (what was shown up to there stays in
// `out`). Names and texts from the file are shown with control bytes escaped; tables are sized by
// the entries the file holds, never by the counts its header claims.
[[nodiscard]] Ruviv::PResult dumpDatabaseFile(const uint8_t* bytes, size_t size, const Options& options,
                                              std::string& out);

} // namespace RuvvDump
