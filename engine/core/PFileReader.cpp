/*
 * Keeps a priority-ordered linked list of format readers and turns a file into one engine object
 * by trying them in turn. Registration links the caller's own reader objects into gReaders;
 * loadFileWithReaders walks that list until one returns an object. That path and PFileReader::read
 * both name the object from its stream before reporting success through the optional result. The
 * list is walked and changed without a lock, so registration must not overlap a load.
 */
#include "core/PFileReader.h"

#include "core/PObject.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "core/PUniqueName.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace Ruviv {

namespace {

PFileReader* gReaders = nullptr;

void setResult(PResult* result, PResult value)
{
    if (result != nullptr) {
        *result = value;
    }
}

// A name that no other object of the database has, made from the file name taken as plain text.
void nameAfterFile(PObject* object, const PStream* stream, PDatabase* database)
{
    if (stream->getFileName() == nullptr) {
        return;
    }
    // Passing the name through "%s" keeps a '%' in a file name from being taken as a conversion.
    PUniqueName name(database, "%s", stream->getFileName());
    if (name.c_str() != nullptr) {
        // A failed rename does not fail the load; the object is still returned.
        static_cast<void>(object->rename(name.c_str()));
    }
}

PStream* openForReaders(const char* path, PDatabase* database)
{
    if (PStream* stream = PSearchPath::openStream(path, PSearchPath::kOpenRead, database)) {
        return stream;
    }
    char url[4096];
    int length = std::snprintf(url, sizeof(url), "file:%s", path);
    // snprintf returns the untruncated length, so a path of 4090 characters fits (5 + 4090 = 4095)
    // and one of 4091 is refused instead of being opened cut short.
    if (length < 0 || static_cast<size_t>(length) >= sizeof(url)) {
        return nullptr;
    }
    return PSearchPath::openStream(url, PSearchPath::kOpenRead, database);
}

} // namespace

// The priority is clamped while still signed, so -5 becomes 0; cast first, it would turn huge and
// end up as 255.
PFileReader::PFileReader(const char* name, ReadFunction readFunction, int32_t priority)
    : PNamedListEntry(name), readFunction(readFunction),
      priority(static_cast<uint32_t>(std::clamp(priority, 0, 255)))
{
}

PObject* PFileReader::read(PStream* stream, PDatabase* database, PResult* result) const
{
    PObject* object = readFunction != nullptr ? readFunction(stream, database) : nullptr;
    if (object == nullptr) {
        setResult(result, PE_RESULT_INSUFFICIENT_INFORMATION);
        return nullptr;
    }
    nameAfterFile(object, stream, database);
    setResult(result, PE_RESULT_NO_ERROR);
    return object;
}

PResult registerFileReader(PFileReader* reader)
{
    if (reader == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    // Compares addresses, not names: linking the same entry twice would break the chain, while
    // different readers may share a name.
    for (PFileReader* listed = gReaders; listed != nullptr; listed = listed->getNext()) {
        if (listed == reader) {
            return PE_RESULT_NO_ERROR;
        }
    }
    reader->insertByPriority(gReaders, PPriorityTies::NewestFirst);
    return PE_RESULT_NO_ERROR;
}

PResult unregisterFileReader(PFileReader* reader)
{
    if (reader == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    (void)reader->removeFromList(gReaders);
    return PE_RESULT_NO_ERROR;
}

bool isFileReaderRegistered(const char* name)
{
    if (name == nullptr) {
        return false;
    }
    for (PFileReader* listed = gReaders; listed != nullptr; listed = listed->getNext()) {
        if (listed->getName() != nullptr && strcasecmp(listed->getName(), name) == 0) {
            return true;
        }
    }
    return false;
}

PFileReader* getFirstFileReader()
{
    return gReaders;
}

PObject* loadFileWithReaders(const char* path, PDatabase* database, PResult* result)
{
    if (path == nullptr) {
        setResult(result, PE_RESULT_NULL_POINTER_ARGUMENT);
        return nullptr;
    }
    if (gReaders == nullptr) {
        setResult(result, PE_RESULT_NOT_INITIALIZED);
        return nullptr;
    }
    for (const PFileReader* reader = gReaders; reader != nullptr; reader = reader->getNext()) {
        // Each reader gets a stream of its own: the one before may have consumed any part of it.
        std::unique_ptr<PStream> stream(openForReaders(path, database));
        if (stream == nullptr) {
            setResult(result, PE_RESULT_FILE_NOT_FOUND);
            return nullptr;
        }
        // Calls the function directly instead of read(), so one reader's refusal does not write
        // result while others remain to be tried.
        PObject* object = reader->getReadFunction() != nullptr
                              ? reader->getReadFunction()(stream.get(), database)
                              : nullptr;
        if (object != nullptr) {
            nameAfterFile(object, stream.get(), database);
        }
        stream->close();
        if (object != nullptr) {
            setResult(result, PE_RESULT_NO_ERROR);
            return object;
        }
    }
    setResult(result, PE_RESULT_INSUFFICIENT_INFORMATION);
    return nullptr;
}

} // namespace Ruviv
