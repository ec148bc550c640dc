/*
 * Holds the installed save services and hands them out through saveServices, with an object that
 * only logs as the fallback, so callers need no null test.
 */
#include "Application/SaveServices.h"

#include "Application/detail/EmptySeam.h"
#include "Application/detail/SeamSlot.h"

#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"

namespace {

class NoSaveServices final : public SaveServices
{
public:
    void reloadAll() override { logEmptySeam(logged, "save services"); }
    std::string getLevelName(int32_t) const override
    {
        logEmptySeam(logged, "save services");
        return std::string();
    }
    // The callback is not called, so a caller must not depend on an answer.
    void showDialogText(const std::wstring& text, int32_t, DialogCallback*, const std::string& id) override
    {
        logEmptySeam(logged, "save services");
        Log::write("dialog \"" + id + "\" not shown: " + toUtf8(text));
    }

private:
    // Mutable because getLevelName is const and still passes the flag on.
    mutable bool logged = false;
};

NoSaveServices noServices;
SeamSlot<SaveServices> slot(noServices);

} // namespace

void setSaveServices(SaveServices* services)
{
    slot.install(services);
}

SaveServices& saveServices()
{
    return slot.get();
}
