#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"

#include <cstdint>

namespace Ruviv {

class PDatabase;
class PObject;
class PStream;

// A reader of one file format that becomes a single engine object (an image format becoming a
// texture), registered under the format name with a priority; loadFileWithReaders offers a file to
// the registered readers in ascending priority. The registrant builds the reader (usually a static
// object) and keeps it alive while it is registered. Registration runs on the main thread while no
// file is being loaded (utility initialise and terminate); loading may run on any thread.
class PFileReader : public PNamedListEntry<PFileReader>
{
public:
    // Reads the stream into a new object of the database; null when the data is not of this format
    // or is broken (the reader reports the second).
    using ReadFunction = PObject* (*)(PStream* stream, PDatabase* database);

    // Priorities outside 0-255 are clamped into that range. The name is kept, not copied.
    PFileReader(const char* name, ReadFunction readFunction, int32_t priority);

    uint32_t getPriority() const { return priority; }
    ReadFunction getReadFunction() const { return readFunction; }

    // Reads the stream with this reader. The object, named after the stream's file name (made unique
    // in the database) when the stream has one; null when the reader returned none. result (when
    // given): PE_RESULT_NO_ERROR, or PE_RESULT_INSUFFICIENT_INFORMATION for no object. The caller holds the
    // database's lock.
    PObject* read(PStream* stream, PDatabase* database, PResult* result) const;

private:
    ReadFunction readFunction;
    uint32_t priority;
};

// Inserts the reader before the first registered reader of equal or greater priority; a reader
// already registered stays where it is. PE_RESULT_NO_ERROR, or PE_RESULT_NULL_POINTER_ARGUMENT for null.
[[nodiscard]] PResult registerFileReader(PFileReader* reader);
// Takes the reader out of the list; PE_RESULT_NO_ERROR (also when it was not registered), or
// PE_RESULT_NULL_POINTER_ARGUMENT for null.
[[nodiscard]] PResult unregisterFileReader(PFileReader* reader);
// Whether a reader of that name (compared without regard to letter case) is registered; false for
// null.
bool isFileReaderRegistered(const char* name);
// The registered reader of lowest priority, null when none is.
PFileReader* getFirstFileReader();

// Opens the path for reading (PSearchPath::openStream relative to the database, then once more as a
// "file:" URL) and offers a fresh stream to each registered reader in list order until one returns
// an object, which is named after the file as PFileReader::read does. result (when given):
// PE_RESULT_NO_ERROR; PE_RESULT_NULL_POINTER_ARGUMENT null path; PE_RESULT_NOT_INITIALIZED no reader
// registered; PE_RESULT_FILE_NOT_FOUND the file cannot be opened (later readers are not tried);
// PE_RESULT_INSUFFICIENT_INFORMATION no reader accepted the file. The caller holds the database's lock.
PObject* loadFileWithReaders(const char* path, PDatabase* database, PResult* result);

} // namespace Ruviv
