#include "framework/FWMain.h"

#include "framework/FWApplication.h"
#include "framework/FWGLWindow.h"

#include "base/PPrint.h"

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
    bool started = window->isInitialised();
    for (;;) {
        application->beginInputFrame();
        if (!window->pumpMessages()) {
            break;
        }
        window->update();
        window->frame();
    }
    delete window;
    return started ? 0 : 1;
}

} // namespace Ruviv
