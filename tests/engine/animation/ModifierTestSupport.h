#pragma once

#include "AnimationTestSupport.h"

namespace AnimationTest {

// The engine started with the render and animation modules, so data blocks, render streams and
// the modifier classes can be made and the built-in modifiers and networks exist.
class ModifierFixture : public AnimationFixture
{
protected:
    void SetUp() override;
};

} // namespace AnimationTest
