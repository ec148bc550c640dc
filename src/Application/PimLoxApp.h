#pragma once

#include "framework/PApplication.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GameContext;
class PimLoxApp;
class State;
class Timer;

// Creates an engine database of that name in the directory that nothing loads into, marked loaded;
// false when it cannot be created.
bool createEmptyDatabase(const char* name, const std::string& directory, uint32_t& id);

// Watches the keyboard focus of the application window: losing it mutes the sound and pauses a level
// being played, gaining it unmutes. Focus is assumed at start.
struct WindowFocusWatcher
{
    bool hadFocus = true;
    PimLoxApp* application = nullptr;

    void update();
};

// The game's application: the framework's skeleton specialised by the game. Construction fills the
// display settings from the user settings; InitApplication starts Steam, the debug values, the
// command-line words, the main render database and the render interface; the first frames run the
// deferred set-up one step each, ending in completeSetup, which makes the render databases and the
// states and chooses the first state. From then on Animate updates every game system at most
// GAME_MAXIMUM_FPS times a second and Render draws the layers of the current state and its popups.
// Built first thing in main; lives until the process ends. Main thread only.
class PimLoxApp : public Ruviv::PApplication
{
public:
    // The display mode the application asks for (1280 x 720, kept at 16:9).
    static constexpr uint32_t kDisplayMode = 5;
    static constexpr uint32_t kIconResourceId = 101;
    static constexpr float kAspect16By9 = 16.0f / 9.0f;

    PimLoxApp();
    ~PimLoxApp() override;

    // The application as a PimLoxApp, null when it is none (or null): what a dynamic_cast answers,
    // from the list of live applications of this class instead of a search of the class tree, as
    // the input devices and the menus ask it every frame. Main thread only.
    static const PimLoxApp* of(const Ruviv::PApplication* application);

    bool InitApplication(char** argv, int argc) override;
    // Set-up step 0; true.
    bool InitScene() override;
    bool Animate() override;
    bool HandleInput() override;
    bool Render() override;
    bool ExitApplication() override;

    // The window's client size changed: keeps the window at 16:9, then hands the size on.
    void onSize(const Ruviv::FWDisplayInfo& info) override;
    void onMouseMove(int x, int y) override;
    void onMouseDelta(int dx, int dy) override;
    void onMouseButton(int button, bool down) override;
    void onMouseWheel(int notches) override;

    // Runs at most one set-up step; called by Animate while set-up is not done.
    void runSetupStep();
    // The last set-up step.
    void completeSetup();
    // Advances the animation clock by dt and updates the animation of every visible database of the
    // render layers.
    void animateDatabases(float dt);
    // Draws one database, clearing depth first when asked; true.
    virtual bool renderDatabase(uint32_t databaseId, bool clearDepth);

    // The developer keys of keyboard 0, each acting once per press; run by HandleInput once set-up is
    // done while DEBUGGING_DISABLE_ALL_DEBUG_STUFF is off.
    void handleDebugKeys();
    // A digit of a level code: the world, then one more digit per level; submitted one second after
    // the last digit, or at once at the third.
    void addLevelCodeDigit(const std::string& digit);
    // Loads the level of the typed code (its first digit, ".", its length) and empties it.
    void submitLevelCode();
    // "1.1" to "5.3" give DEBUGGING_QUICK_LEVEL_LOAD_1_1 to _5_3; any other code "".
    static std::string levelCodeToFile(const std::string& code);
    // Unless file is " ": reads the constants again and asks for the level file with start kind 0.
    void quickLoadLevel(const std::string& file);
    // Refreshes the debug value fields, while DEBUGGING_ENABLE_CONSOLE is on and the debug tools are.
    void updateDebugValues();
    // DEBUGGING_SOAK_TEST_SPEED from the widths of every chunk map of every listed level: the speed in
    // tiles a second that crosses them all in DEBUGGING_SOAK_DURATION minutes.
    void computeSoakSpeed();
    const std::string& getTypedLevelCode() const { return typedLevelCode; }

    bool isSetupDone() const { return setupDone; }
    int32_t getSetupStep() const { return setupStep; }
    uint32_t getMainRenderDatabase() const { return mainRenderDatabase; }
    const std::vector<uint32_t>& getRenderDatabases() const { return renderDatabases; }
    double getPlaytime() const { return playtime; }
    bool isWireframe() const { return wireframe; }
    // The mouse as the hooks recorded it; motion and wheel since the last game tick.
    void getGameMousePosition(int32_t& x, int32_t& y) const;
    void getGameMouseMotion(int32_t& dx, int32_t& dy) const;
    // Down while the left button is held, and for the game tick after a press that was released
    // before the tick saw it: a click of any length counts once.
    bool isGameMouseButtonDown() const { return mouseButton || mousePressedSinceTick; }
    bool wasGameMouseButtonDown() const { return previousMouseButton; }
    int32_t getGameMouseWheel() const { return mouseWheel; }

    // Where the "server" and "client" words put the window on a monitor of that width: the left or
    // the right half at the top, 85 % of the half's width high.
    static Platform::WindowRect getTestWindowPlacement(int monitorWidth, bool server);
    // Shows or hides the mouse cursor over the window.
    static void setMouseCursorVisible(bool visible);
    // Turns vertical sync on or off; a refused interval is logged, and shown in a box in interactive
    // runs.
    void setSwapInterval(bool on);

protected:
    // Whether the application window has the keyboard focus (always under PIMLOX_NONINTERACTIVE=1).
    virtual bool isWindowFocused() const;
    // Resizes the window, keeping its position, so that its client area has the size.
    virtual void resizeWindowClient(uint32_t clientWidth, uint32_t clientHeight);
    // Hands a level request of the debug keys to the in-game state.
    virtual void requestLevel(const std::string& file, int32_t startKind);

private:
    friend struct WindowFocusWatcher;

    void initDisplaySettings();
    void registerDebugValues();
    // The "client" and "server" words: two windows side by side on one monitor.
    void placeTestWindow(bool server);
    void applyWindowMode();
    // The render interface's polygon fill mode: lines while wireframe, else filled.
    void applyPolygonMode();
    // Set-up step 0: the game context and the language.
    void createGameContext();
    void createRenderDatabases();
    void createStates();
    void chooseFirstState();
    // The game update of one tick of dt seconds.
    void tick(float dt);
    void registerState(int32_t id, std::unique_ptr<State> state);

    std::unique_ptr<GameContext> gameContext;
    WindowFocusWatcher focusWatcher;
    double frameTimeAccumulator = 0.0;
    std::unique_ptr<Timer> levelCodeTimer;
    std::string typedLevelCode;
    int32_t debugFps = 0;
    float debugTilesVisible = 0.0f;
    float debugCameraMarkerZoom = 0.0f;
    int32_t debugCameraX = 0;
    int32_t setupStep = 0;
    // Frames that ran a set-up step so far, waiting ones included.
    int32_t setupFrames = 0;
    bool setupDone = false;
    int32_t debugLeftMarkerX = 0;
    int32_t debugRightMarkerX = 0;
    float debugMusicDelta = 0.0f;
    int32_t debugLeftMarkerRange = 0;
    int32_t debugRightMarkerRange = 0;
    std::string debugLeftMarkerCue;
    std::string debugRightMarkerCue;
    float debugTrackVolumes[7] = {};
    float debugCrossfadeVolume = 0.0f;
    float debugInputX = 0.0f;
    float debugInputY = 0.0f;
    int32_t debugFins = 0;
    int32_t debugHeaderCount = 0;
    std::vector<uint32_t> renderDatabases;
    // The states' render layers as the frame last read them, kept so that reading them again each
    // tick and each drawing reuses their storage.
    std::vector<std::vector<uint32_t>> renderLayers;
    bool wireframe = false;
    bool goStraightOnline = false;
    double playtime = 0.0;
    int32_t mousePositionX = 0;
    int32_t mousePositionY = 0;
    int32_t mouseMotionX = 0;
    int32_t mouseMotionY = 0;
    bool mouseButton = false;
    // A press of the left button since the last game tick.
    bool mousePressedSinceTick = false;
    bool previousMouseButton = false;
    int32_t mouseWheel = 0;

    uint32_t mainRenderDatabase = 0;
    // The game root as a folder: the engine's search path and the render databases' directory.
    std::string mediaDirectory;
    // The registered states; they live until the application exits, before the engine goes.
    std::vector<std::unique_ptr<State>> states;
};
