#include "core/PStreamOpener.h"

#include "base/PPrint.h"
#include "core/PStream.h"

#include <cstring>
#include <memory>

namespace Ruviv {

namespace {

PStreamOpener* gOpeners = nullptr;

// The opener's prefix names a URL scheme: it must be followed by ':' in the directory, so "file"
// does not claim a directory named "files/..." and "http" does not claim "https:" URLs.
bool matchesScheme(const char* prefix, const char* directory)
{
    size_t length = std::strlen(prefix);
    return std::strncmp(directory, prefix, length) == 0 && directory[length] == ':';
}

} // namespace

PStreamOpener* PStreamOpener::getFirst()
{
    return gOpeners;
}

PResult PStream::registerOpener(PStreamOpener* entry)
{
    if (entry == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    for (PStreamOpener* listed = gOpeners; listed != nullptr; listed = listed->getNext()) {
        if (listed == entry) {
            return PE_RESULT_NO_ERROR;
        }
    }
    entry->addToList(gOpeners);
    return PE_RESULT_NO_ERROR;
}

PResult PStream::unregisterOpener(PStreamOpener* entry)
{
    if (entry == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    (void)entry->removeFromList(gOpeners);
    return PE_RESULT_NO_ERROR;
}

PStream* PStream::openByPrefix(const char* fileName, const char* directory, bool read)
{
    if (directory == nullptr) {
        return nullptr;
    }
    for (PStreamOpener* entry = gOpeners; entry != nullptr; entry = entry->getNext()) {
        if (!entry->isFilter() && entry->openFunction != nullptr &&
            matchesScheme(entry->getPrefix(), directory)) {
            return entry->openFunction(fileName, directory, read);
        }
    }
    return nullptr;
}

PStream* PStream::openWithFilters(const char* fileName, const char* directory, bool read)
{
    std::unique_ptr<PStream> stream(openByPrefix(fileName, directory, read));
    if (!read || stream == nullptr || !stream->isOpen()) {
        return stream.release();
    }
    // Every filter that wraps the stream earns another pass; the passes are limited so that data
    // wrapped in ever more layers (a hostile nested archive) cannot wrap without end.
    for (int pass = 0; pass < kMaximumFilterPasses; ++pass) {
        bool changed = false;
        for (PStreamOpener* entry = gOpeners; entry != nullptr; entry = entry->getNext()) {
            if (!entry->isFilter() || entry->filterFunction == nullptr) {
                continue;
            }
            PStream* filtered = entry->filterFunction(stream.get());
            if (filtered == nullptr) {
                stream->close();
                return nullptr;
            }
            if (filtered != stream.get()) {
                // The wrapping stream owns the one it wraps now.
                (void)stream.release();
                stream.reset(filtered);
                changed = true;
            }
        }
        if (!changed) {
            return stream.release();
        }
    }
    Ruviv::printf("PStream::openWithFilters : %s is still being wrapped after %d filter passes\n",
                  fileName != nullptr ? fileName : "(no name)", kMaximumFilterPasses);
    stream->close();
    return nullptr;
}

} // namespace Ruviv
