/*
 * Passes the platform calls of the save services on to the system services and drops what has no
 * use there: the event ids and the results of the start-up step and the update.
 */
#include "Menus/PlatformSaveServices.h"

#include "Menus/System.h"

bool PlatformSaveServices::isSystemBusy()
{
    return system.isBusy();
}

bool PlatformSaveServices::isSystemInitialised()
{
    return system.isInitialized();
}

void PlatformSaveServices::initialiseSystem()
{
    system.initialize();
}

void PlatformSaveServices::startUpSystem()
{
    (void)system.startupStep();
}

void PlatformSaveServices::updateSystem(double frameTime)
{
    (void)system.update(static_cast<float>(frameTime));
}

void PlatformSaveServices::showDialogText(const std::wstring& text, int32_t type, DialogCallback* callback,
                                          const std::string& id)
{
    System::showDialogText(callback, type, text, id);
}

void PlatformSaveServices::listen(SystemListener* listener, int32_t)
{
    system.addListener(listener);
}

void PlatformSaveServices::unlisten(SystemListener* listener, int32_t)
{
    system.removeListener(listener);
}

void registerPlatformSaveServices()
{
    // Built on the first call only, so the services registered at that moment are the ones it
    // forwards to.
    static PlatformSaveServices services(System::getInstance(), saveServices());
    setSaveServices(&services);
}
