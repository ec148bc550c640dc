#include "MenusGLEnvironment.h"

#include "Presentation/ContentManager.h"
#include "Presentation/MainRenderDatabase.h"

#include "Foundation/Localization.h"
#include "Foundation/RootDirectory.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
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
    uint32_t menusLayer = 0;
};

GLState& state()
{
    static GLState glState;
    return glState;
}

std::string writeRoot()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "pimlox-menus-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    const std::filesystem::path root = pattern;
    const std::filesystem::path staged(PIMLOX_STAGED_ROOT);
    const auto options =
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
    for (const char* folder : {"content/shaders", "content/fonts", "content/textures", "content/models",
                               "content/animations", "content/menus", "localization"}) {
        std::filesystem::create_directories(root / folder);
        std::filesystem::copy(staged / folder, root / folder, options);
    }
    std::filesystem::create_directories(root / "content/menus");
    std::filesystem::copy(std::filesystem::path(PIMLOX_TEST_DATA_DIR) / "menus", root / "content/menus",
                          options);
    return root.string();
}

// One application with a real OpenGL window for the whole program (the content catalogue keeps its
// databases until the process ends), on a game root of the program's own.
class GLEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        GLState& s = state();
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        Ruviv::setInputBackEnd(&s.input);
        Ruviv::installCoreGLRenderBackEnd();
        s.application = std::make_unique<Ruviv::PApplication>();
        s.application->getDisplayInfo().mode = 0;
        s.application->getDisplayInfo().width = MenusTest::kFrameWidth;
        s.application->getDisplayInfo().height = MenusTest::kFrameHeight;
        s.window = std::make_unique<Ruviv::FWGLWindow>(0, nullptr, s.application->getDisplayInfo(),
                                                       s.application->getStartupInfo());
        if (!s.window->isInitialised() || s.application->getRenderInterface() == nullptr) {
            std::fprintf(stderr, "no OpenGL window for the menu tests\n");
            std::abort();
        }
        s.root = writeRoot();
        setRootDirectory("file:" + s.root);
        ContentManager::getInstance().init();
        // The main render database from the start, as the game's set-up makes its own before any
        // state: the catalogue keeps each font with the texture its first use loaded there, so a font
        // first used by a fixture's members, before any test pushed a scene, still draws.
        if (Ruviv::PDatabase::createDatabase("menus", nullptr, s.menusLayer) != Ruviv::PE_RESULT_NO_ERROR) {
            std::fprintf(stderr, "no layer database for the menu tests\n");
            std::abort();
        }
        // Nothing loads into it from a file: it is ready at once, for the holds that wait for loading.
        Ruviv::PDatabaseRegistry::getDatabase(s.menusLayer)->setLoaded();
        setMainRenderDatabase(s.menusLayer);
        // The game's own texts, as the shipped menus show them: in English, or in the language
        // PIMLOX_MENU_TEST_LANGUAGE names (the table keeps the first text of a key, so one process
        // shows one language).
        const char* language = std::getenv("PIMLOX_MENU_TEST_LANGUAGE");
        loadLocalization(language != nullptr && language[0] != '\0' ? language : "en");
    }

    void TearDown() override
    {
        GLState& s = state();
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

namespace MenusTest {

Ruviv::PApplication& getApplication()
{
    return *state().application;
}

const std::string& getRootFolder()
{
    return state().root;
}

uint32_t getMenusLayer()
{
    return state().menusLayer;
}

} // namespace MenusTest
