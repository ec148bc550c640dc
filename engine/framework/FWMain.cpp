/*
 * Runs the current application from window creation to window deletion. Each turn of the loop
 * starts an input frame, handles window events, updates, draws and then sleeps for as long as the
 * pacer asks.
 */
#include "framework/FWMain.h"

#include "framework/FWApplication.h"
#include "framework/FWGLWindow.h"

#include "framework/FWFramePacer.h"

#include "base/PPrint.h"

#include <chrono>
#include <thread>

namespace Ruviv {

int FWMain(int argc, char** argv)
{
    FWApplication* application = FWApplication::getCurrentApplication();
    if (application == nullptr) {
        Ruviv::printf("FWMain: no application to run\n");
        return 1;
    }
    // The system has split the command line already; the first word after the program name is
    // the application's first argument.
    int words = argc > 0 ? argc - 1 : 0;
    char** first = argc > 0 ? argv + 1 : argv;
    FWGLWindow* window =
        new FWGLWindow(words, first, application->getDisplayInfo(), application->getStartupInfo());
    // Read here because the window is deleted before the return. A failed start still enters the
    // loop, where update closes the window.
    bool started = window->isInitialised();
    FWFramePacer pacer;
    using Clock = std::chrono::steady_clock;
    for (;;) {
        // Comes before pumpMessages, whose mouse events are noted in the application.
        application->beginInputFrame();
        if (!window->pumpMessages()) {
            break;
        }
        window->update();
        window->frame();
        FWFramePacing pacing = application->getFramePacing();
        // Only Display pacing drops to Low in the background; another choice of the application
        // stands.
        if (pacing == FWFramePacing::Display && window->isInBackground()) {
            pacing = FWFramePacing::Low;
        }
        const double now = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        const double wait =
            pacer.afterSwap(now, pacing, window->getRefreshRate(), window->getSwapInterval());
        if (wait > 0.0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    }
    delete window;
    return started ? 0 : 1;
}

} // namespace Ruviv
