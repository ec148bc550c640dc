/*
 * Bundles multi-step database work into single calls: loading a file, saving a database under its
 * own name, adding directories built from environment variables, deleting a database with what it
 * depended on, and copying scenes across. Calls given the id of an existing database look it up
 * under a shared lock and use the pointer while that lock lives. Deletion copies the dependency
 * ids under the lock, releases it, and then removes. The two calls that build a directory share
 * one helper, so their "file:" paths follow the same rules.
 */
#include "framework/PDatabaseConveniences.h"

#include "base/PPlatform.h"
#include "base/PPointerList.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "framework/PLinkResolutionWait.h"
#include "scene/PNode.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace Ruviv::Extra {

namespace {

// Longest environment value taken, terminator included.
constexpr size_t kEnvironmentValueSize = 1025;
// Room for "file:" (5), the longest value (1024), the slash and the terminator, which leaves 1069
// characters for the relative path in the worst case.
constexpr size_t kDirectorySize = 2100;

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The variable's value without one trailing separator; 7 when it is not set or too long.
PResult readEnvironmentValue(const char* variable, char (&value)[kEnvironmentValueSize])
{
    if (getEnvironmentVariable(variable, value, sizeof(value)) != PE_RESULT_NO_ERROR) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    const size_t length = std::strlen(value);
    // The length test keeps an empty value from indexing before the array. "/opt/media/" becomes
    // "/opt/media", while "/opt/media//" still ends in one separator.
    if (length != 0 && isSeparator(value[length - 1])) {
        value[length - 1] = '\0';
    }
    return PE_RESULT_NO_ERROR;
}

// "file:" + the variable's value (none without a variable) + "/" + the relative path without one
// leading separator.
PResult makeDirectory(const char* variable, const char* relativePath, char (&directory)[kDirectorySize])
{
    // Zeroed so that a null variable formats as an empty string.
    char value[kEnvironmentValueSize] = {};
    if (variable != nullptr) {
        const PResult result = readEnvironmentValue(variable, value);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    if (isSeparator(relativePath[0])) {
        ++relativePath;
    }
    // snprintf returns the length the full text needs, so a result of 2100 or more means the path
    // was cut, and it is refused. "/opt/media" with "/Scenes/Examples" gives
    // "file:/opt/media/Scenes/Examples".
    const int length = std::snprintf(directory, sizeof(directory), "file:%s/%s", value, relativePath);
    return length >= 0 && static_cast<size_t>(length) < sizeof(directory) ? PE_RESULT_NO_ERROR
                                                                          : PE_RESULT_INSUFFICIENT_DATA;
}

} // namespace

void loadDatabaseFile(const char* fileName, uint32_t* databaseId, bool useLoadingThreads, bool waitForLinks)
{
    // The function returns nothing, so this id is how a caller learns of a failed load; it is
    // zeroed ahead of the early returns.
    if (databaseId != nullptr) {
        *databaseId = 0;
    }
    if (fileName == nullptr) {
        return;
    }
    const std::unique_ptr<PStream> stream(openFileStreamForReading(fileName, nullptr));
    if (stream == nullptr) {
        return;
    }
    uint32_t id = 0;
    const PResult result = PDatabaseRegistry::loadDatabaseFromStream(id, stream.get());
    (void)stream->close();
    // Stored before the wait, so the caller has the id whatever becomes of the links.
    if (databaseId != nullptr) {
        *databaseId = id;
    }
    if (result == PE_RESULT_NO_ERROR && waitForLinks) {
        bool failed = false;
        (void)waitForLinkResolution(&failed, useLoadingThreads, nullptr);
    }
}

PResult saveDatabaseToFile(uint32_t databaseId, bool binary)
{
    // Lives until the function returns, which keeps the database held through the whole save.
    const PDatabaseSharedLock hold(databaseId, false);
    PDatabase* database = hold.getDatabase();
    if (database == nullptr) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    if (database->getName() == nullptr || database->getDirectory() == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    const std::unique_ptr<PStream> stream(
        PStream::openWithFilters(database->getName(), database->getDirectory(), false));
    if (stream == nullptr) {
        return PE_RESULT_ACCESS_DENIED;
    }
    if (!stream->isOpen()) {
        return stream->getStatus();
    }
    PResult result = database->saveToStream(stream.get(), binary);
    // Only a complete save closes the stream, so a failed one leaves the old file in place.
    if (result == PE_RESULT_NO_ERROR && !stream->close()) {
        result = PE_RESULT_UNKNOWN_ERROR;
    }
    return result;
}

PResult addSearchPathFromEnvironment(const char* variable, const char* relativePath, bool highPriority)
{
    if (relativePath == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    char directory[kDirectorySize];
    const PResult result = makeDirectory(variable, relativePath, directory);
    return result != PE_RESULT_NO_ERROR ? result : PSearchPath::addSearchPath(directory, highPriority);
}

uint32_t createExamplesDatabase(const char* name, PResult* result)
{
    char directory[kDirectorySize];
    // A null name skips makeDirectory, and the outcome test below then keeps the unfilled buffer
    // from being read.
    PResult outcome = name == nullptr ? PE_RESULT_NULL_POINTER_ARGUMENT
                                      : makeDirectory(kExampleMediaVariable, kExampleMediaFolder, directory);
    uint32_t id = 0;
    if (outcome == PE_RESULT_NO_ERROR) {
        outcome = PDatabase::createDatabase(name, directory, id);
        // createDatabase takes id by reference, so it is cleared here to keep 0 as the sign of
        // failure.
        if (outcome != PE_RESULT_NO_ERROR) {
            id = 0;
        }
    }
    if (result != nullptr) {
        *result = outcome;
    }
    return id;
}

// The database goes before its dependencies, because one that is still referenced cannot be
// removed. If A uses B and C, which both use D, the attempt on D after B is refused while C refers
// to it, and the one after C can succeed. A cycle ends too, since a database already removed is no
// longer found by its id.
PResult deleteDatabaseAndDependencies(uint32_t databaseId)
{
    std::unique_ptr<uint32_t[]> dependencies;
    uint32_t count = 0;
    {
        const PDatabaseSharedLock hold(databaseId, false);
        const PDatabase* database = hold.getDatabase();
        if (database == nullptr) {
            return PE_RESULT_RESOURCE_UNAVAILABLE;
        }
        count = database->getDependencyCount();
        // The ids are copied now because the database cannot be asked once it is removed. The
        // extra element keeps the array non-empty for a count of 0.
        dependencies.reset(new (std::nothrow) uint32_t[count + 1]);
        if (dependencies == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        // A dependency added since the count was read is left alone.
        (void)database->getDependencies(dependencies.get(), count);
    }
    if (databaseId == PDatabase::findInternalDatabase()) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    // The hold is gone: a held database cannot be deleted.
    const PResult result = PDatabaseRegistry::removeDatabase(databaseId);
    if (result != PE_RESULT_NO_ERROR) {
        return result;
    }
    // Refusals are ignored: a dependency that another database still uses stays, and its own
    // dependencies are then not visited.
    for (uint32_t i = 0; i < count; ++i) {
        (void)deleteDatabaseAndDependencies(dependencies[i]);
    }
    return PE_RESULT_NO_ERROR;
}

PResult importScenes(PNode* targetNode, uint32_t sourceDatabaseId)
{
    if (targetNode == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PDatabase* target = targetNode->getDatabase();
    if (target != nullptr && target->getId() == sourceDatabaseId) {
        return PE_RESULT_INVALID_ARGUMENT;
    }
    const PDatabaseSharedLock hold(sourceDatabaseId, false);
    const PDatabase* source = hold.getDatabase();
    if (source == nullptr) {
        return PE_RESULT_RESOURCE_UNAVAILABLE;
    }
    for (PPointerList::Iterator scene(source->getScenes()); scene.isValid(); scene.next()) {
        auto* root = static_cast<PObject*>(scene.get());
        // The type test has to precede the cast to PNode below, which relies on a clone having the
        // type of its original.
        if (root == nullptr || !root->isA(&PNode::classDescriptor)) {
            continue;
        }
        PObject* copy = nullptr;
        PResult result = root->clone(target, copy);
        if (result == PE_RESULT_NO_ERROR) {
            result = targetNode->addChild(static_cast<PNode*>(copy));
        }
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv::Extra
