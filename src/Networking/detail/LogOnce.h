#pragma once

#include "Foundation/Log.h"

// A log line written the first time it is asked for and never again. Main thread only.
class LogOnce
{
public:
    explicit constexpr LogOnce(const char* text) : text(text) {}

    void write()
    {
        if (!written) {
            written = true;
            Log::write(text);
        }
    }

private:
    const char* text;
    bool written = false;
};
