/*
 * Turns a path into an open stream by splitting it at its last separator and trying the directory
 * part against several places in turn; the first stream that opens wins. The search directories
 * and the interned directory texts sit in three lists of one shared state, and each entry is a
 * small-block string owned by its list. The small-block pool must therefore be running before an
 * entry is added and until terminate has freed them. The search lists share a reader-writer lock
 * and the interned list has its own mutex, so interning a directory does not wait for a slow open.
 */
#include "core/PSearchPath.h"

#include "base/PMutex.h"
#include "base/PPlatform.h"
#include "base/PPointerList.h"
#include "base/PSmallBlockPool.h"
#include "core/PDatabase.h"
#include "core/PStream.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>

namespace Ruviv {

namespace {

// Longest path or directory URL handled, terminator included.
constexpr size_t kPathSize = 4096;
// Size of the buffer the current directory is read into.
constexpr size_t kCurrentDirectorySize = 1024;

struct SearchPathState
{
    // Indexed by kInternedDirectories (0), kNormalPriority (1) and kHighPriority (2); the size
    // must keep up with those constants.
    PPointerList lists[3];
    // Guards the two search lists: openStream reads them while it opens files, which may take long
    // (network streams), so readers share the lock.
    std::shared_mutex searchLock;
    // Guards the interned directories.
    PMutex internLock;
};

// Built on first use and never destroyed, so engine terminate may still run from an exit handler
// after the static destructors.
SearchPathState& getState()
{
    // Placement new into static storage means no destructor is registered for the object. The
    // pointer below is a function-local static, so when several threads arrive first, one
    // constructs the state and the others wait.
    alignas(SearchPathState) static unsigned char storage[sizeof(SearchPathState)];
    static SearchPathState* state = new (storage) SearchPathState;
    return *state;
}

// The copy includes the terminator, so "abc" takes 4 bytes. The text must not be null; the result
// is null when the pool has no memory, and otherwise the caller must free it to the same pool or
// hand it to a list.
char* copyText(const char* text)
{
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(PSmallBlockPool::allocate(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

// Copies the first length characters and terminates them. One byte is kept for the terminator, so
// a buffer of 4096 takes at most 4095 characters; a longer part is refused with an empty buffer
// instead of being cut. The size must be at least 1.
bool copyPart(char* buffer, size_t size, const char* text, size_t length)
{
    if (length >= size) {
        buffer[0] = '\0';
        return false;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return true;
}

// One attempt: a stream that was made but did not open is closed and deleted at once.
PStream* tryOpen(const char* fileName, const char* directory, uint32_t flags)
{
    bool read = (flags & PSearchPath::kOpenRead) != 0;
    std::unique_ptr<PStream> stream((flags & PSearchPath::kOpenWithoutFilters) != 0
                                        ? PStream::openByPrefix(fileName, directory, read)
                                        : PStream::openWithFilters(fileName, directory, read));
    if (stream != nullptr && !stream->isOpen()) {
        stream->close();
        return nullptr;
    }
    // Passes ownership to the caller, or null when no stream was made.
    return stream.release();
}

// A joined directory that does not fit the buffer counts as a miss, so the search goes on to the
// next place.
PStream* tryOpenIn(const char* fileName, const char* directory, const char* subDirectory, uint32_t flags)
{
    char joined[kPathSize];
    if (!PSearchPath::joinPath(joined, sizeof(joined), directory, subDirectory)) {
        return nullptr;
    }
    return tryOpen(fileName, joined, flags);
}

// Tries the entries in list order. The lock is held through each open because the directory text
// belongs to the list, and removeSearchPath could otherwise free it while an opener reads it.
PStream* openFromSearchPaths(int list, const char* fileName, const char* subDirectory, uint32_t flags)
{
    SearchPathState& state = getState();
    std::shared_lock<std::shared_mutex> guard(state.searchLock);
    for (PPointerList::Iterator it(state.lists[list]); it.isValid(); it.next()) {
        if (PStream* stream = tryOpenIn(fileName, static_cast<const char*>(it.get()), subDirectory, flags)) {
            return stream;
        }
    }
    return nullptr;
}

// Relies on popFront giving null for an empty list, which works because null texts are not stored.
// The caller holds the lock that guards the list.
void freeEntries(PPointerList& list)
{
    while (void* text = list.popFront()) {
        PSmallBlockPool::free(text);
    }
}

} // namespace

const char* PSearchPath::findLastSeparator(const char* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    return slash > backslash ? slash : backslash;
}

bool PSearchPath::joinPath(char* buffer, size_t size, const char* directory, const char* subDirectory)
{
    if (buffer == nullptr || size == 0 || directory == nullptr) {
        return false;
    }
    // snprintf returns the length the whole text needs, so a value of size or more means the text
    // was cut, and the check below turns that into a failure.
    int length;
    if (subDirectory == nullptr || *subDirectory == '\0') {
        length = std::snprintf(buffer, size, "%s", directory);
    } else {
        // A bare scheme takes no separator: "file:" and "content" give "file:content", while
        // "file:/content" and "tex" give "file:/content/tex".
        size_t directoryLength = std::strlen(directory);
        if (directoryLength > 0 && directory[directoryLength - 1] == ':') {
            length = std::snprintf(buffer, size, "%s%s", directory, subDirectory);
        } else {
            length = std::snprintf(buffer, size, "%s%c%s", directory, getPathSeparator(), subDirectory);
        }
    }
    if (length < 0 || static_cast<size_t>(length) >= size) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

// For "tex/a.bin" the file name is "a.bin" and the sub-directory "tex", so a search directory
// "file:/content" is tried as "file:/content/tex". For "file:/content/a.bin" the directory part
// "file:/content" is first tried by itself as a URL. A path without a separator leaves sub null,
// and each search directory is then used as it stands. Null comes back for a null path, for a
// directory part that does not fit the buffer, and when no place has the file.
PStream* PSearchPath::openStream(const char* path, uint32_t flags, const char* relativeDirectory)
{
    if (path == nullptr) {
        return nullptr;
    }
    const char* separator = findLastSeparator(path);
    char subDirectory[kPathSize];
    const char* fileName = path;
    const char* sub = nullptr;
    if (separator != nullptr) {
        if (!copyPart(subDirectory, sizeof(subDirectory), path, static_cast<size_t>(separator - path))) {
            return nullptr;
        }
        fileName = separator + 1;
        sub = subDirectory;
        // A path with a scheme is a URL: its directory part names the opener.
        if (std::strchr(path, ':') != nullptr) {
            if (PStream* stream = tryOpen(fileName, subDirectory, flags)) {
                return stream;
            }
        }
    }
    if (PStream* stream = openFromSearchPaths(kHighPriority, fileName, sub, flags)) {
        return stream;
    }
    if (relativeDirectory != nullptr) {
        if (PStream* stream = tryOpenIn(fileName, relativeDirectory, sub, flags)) {
            return stream;
        }
    }
    return openFromSearchPaths(kNormalPriority, fileName, sub, flags);
}

PStream* PSearchPath::openStream(const char* path, uint32_t flags, const PDatabase* relativeDatabase)
{
    // Without a database the directory is null, which skips the step between the two search lists.
    return openStream(path, flags, relativeDatabase != nullptr ? relativeDatabase->getDirectory() : nullptr);
}

PResult PSearchPath::addSearchPath(const char* directory, bool highPriority)
{
    if (directory == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Copied before the lock is taken, so an allocation does not hold up threads that are
    // searching.
    char* copy = copyText(directory);
    if (copy == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    SearchPathState& state = getState();
    std::unique_lock<std::shared_mutex> guard(state.searchLock);
    // The list owns the copy only once append succeeds; on failure it must be freed here.
    // Duplicates are not checked for, so a directory added twice is stored twice.
    if (state.lists[highPriority ? kHighPriority : kNormalPriority].append(copy) == nullptr) {
        PSmallBlockPool::free(copy);
        return PE_RESULT_OUT_OF_MEMORY;
    }
    return PE_RESULT_NO_ERROR;
}

PResult PSearchPath::removeSearchPath(const char* directory)
{
    if (directory == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    SearchPathState& state = getState();
    std::unique_lock<std::shared_mutex> guard(state.searchLock);
    bool removed = false;
    for (int list : {kNormalPriority, kHighPriority}) {
        // Each pass removes one match and then searches again from the head, because removing an
        // entry ends the use of the iterator that found it. The loop ends after a pass without a
        // match, so duplicates all go.
        for (;;) {
            char* found = nullptr;
            for (PPointerList::Iterator it(state.lists[list]); it.isValid(); it.next()) {
                if (std::strcmp(static_cast<const char*>(it.get()), directory) == 0) {
                    found = static_cast<char*>(it.get());
                    break;
                }
            }
            if (found == nullptr) {
                break;
            }
            state.lists[list].remove(found);
            PSmallBlockPool::free(found);
            removed = true;
        }
    }
    return removed ? PE_RESULT_NO_ERROR : PE_RESULT_INVALID_ARGUMENT;
}

// Equal texts give the same pointer, and that pointer stays good until terminate. The comparison
// is exact: "file:/content" and "file:/content/" become two entries.
const char* PSearchPath::internDirectory(const char* directory)
{
    if (directory == nullptr) {
        return nullptr;
    }
    SearchPathState& state = getState();
    // Held over both the search and the append; otherwise two threads could each miss the same
    // text and add it twice.
    PScopedMutexLock guard(state.internLock);
    PPointerList& interned = state.lists[kInternedDirectories];
    for (PPointerList::Iterator it(interned); it.isValid(); it.next()) {
        if (std::strcmp(static_cast<const char*>(it.get()), directory) == 0) {
            return static_cast<const char*>(it.get());
        }
    }
    char* copy = copyText(directory);
    if (copy == nullptr) {
        return nullptr;
    }
    if (interned.append(copy) == nullptr) {
        PSmallBlockPool::free(copy);
        return nullptr;
    }
    return copy;
}

const PPointerList* PSearchPath::getSearchPathList(int index)
{
    if (index < kInternedDirectories || index > kHighPriority) {
        return nullptr;
    }
    // Hands out the live list without taking a lock, which is why the caller must keep other
    // threads from changing it.
    return &getState().lists[index];
}

void PSearchPath::terminate()
{
    SearchPathState& state = getState();
    {
        // The inner scope releases this lock before internLock is taken, so the two are not held
        // together. The emptied state object remains, and the lists can be filled again after a
        // restart.
        std::unique_lock<std::shared_mutex> guard(state.searchLock);
        freeEntries(state.lists[kNormalPriority]);
        freeEntries(state.lists[kHighPriority]);
    }
    PScopedMutexLock guard(state.internLock);
    freeEntries(state.lists[kInternedDirectories]);
}

PStream* openFileStreamForReading(const char* path, const PDatabase* relativeDatabase)
{
    if (PStream* stream = PSearchPath::openStream(path, PSearchPath::kOpenRead, relativeDatabase)) {
        return stream;
    }
    // openStream has already answered null for a null path; this check keeps it out of the
    // formatting below.
    if (path == nullptr) {
        return nullptr;
    }
    char url[kPathSize];
    int length;
    // With the current directory "/work", "a.bin" becomes "file:/work/a.bin"; a path with a
    // separator, such as "/data/a.bin", becomes "file:/data/a.bin". If the current directory
    // cannot be read, the result is null.
    if (PSearchPath::findLastSeparator(path) == nullptr) {
        char current[kCurrentDirectorySize];
        if (getCurrentDirectory(current, sizeof(current)) != PE_RESULT_NO_ERROR) {
            return nullptr;
        }
        length = std::snprintf(url, sizeof(url), "file:%s/%s", current, path);
    } else {
        length = std::snprintf(url, sizeof(url), "file:%s", path);
    }
    if (length < 0 || static_cast<size_t>(length) >= sizeof(url)) {
        return nullptr;
    }
    // Both forms contain a colon and a separator, the two things openStream looks for before it
    // tries a path as a URL.
    return PSearchPath::openStream(url, PSearchPath::kOpenRead, relativeDatabase);
}

} // namespace Ruviv
