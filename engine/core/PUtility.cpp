#include "core/PUtility.h"

namespace Ruviv {

namespace {

// Constant-initialised, so utilities constructed by static constructors of any file find the list
// ready before any dynamic initialisation runs.
PUtility* firstUtility = nullptr;

} // namespace

PUtility::PUtility(const char* name, uint32_t priority) : name(name), priority(priority)
{
    insertByPriority(firstUtility, PPriorityTies::NewestFirst);
}

PUtility::~PUtility()
{
    (void)removeFromList(firstUtility);
}

PUtility* PUtility::getFirst()
{
    return firstUtility;
}

} // namespace Ruviv
