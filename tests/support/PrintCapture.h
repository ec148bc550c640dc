/*
 * Gathers engine print output into one string: the object registers itself as the print callback
 * on construction, print appends under the mutex, and text returns a copy made under the same
 * mutex, so later prints leave it unchanged.
 */
#pragma once

#include "base/PPrint.h"

#include <mutex>
#include <string>

namespace TestSupport {

// Collects everything the engine prints while it lives, from any thread.
class PrintCapture final : public Ruviv::PPrintfCallback
{
public:
    PrintCapture() { Ruviv::setPrintCallback(this); }
    ~PrintCapture() override { Ruviv::resetPrintCallback(); }
    PrintCapture(const PrintCapture&) = delete;
    PrintCapture& operator=(const PrintCapture&) = delete;

    void print(const char* text) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        captured += text;
    }

    std::string text()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return captured;
    }

private:
    std::mutex mutex;
    std::string captured;
};

} // namespace TestSupport
