#pragma once

#include "base/PArrayPolicy.h"
#include "base/PMemory.h"
#include "core/PLinkRequest.h"

namespace Ruviv {

class PObject;

// Element policy for arrays of link fields (T*) of one owner object: a kept link is moved so that
// the link resolver's records and pending requests follow it to its new address, a new link is
// null, a dropped link is released.
template <typename T> struct PArrayLinks : PArrayPlainValues<T*>
{
    explicit PArrayLinks(PObject* owner) : owner(owner) {}

    void move(T*& from, T*& to)
    {
        to = nullptr;
        (void)moveLink(from, to);
    }
    void finalise(T*& link) { (void)releaseLink(owner, link); }

    PObject* owner;
};

// Element policy for records holding a link (member Link) and an owned name (member Name, a char*
// from PMemory::allocate): the link as PArrayLinks, the name moved as a pointer, null when new and
// freed when dropped.
template <typename Entry, typename T, T* Entry::*Link, char* Entry::*Name>
struct PArrayLinksWithNames : PArrayPlainValues<Entry>
{
    explicit PArrayLinksWithNames(PObject* owner) : owner(owner) {}

    void move(Entry& from, Entry& to)
    {
        to.*Link = nullptr;
        (void)moveLink(from.*Link, to.*Link);
        to.*Name = from.*Name;
        from.*Name = nullptr;
    }
    void finalise(Entry& entry)
    {
        PMemory::freeAligned(entry.*Name);
        entry.*Name = nullptr;
        (void)releaseLink(owner, entry.*Link);
    }

    PObject* owner;
};

} // namespace Ruviv
