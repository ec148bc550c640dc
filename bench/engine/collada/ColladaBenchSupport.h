#pragma once

// What the COLLADA benchmarks share: the engine started with the COLLADA utilities and the scene and
// render modules, a document loaded into a new database per iteration, the 1.4 import front alone,
// assimp's import of the same bytes (the peer) and a temporary folder for the files a document
// refers to.
#include "base/PError.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <initializer_list>
#include <string>

struct aiScene;

namespace Ruviv {
class PDatabase;
class PStream;
} // namespace Ruviv

namespace Bench {

// Appends the numbers, each with its number of decimals and a space after it.
void appendNumbers(std::string& out, int decimals, std::initializer_list<double> values);

// The document's bytes once per iteration.
void setBytesProcessed(benchmark::State& state, const std::string& bytes);

// Registers the COLLADA utilities and the scene and render modules and starts the engine; false,
// with the benchmark skipped, when it does not start.
bool startColladaEngine(benchmark::State& state);

// A load of a document into a database.
using DatabaseLoad = std::function<Ruviv::PResult(Ruviv::PStream*, Ruviv::PDatabase*)>;

// With the engine started for the benchmark and stopped after it, loads the bytes into a new
// database per iteration under its exclusive lock; the database is removed outside the timing. Each
// load must make the expected object (unless null); the databases open files in the folder ("file:"
// and a path, or null for none); the load is the database's own loadFromStream unless given.
void runDatabaseLoads(benchmark::State& state, const std::string& bytes, const char* expectedObject = nullptr,
                      const char* folder = nullptr, const DatabaseLoad& load = {});

// The 1.4 import front over the bytes per iteration, with the element factory map and the
// small-block pool it needs but no database.
void runImportFront(benchmark::State& state, const std::string& bytes);

// assimp's import of the bytes as a .dae per iteration with the post-processing steps; `accepted`
// says whether the scene holds what the document does.
void runAssimpImports(benchmark::State& state, const std::string& bytes, unsigned steps,
                      const std::function<bool(const aiScene&)>& accepted);

// A new folder in the temporary directory whose name starts with the stem, removed at exit.
std::string temporaryFolder(const char* stem);

} // namespace Bench
