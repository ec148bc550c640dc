#include "PresentationGLEnvironment.h"

#include "CatalogueTestRoot.h"

#include "Presentation/ContentManager.h"
#include "Presentation/PAnimationTransitionController.h"

#include "Foundation/RootDirectory.h"

#include "framework/FWGLWindow.h"
#include "framework/FWInputRegistry.h"
#include "framework/PApplication.h"
#include "framework/PCoreGLRenderBackEnd.h"
#include "framework/PRenderBackEnd.h"
#include "input/HeadlessInputBackEnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

struct GLState
{
    Platform::HeadlessInputBackEnd input;
    std::unique_ptr<Ruviv::PApplication> application;
    std::unique_ptr<Ruviv::FWGLWindow> window;
    std::string root;
};

GLState& state()
{
    static GLState glState;
    return glState;
}

// One application with a real OpenGL window (SDL's offscreen driver unless the run chose a display)
// for the whole program, since the content catalogue keeps its databases until the process ends; the
// catalogue is made on a root of the program's own.
class GLEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        GLState& s = state();
        PAnimationTransitionController::registerClass();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Ruviv::setInputBackEnd(&s.input);
        Ruviv::installCoreGLRenderBackEnd();
        s.application = std::make_unique<Ruviv::PApplication>();
        s.application->getDisplayInfo().mode = 0;
        s.application->getDisplayInfo().width = PresentationTest::kFrameWidth;
        s.application->getDisplayInfo().height = PresentationTest::kFrameHeight;
        s.window = std::make_unique<Ruviv::FWGLWindow>(0, nullptr, s.application->getDisplayInfo(),
                                                       s.application->getStartupInfo());
        if (!s.window->isInitialised() || s.application->getRenderInterface() == nullptr) {
            std::fprintf(stderr, "no OpenGL window for the presentation tests\n");
            std::abort();
        }
        s.root = PresentationTest::writeCatalogueRoot();
        setRootDirectory("file:" + s.root);
        ContentManager::getInstance().init();
    }

    void TearDown() override
    {
        GLState& s = state();
        // Closing the window shuts the engine down while the program runtime still stands.
        s.window->close();
        s.window.reset();
        s.application.reset();
        Ruviv::setRenderBackEnd(nullptr);
        Ruviv::setInputBackEnd(nullptr);
        std::error_code error;
        std::filesystem::remove_all(s.root, error);
    }
};

testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GLEnvironment);

} // namespace

namespace PresentationTest {

Ruviv::PApplication& getApplication()
{
    return *state().application;
}

const std::string& getCatalogueRootFolder()
{
    return state().root;
}

} // namespace PresentationTest
