#pragma once

#include "core/PClassDescriptor.h"

namespace Ruviv {

// Root of the engine's classes with run-time type: every class answers its class descriptor and
// an isA test against another class. Each subclass defines its own static `classDescriptor` and
// returns it from getType.
class PBase
{
public:
    static PClassDescriptor classDescriptor;

    PBase() = default;
    virtual ~PBase() = default;
    PBase(const PBase&) = delete;
    PBase& operator=(const PBase&) = delete;

    // The descriptor of the object's class.
    virtual const PClassDescriptor* getType() const { return &classDescriptor; }
    // True when the object's class is `descriptor` or derives from it (valid after engine
    // initialise gave the classes their ids).
    bool isA(const PClassDescriptor* descriptor) const { return getType()->isA(descriptor); }
};

} // namespace Ruviv
