/*
 * Holds one maker function, which is empty until set; test it before calling.
 */
#include "Application/InGameState.h"

#include <utility>

namespace {

InGameStateMaker registeredMaker;

} // namespace

void setInGameStateMaker(InGameStateMaker maker)
{
    registeredMaker = std::move(maker);
}

const InGameStateMaker& getInGameStateMaker()
{
    return registeredMaker;
}
