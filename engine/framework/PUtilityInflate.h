#pragma once

#include "core/PUtility.h"

namespace Ruviv {

// The utility that makes gzip-compressed files readable as plain ones: it registers the inflate
// stream's filter ("Inflate", priority 255).
class PUtilityInflate final : public PUtility
{
public:
    PUtilityInflate();

    [[nodiscard]] PResult initialise() override;
    [[nodiscard]] PResult terminate() override;
};

} // namespace Ruviv
