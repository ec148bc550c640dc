#pragma once

#include "base/PError.h"

#include <cstddef>
#include <cstdint>

namespace Ruviv {

class PDatabase;
class PPointerList;
class PStream;

// Opens files by path through the stream openers: a path is tried as a URL, then in the
// high-priority search directories, then in the directory of the database that asks (so that a
// database finds its linked files beside it), then in the normal search directories. Also keeps
// the search-directory lists and the table of interned directory texts that databases point into.
//
// A search directory is a directory URL beginning with an opener's scheme, such as "file:/content".
// Any thread; the lists are internally locked. Streams are opened while the lists are read-locked,
// so an opener must not add or remove search directories.
class PSearchPath
{
public:
    // Flags of openStream.
    // Open for reading; clear for writing.
    static constexpr uint32_t kOpenRead = 1;
    // Use the matching opener only, without the stream filters.
    static constexpr uint32_t kOpenWithoutFilters = 2;

    // The lists of getSearchPathList.
    static constexpr int kInternedDirectories = 0;
    static constexpr int kNormalPriority = 1;
    static constexpr int kHighPriority = 2;

    // An open stream on the path, or null (nothing is left open then). The caller closes and
    // deletes the stream. relativeDatabase may be null.
    static PStream* openStream(const char* path, uint32_t flags, const PDatabase* relativeDatabase);
    // The same with the directory URL of the asking database given directly (may be null).
    static PStream* openStream(const char* path, uint32_t flags, const char* relativeDirectory);

    // Appends a copy of the directory URL to the high- or normal-priority list; earlier entries
    // win. PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT for null; PE_RESULT_OUT_OF_MEMORY without
    // memory.
    [[nodiscard]] static PResult addSearchPath(const char* directory, bool highPriority);
    // Removes every entry equal to the directory from both lists. PE_RESULT_NO_ERROR when one was removed,
    // else PE_RESULT_INVALID_ARGUMENT; PE_RESULT_NULL_POINTER_ARGUMENT for null.
    [[nodiscard]] static PResult removeSearchPath(const char* directory);
    // The one shared copy of a directory text, made on first use and kept until terminate; null
    // for null or without memory.
    static const char* internDirectory(const char* directory);
    // One of the lists (kInternedDirectories, kNormalPriority, kHighPriority) of small-block
    // strings; null for another index. Read it only while no thread changes the lists.
    static const PPointerList* getSearchPathList(int index);
    // Frees every list entry (engine terminate). Interned texts become invalid.
    static void terminate();

    // The separator joinPath puts between a directory and what follows it.
    static char getPathSeparator() { return '/'; }
    // The later of the last '/' and the last '\' of the path, or null.
    static const char* findLastSeparator(const char* path);
    // directory + subDirectory, with the separator between them unless the directory ends with
    // ':'; the directory alone for a null or empty subDirectory. False when it does not fit (the
    // buffer is then empty).
    static bool joinPath(char* buffer, size_t size, const char* directory, const char* subDirectory);
};

// openStream for reading; when that finds nothing, the path is tried once more as a "file:" URL:
// relative to the current directory when it has no separator, as given otherwise.
PStream* openFileStreamForReading(const char* path, const PDatabase* relativeDatabase);

} // namespace Ruviv
