#pragma once

#include "base/PArrayPolicy.h"
#include "core/PLinkRequest.h"

namespace Ruviv {

class PObject;

namespace detail {

// Element policy for compact arrays of link fields (T*) of one owner object: a kept link is moved
// so that the link resolver's records and pending requests follow it to its new address, a new link
// is null, a dropped link is released. Without keep every old link is released instead of moved.
template <typename T> struct PLinkArrayPolicy : PArrayPlainValues<T*>
{
    PLinkArrayPolicy(PObject* owner, bool keep) : owner(owner), keep(keep) {}

    void move(T*& from, T*& to)
    {
        to = nullptr;
        if (keep) {
            (void)moveLink(from, to);
        } else {
            (void)releaseLink(owner, from);
        }
    }
    void finalise(T*& link) { (void)releaseLink(owner, link); }

    PObject* owner;
    bool keep;
};

} // namespace detail

} // namespace Ruviv
