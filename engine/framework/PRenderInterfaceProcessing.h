#pragma once

#include "base/PError.h"

#include <cstdint>

namespace Ruviv::Extra {

// Per-frame vertex processing done by a render interface itself, instance by instance. A render
// interface that offers it derives from this class as well; the render-list executor then asks it
// for processing (PRenderInstance::queryHook) instead of letting the instances compute their data.
// The OpenGL back-end offers none. Main thread only.
class PRenderInterfaceProcessing
{
public:
    // Bit of getCapabilities: processing is requested from the interface per instance.
    static constexpr uint32_t kCapabilityProcessPerInstance = 1u << 0;

    PRenderInterfaceProcessing() = default;
    virtual ~PRenderInterfaceProcessing() = default;
    PRenderInterfaceProcessing(const PRenderInterfaceProcessing&) = delete;
    PRenderInterfaceProcessing& operator=(const PRenderInterfaceProcessing&) = delete;

    virtual uint32_t getCapabilities() const = 0;
    // Where and what the interface writes once the processing of a handle the instance's query
    // gave is done; a failure stops the list being drawn.
    [[nodiscard]] virtual PResult getProcessNotify(uintptr_t handle, uint32_t*& address, uint32_t& value) = 0;
    // Gives a processing handle back.
    [[nodiscard]] virtual PResult releaseProcess(uintptr_t handle) = 0;
};

} // namespace Ruviv::Extra
