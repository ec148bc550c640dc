#pragma once

#include "core/PUtility.h"

namespace Ruviv {

// The utility that lets the engine read files over HTTP: it registers the "http" stream opener
// ("HTTPStream", priority 255). POSIX sockets need no start-up of their own.
class PUtilityHTTPStream final : public PUtility
{
public:
    PUtilityHTTPStream();

    [[nodiscard]] PResult initialise() override;
    [[nodiscard]] PResult terminate() override;
};

} // namespace Ruviv
