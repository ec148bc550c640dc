#pragma once

#include "framework/FWApplication.h"
#include "framework/FWDebugFont.h"
#include "framework/PRenderBackEnd.h"

#include "base/PError.h"
#include "math/Vectormath.h"

#include <cstdint>
#include <string>

namespace Ruviv {

class FWInputChannel;
class FWInputDeviceKeyboard;
class FWInputDeviceMouse;
class FWInputDevicePad;
class FWWindow;
class PApplicationScriptProxy;
class PCameraNode;
class PRenderInterface;
struct PAnimationSlot;

// Number of keyboards and pads the skeleton gathers.
constexpr int kPApplicationDevices = 7;
// Bytes of the process buffer the skeleton gives the engine.
constexpr size_t kPApplicationProcessBufferSize = 16777216;
// The colour frames are cleared to while the application has no render interface.
constexpr float kPApplicationClearColour[4] = {0.2f, 0.4f, 0.6f, 1.0f};

// The engine application skeleton: starts the engine and a render interface, gathers the
// framework input devices into fixed input fields, keeps the frame clock and frame rate, and runs
// the application's hooks every frame in a fixed order (HandleInput, Animate, Resize when the size
// changed, Render). A game derives from it and overrides the hooks. A hook that returns false ends
// the application after its failure message. Main thread only.
class PApplication : public FWApplication
{
public:
    PApplication();
    ~PApplication() override;

    bool onInit(int argc, char** argv) override;
    void onShutdown() override;
    bool onUpdate() override;
    void onIdle() override;
    void onSize(const FWDisplayInfo& info) override;
    // Unlimited while a command script runs its commands, the low rate while the application asks
    // for it (setLowFrameRate), else to the display.
    FWFramePacing getFramePacing() const override;

    // The hooks a derived application overrides; each returns false to stop.
    // Once, before the render interface exists (unless the application creates one here).
    virtual bool InitApplication(char** argv, int argc);
    // Once, after the render interface exists.
    virtual bool InitScene();
    virtual bool Animate();
    // Default: requests quit when any keyboard has Q (character code 81) latched.
    virtual bool HandleInput();
    // Default: with a render interface, a scene cleared with flags 3 in which the scene database (when
    // set) is drawn by Extra::renderDatabaseFromZones at the window's size, every render mask bit set;
    // without one, the window's frame cleared to kPApplicationClearColour. Always true.
    virtual bool Render();
    virtual bool RenderStereoCommon();
    // Default: Render.
    virtual bool RenderStereoEye(int eye);
    // Default: the render interface's viewport set to the client size.
    virtual bool Resize();
    // Before the render interface is deleted.
    virtual bool ExitScene();
    // After the render interface is deleted.
    virtual bool ExitApplication();
    // Prints "title : text".
    virtual void ReportError(const char* title, const char* text);
    // Axis 0-3 (left x, left y, right x, right y) of pad 0-6, -1..1 after the dead zone; 0 for a
    // missing pad, axis or channel.
    virtual float GetPadAxis(int axis, int pad);
    // Mapped value of sensor channel 0-3 of pad 0-6; 0 as above.
    virtual int32_t GetPadSensor(int axis, int pad);
    // Analog value of button source 10-25 of pad 0-6; 0 outside.
    virtual uint8_t GetPadButtonValue(int button, int pad);
    // Latched state of button source 10-25 of pad 0-6; false outside.
    virtual bool IsPadButtonDown(int button, int pad);

    // The set-up hooks, the frame routines and the end, as the skeleton runs them.
    bool Init(char** argv, int argc);
    bool Frame();
    bool ScriptedFrame();
    bool Exit();
    void PollInput();
    void UpdateTime();

    // Grows the animation system's shared scratch to the largest need of the network instances now
    // in the databases; it never shrinks, so no instance still in use is left short. False when
    // the memory cannot be had (reported; the scratch stays as it was).
    bool resizeRenderBuffers();
    // The frame's step for them: when the render buffers are dirty, resizeRenderBuffers and the
    // flag cleared. False as resizeRenderBuffers.
    bool updateRenderBuffers();

    // Formats into a 16384-byte buffer (longer text is cut) and prints through the engine.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Adds $VED_UDAD/Scenes/Examples as a search directory when the flag is set and the variable is.
    void addExampleMediaPath(bool add);
    // The installed game's content folders need no search path of their own here: always true.
    bool addInstalledGamePath();
    void setCameraControlOptions(bool invertY, bool swapSticks);
    // Stored on pad 0-6; nothing for a missing pad.
    void setPadVibration(uint8_t small, uint8_t large, int pad);

    // Camera control from this update's mouse motion and buttons and, with padCameraControl, pad 0
    // (framework/PCameraControl.h). orbitControl swings the camera about target with the left
    // button and the second stick, dollies with the right button and the first stick's y, pans
    // with the middle button, the first stick's x and pad buttons 14 and 15; flyControl turns the
    // camera in place instead of orbiting. The speeds scale the moves.
    void orbitControl(PCameraNode* camera, const Vectormath::Aos::Vector3& target, float speed);
    void flyControl(PCameraNode* camera, float moveSpeed, float turnSpeed);
    // When there was input activity and a scene database is set: flyControl on the first enabled
    // perspective camera of each scene of that database, which is held shared meanwhile, then
    // clears the activity. False when the scene database cannot be held.
    bool updateCameras(float moveSpeed, float turnSpeed);

    // Latched state of character c on keyboard 0-6; false for a missing keyboard.
    bool isKeyDown(int c, int keyboard = 0) const;
    void setKeyState(int c, uint8_t value, int keyboard = 0);
    // True when the key is down, and then clears it, so a press acts once.
    bool consumeKey(int c, int keyboard = 0);

    // A new render interface from the installed back-end (PRenderBackEnd.h), initialised for the
    // current window; null when no back-end is installed or it has none (a normal start-up: the
    // application runs without one). ok is false only when an interface was made but cannot be
    // initialised (reported; it is deleted again).
    PRenderInterface* createRenderInterface(bool& ok);
    PRenderInterface* getRenderInterface() const { return renderInterface; }
    // Hands over an interface the application made itself (the skeleton deletes it at Exit).
    void setRenderInterface(PRenderInterface* created) { renderInterface = created; }
    const PPlatformInfo* getPlatformInfo() const { return platformInfo; }
    // Saves the frame as a 24-bit BMP: 0; 1 no file name; 21 no render interface and no window; 13
    // no memory; 9 when the frame cannot be read or the file not written (no file is left then);
    // or the file stream's result when the file cannot be opened.
    PResult saveScreenshot(const char* fileName);

    // The framework window; null before it exists.
    FWWindow* getWindow() const;
    uint32_t getWidth() const { return width; }
    uint32_t getHeight() const { return height; }
    double getFrameTime() const { return frameTime; }
    double getElapsedTime() const { return elapsedTime; }
    float getFramesPerSecond() const { return framesPerSecond; }
    bool isFramesPerSecondValid() const { return framesPerSecondValid; }
    uint32_t getFrameCount() const { return frameCount; }
    // The working directory when the application started (empty when unknown).
    const char* getMediaPath() const { return mediaUrl.size() > 5 ? mediaUrl.c_str() + 5 : ""; }
    // "file:" and the working directory, or empty.
    const std::string& getMediaUrl() const { return mediaUrl; }
    // The window caption: up to 255 characters are kept.
    void setName(const char* name);
    uint32_t getSceneDatabase() const { return sceneDatabase; }
    void setSceneDatabase(uint32_t id) { sceneDatabase = id; }
    bool hasScript() const { return script != nullptr; }
    // Few frames are needed now (a paused game): the loop runs at the low rate while this holds.
    void setLowFrameRate(bool low) { lowFrameRate = low; }
    // The application's own frames, polled and paced as without a script, run for seconds of the
    // wall clock (up to 600); then the script goes on with its next command.
    void runUnscripted(double seconds);

protected:
    friend class PApplicationScriptProxy;

    PApplicationScriptProxy* script = nullptr;
    std::string mediaUrl;
    uint8_t keyDown[256] = {};
    uint8_t keyHeld[256] = {};
    // Keys of keyboard 0 a script holds down (KeyDown to KeyUp); each input poll takes them as held
    // whatever the back-end reports.
    uint8_t scriptHeldKeys[256] = {};
    uint8_t padLatched[16] = {};
    uint8_t padSpare[16] = {};
    uint8_t padAnalog[16] = {};
    bool mouseLeftDown = false;
    bool mouseRightDown = false;
    bool mouseMiddleDown = false;
    // Set when the button is seen down; the application clears them.
    bool mouseLeftLatched = false;
    bool mouseRightLatched = false;
    bool mouseMiddleLatched = false;
    // Mouse or stick motion, or pad button source 14 or 15, in the last update.
    bool inputActivity = false;
    bool resizePending = true;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    // Previous minus new position.
    int32_t mouseDeltaX = 0;
    int32_t mouseDeltaY = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool stereo = false;
    uint32_t frameCount = 0;
    bool invertPadY = false;
    bool swapPadSticks = false;
    bool padCameraControl = true;
    bool spareOption = false;
    bool createRenderInterfaceOption = true;
    bool bindSceneAfterInit = true;
    bool sizeAnimationScratch = true;
    bool addInstalledGamePathEnabled = false;
    double elapsedTime = 0.0;
    double frameTime = 0.0;
    double startTime = 0.0;
    uint32_t sceneDatabase = 0;
    PRenderInterface* renderInterface = nullptr;
    // The animation system's shared scratch (PAnimationNetworkInstance::setScratch), sized by Init
    // for the instances the scene has then and grown by resizeRenderBuffers; freed by Exit.
    PAnimationSlot* animationScratch = nullptr;
    uint32_t animationScratchUnits = 0;
    PPlatformInfo platformStorage;
    const PPlatformInfo* platformInfo = nullptr;
    void* processBuffer = nullptr;
    bool (PApplication::*frameFunction)() = &PApplication::Frame;
    FWInputChannel* mouseXChannel = nullptr;
    FWInputChannel* mouseYChannel = nullptr;
    FWInputChannel* mouseLeftChannel = nullptr;
    FWInputChannel* mouseMiddleChannel = nullptr;
    FWInputChannel* mouseRightChannel = nullptr;
    FWInputChannel* padAxisChannels[4] = {};
    FWInputChannel* padSensorChannels[4] = {};
    FWInputDevicePad* pads[kPApplicationDevices] = {};
    FWInputDeviceKeyboard* keyboards[kPApplicationDevices] = {};
    FWInputDeviceMouse* mouse = nullptr;
    FWNullDebugFontRenderer debugFontRenderer;
    float framesPerSecond = 0.0f;
    bool framesPerSecondValid = false;

private:
    // Takes the registry's pads again (after onInit and whenever a pad came or went) and gives
    // each new pad its channels.
    void gatherPads();
    void releaseChannels();
    void shutdownEngine();
    // Init's step after InitScene: the scene bound for the render interface (bindSceneAfterInit)
    // and the animation scratch sized and handed over (sizeAnimationScratch). False on failure.
    bool prepareScene();
    void freeAnimationScratch();
    // Replaces the scratch by one of `units` slot arrays and hands it over. False without memory
    // (the old one stays).
    bool allocateAnimationScratch(uint32_t units);
    // orbitControl about *target, or flyControl when target is null.
    void controlCamera(PCameraNode* camera, const Vectormath::Aos::Vector3* target, float moveSpeed,
                       float turnSpeed);

    uint32_t padGeneration = 0;
    bool lowFrameRate = false;
    // While a script lets the application's own frames run (runUnscripted): when they stop, in
    // seconds of elapsedTime's clock; negative otherwise.
    double unscriptedUntil = -1.0;
    // The frame-rate measurement: frames and seconds since the last figure.
    uint32_t rateFrames = 0;
    float rateSeconds = 0.0f;
};

} // namespace Ruviv
