#pragma once

#include "support/ParserTestClasses.h"

#include "base/PError.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DatabaseFileTest {

// The database saved to memory in one form.
std::vector<uint8_t> save(Ruviv::PDatabase* database, bool binary);
// loadFromStream of the bytes into the database (under its lock); the database is then marked
// loaded and its pending links are resolved.
Ruviv::PResult load(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(const std::string& text);
std::string textOf(const std::vector<uint8_t>& bytes);

// Every object of the database, one line each in name order: class, name, owner, user data in
// list order (database#name of each target, '*' for owned ones) and the class's own content; and
// the names of its scenes.
std::string describe(Ruviv::PDatabase* database);

// Fills `database` with `count` objects of every concrete engine class and the test object
// class: root nodes (scenes), camera nodes and plain nodes, binary objects of many sizes (also 0), user
// attribute lists with every value type, semantics and texts on both sides of the static limit, and test
// objects whose user data owns lists and binary objects and refers to objects of the same database and of
// `other` (which gets the referred objects too). Deterministic for a seed.
void generate(Ruviv::PDatabase* database, Ruviv::PDatabase* other, uint32_t seed, uint32_t count);

} // namespace DatabaseFileTest
