#pragma once

#include "core/PUtility.h"

namespace Ruviv {

// The utility that provides text ("Text", priority 255): it adds the fonts folder to the search
// paths and starts FreeType (the font classes are registered by the framework's engine module);
// terminate closes every font's face before FreeType stops.
class PUtilityText final : public PUtility
{
public:
    PUtilityText();

    // 0 also when FreeType cannot start (every face open fails later).
    [[nodiscard]] PResult initialise() override;
    [[nodiscard]] PResult terminate() override;

    // While initialise has run and terminate has not.
    static bool isInitialised();
};

} // namespace Ruviv
