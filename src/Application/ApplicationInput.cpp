/*
 * Keeps the installed application input in a slot that falls back to an object reporting no keys
 * and no motion.
 */
#include "Application/ApplicationInput.h"

#include "Application/detail/EmptySeam.h"
#include "Application/detail/SeamSlot.h"

namespace {

class NoApplicationInput final : public ApplicationInput
{
public:
    bool isKeyDown(int) const override
    {
        logEmptySeam(logged, "application input");
        return false;
    }
    void getTickMouseMotion(int& x, int& y) const override
    {
        logEmptySeam(logged, "application input");
        x = 0;
        y = 0;
    }

private:
    // Mutable because the queries are const; both share it.
    mutable bool logged = false;
};

NoApplicationInput noInput;
// Declared after noInput, which must be constructed before the slot refers to it.
SeamSlot<const ApplicationInput> slot(noInput);

} // namespace

void setApplicationInput(const ApplicationInput* input)
{
    slot.install(input);
}

const ApplicationInput& applicationInput()
{
    return slot.get();
}
