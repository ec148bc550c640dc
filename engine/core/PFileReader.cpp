#include "core/PFileReader.h"

#include <strings.h>

#include <algorithm>

namespace Ruviv {

namespace {

PFileReader* gReaders = nullptr;

} // namespace

PFileReader::PFileReader(const char* name, ReadFunction readFunction, int32_t priority)
    : PNamedListEntry(name), readFunction(readFunction),
      priority(static_cast<uint32_t>(std::clamp(priority, 0, 255)))
{
}

PResult registerFileReader(PFileReader* reader)
{
    if (reader == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (PFileReader* listed = gReaders; listed != nullptr; listed = listed->getNext()) {
        if (listed == reader) {
            return PE_RESULT_NO_ERROR;
        }
    }
    PFileReader* previous = nullptr;
    PFileReader* next = gReaders;
    while (next != nullptr && next->priority < reader->priority) {
        previous = next;
        next = next->getNext();
    }
    reader->setNext(next);
    if (previous == nullptr) {
        gReaders = reader;
    } else {
        previous->setNext(reader);
    }
    return PE_RESULT_NO_ERROR;
}

PResult unregisterFileReader(PFileReader* reader)
{
    if (reader == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    PFileReader* previous = nullptr;
    for (PFileReader* listed = gReaders; listed != nullptr; listed = listed->getNext()) {
        if (listed == reader) {
            if (previous == nullptr) {
                gReaders = reader->getNext();
            } else {
                previous->setNext(reader->getNext());
            }
            reader->setNext(nullptr);
            break;
        }
        previous = listed;
    }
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

} // namespace Ruviv
