#include "core/PUtility.h"

namespace Ruviv {

namespace {

// Constant-initialised, so utilities constructed by static constructors of any file find the list
// ready before any dynamic initialisation runs.
PUtility* firstUtility = nullptr;

} // namespace

PUtility::PUtility(const char* name, uint32_t priority) : name(name), priority(priority)
{
    PUtility** link = &firstUtility;
    while (*link != nullptr && (*link)->priority < priority) {
        link = &(*link)->next;
    }
    next = *link;
    *link = this;
    listed = true;
}

PUtility::~PUtility()
{
    if (!listed) {
        return;
    }
    for (PUtility** link = &firstUtility; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    next = nullptr;
    listed = false;
}

PUtility* PUtility::getFirst()
{
    return firstUtility;
}

} // namespace Ruviv
