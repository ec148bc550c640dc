#pragma once

#include "base/PSimpleList.h"

namespace Ruviv {

class PStream;

// One entry of the stream registry (PStream::registerOpener): an opener makes the streams of one
// URL prefix ("file", "http"); an entry without prefix is a filter, offered every stream freshly
// opened for reading. The registrant builds the entry (usually a static object) and keeps it alive
// while it is registered.
class PStreamOpener : public PNamedListEntry<PStreamOpener>
{
public:
    // A new stream for fileName in the directory URL, opened for reading or writing; it may be
    // closed (the caller tests isOpen and deletes it). Null only when memory runs out.
    using OpenFunction = PStream* (*)(const char* fileName, const char* directory, bool read);
    // The stream to use in place of `stream`: the stream itself, a wrapping stream that now owns
    // it, or null to fail the open (the caller still owns and deletes `stream`).
    using FilterFunction = PStream* (*)(PStream* stream);

    // An opener for URLs "prefix:..." (prefix is kept, not copied).
    PStreamOpener(const char* prefix, OpenFunction openFunction)
        : PNamedListEntry(prefix), openFunction(openFunction)
    {
    }
    // A filter.
    explicit PStreamOpener(FilterFunction filterFunction)
        : PNamedListEntry(nullptr), filterFunction(filterFunction)
    {
    }

    // Null for a filter.
    const char* getPrefix() const { return getName(); }
    bool isFilter() const { return getName() == nullptr; }
    OpenFunction getOpenFunction() const { return openFunction; }
    FilterFunction getFilterFunction() const { return filterFunction; }

    // The list of registered entries, newest first; null when none.
    static PStreamOpener* getFirst();

private:
    friend class PStream;

    OpenFunction openFunction = nullptr;
    FilterFunction filterFunction = nullptr;
};

} // namespace Ruviv
