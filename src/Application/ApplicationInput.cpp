#include "Application/ApplicationInput.h"

#include "Application/detail/EmptySeam.h"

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
    mutable bool logged = false;
};

NoApplicationInput noInput;
const ApplicationInput* installed = nullptr;

} // namespace

void setApplicationInput(const ApplicationInput* input)
{
    installed = input;
}

const ApplicationInput& applicationInput()
{
    return installed != nullptr ? *installed : noInput;
}
