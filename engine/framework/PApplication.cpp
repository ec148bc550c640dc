/*
 * Brings the engine and the application up in stages and takes them down again. onInit resets the
 * fields, registers the modules, initialises the engine and chooses the frame routine; Init then
 * runs the application's set-up hooks around the creation of the render interface, and the process
 * buffer and input channels follow. Exit undoes the hooks, the interface and the engine, and
 * onShutdown calls it before releasing the script, the buffer and the channels. The animation
 * scratch and the process buffer are owned here but lent to the engine, so each is withdrawn
 * before its memory is freed, unless another has replaced it.
 */
#include "framework/PApplication.h"

#include "framework/FWInputChannel.h"
#include "framework/FWInputDevice.h"
#include "framework/FWInputRegistry.h"
#include "framework/FWTimer.h"
#include "framework/FWWindow.h"
#include "framework/PApplicationScript.h"
#include "framework/PDatabaseConveniences.h"
#include "framework/PExtraScene.h"
#include "framework/PFrameworkUtilities.h"
#include "framework/PRenderListExecution.h"

#include "animation/PAnimationModule.h"
#include "animation/PAnimationNetworkInstance.h"
#include "base/PMemory.h"
#include "base/PPlatform.h"
#include "base/PPrint.h"
#include "base/PThreadPool.h"
#include "core/PDatabaseRegistry.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "render/PDataBlock.h"
#include "render/PRenderModule.h"
#include "scene/PSceneModule.h"

#include <cstdarg>
#include <cstring>
#include <thread>

namespace Ruviv {

namespace {

int printEngineError(const char* text, const char*, int, const char*)
{
    Ruviv::printf("%s\n", text);
    return 0;
}

// The engine libraries take part in engine initialise through their modules, the framework also
// through its utility plug-ins.
PResult registerEngineModules()
{
    // Each step runs only while the earlier ones succeeded, so the first failure is the result
    // returned and the utilities are registered last or not at all.
    PResult result = registerEngineModule(getSceneEngineModule());
    if (result == PE_RESULT_NO_ERROR) {
        result = registerEngineModule(getRenderEngineModule());
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = registerEngineModule(getAnimationEngineModule());
    }
    if (result == PE_RESULT_NO_ERROR) {
        registerFrameworkUtilities();
    }
    return result;
}

} // namespace

PApplication::PApplication()
{
    startupInfo.startupNumber = 0;
    std::strcpy(startupInfo.argumentsFile, "sampleArg.txt");
    displayInfo.multisample = true;
    displayInfo.windowFlag = false;
}

PApplication::~PApplication()
{
    // After a normal shutdown both pointers are already null and these two lines do nothing; they
    // matter when the object goes away without one.
    freeAnimationScratch();
    delete script;
}

FWWindow* PApplication::getWindow() const
{
    return FWWindow::getCurrentWindow();
}

void PApplication::setName(const char* name)
{
    if (name == nullptr) {
        return;
    }
    // At most kTextSize - 1 bytes are taken, which leaves room for the terminator however long the
    // name is.
    size_t length = strnlen(name, FWStartupInfo::kTextSize - 1);
    std::memcpy(startupInfo.title, name, length);
    startupInfo.title[length] = '\0';
}

bool PApplication::onInit(int argc, char** argv)
{
    FWWindow* window = getWindow();
    // An existing window tells the size it really has; the requested displayInfo counts only when
    // there is none.
    const FWDisplayInfo& info = window != nullptr ? window->getDisplayInfo() : displayInfo;
    quitRequested = false;
    mouseLeftDown = mouseRightDown = mouseMiddleDown = false;
    mouseLeftLatched = mouseRightLatched = mouseMiddleLatched = false;
    inputActivity = false;
    mouseX = mouseY = 0;
    frameCount = 0;
    elapsedTime = 0.0;
    // Whatever was set in these two before onInit is lost here. An application sets them from
    // InitApplication on, which runs later.
    sceneDatabase = 0;
    renderInterface = nullptr;
    std::memset(keyDown, 0, sizeof(keyDown));
    std::memset(keyHeld, 0, sizeof(keyHeld));
    std::memset(padLatched, 0, sizeof(padLatched));
    std::memset(padSpare, 0, sizeof(padSpare));
    std::memset(padAnalog, 0, sizeof(padAnalog));
    resizePending = true;
    width = info.width;
    height = info.height;
    // Replaces a title set earlier; one set in InitApplication or InitScene stays.
    setName("FrameworkSample");
    script = nullptr;
    startTime = toSeconds(getCurrentTime());

    platformStorage.nativeWindow = window != nullptr ? window->getNativeHandle() : nullptr;
    platformStorage.context = window != nullptr ? window->getContextHandle() : nullptr;
    platformInfo = &platformStorage;
    char directory[1025] = {};
    mediaUrl.clear();
    // A working directory of /home/game gives "file:/home/game", from which getMediaPath skips the
    // 5 characters of "file:". When the directory cannot be had, the URL stays empty.
    if (getCurrentDirectory(directory, sizeof(directory)) == PE_RESULT_NO_ERROR && directory[0] != '\0') {
        mediaUrl = std::string("file:") + directory;
    }
    unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; for 0 and 1 the worker count
    // is left as it is.
    if (processors > 1) {
        setWorkerThreadCount(processors);
    }

    // Installed before the registration and initialise, so that errors reported by either can be
    // printed.
    PError::setErrorCallback(printEngineError);
    if (registerEngineModules() != PE_RESULT_NO_ERROR || initialise() != PE_RESULT_NO_ERROR) {
        print("PApplication::onInit: Error initializing Ruviv with error: \"%s\"\n",
              PError::getLastErrorText().c_str());
        return false;
    }
    frameFunction = &PApplication::Frame;
    // A first argument such as "@demo.txt" names a command script: the proxy gets "demo.txt", and
    // the hooks see the list without it, so an argc of 3 becomes 2. A script without text leaves
    // Frame in place, though hasScript is still true.
    if (argc >= 1 && argv[0] != nullptr && argv[0][0] == '@') {
        script = new PApplicationScriptProxy(this, argv[0] + 1);
        if (script->hasText()) {
            frameFunction = &PApplication::ScriptedFrame;
        }
        ++argv;
        --argc;
    }
    // Exit also runs after a set-up that stopped halfway, so ExitScene and ExitApplication must
    // cope with InitScene or InitApplication having failed or never been called.
    if (!Init(argv, argc)) {
        Exit();
        delete script;
        script = nullptr;
        return false;
    }

    bool result = true;
    // Per-frame vertex data goes to the render interface's buffers instead while that is set.
    if (!Extra::getUseRenderInterfaceBuffers() && getProcessBuffer() == nullptr) {
        // Reached only when Init's hooks have not given the engine a process buffer already.
        processBuffer = PMemory::allocateAligned(kPApplicationProcessBufferSize, 128);
        if (processBuffer == nullptr ||
            setProcessBuffer(kPApplicationProcessBufferSize, processBuffer) != PE_RESULT_NO_ERROR) {
            print("PApplication::onInit: Unable to allocate process buffer memory\n");
            // The failure is only recorded: the input devices are still gathered below, and a
            // block the engine refused stays in processBuffer for onShutdown to free.
            result = false;
        }
    }

    mouse = static_cast<FWInputDeviceMouse*>(findDevice(FWInputDevice::Mouse, 0));
    if (mouse != nullptr) {
        mouse->setCursorMode(true);
        FWInputChannel** mouseChannels[5] = {&mouseXChannel, &mouseYChannel, &mouseLeftChannel,
                                             &mouseMiddleChannel, &mouseRightChannel};
        // Paired by index with mouseChannels: 0 and 1 feed x and y, 10 the left, 11 the middle and
        // 12 the right button.
        const int sources[5] = {0, 1, 10, 11, 12};
        for (int i = 0; i < 5; ++i) {
            *mouseChannels[i] = mouse->createChannel();
            (*mouseChannels[i])->setSource(sources[i]);
        }
    }
    gatherPads();
    for (int n = 0; n < kPApplicationDevices; ++n) {
        keyboards[n] = static_cast<FWInputDeviceKeyboard*>(findDevice(FWInputDevice::Keyboard, n));
    }
    return result;
}

void PApplication::gatherPads()
{
    padGeneration = getPadGeneration();
    for (int n = 0; n < kPApplicationDevices; ++n) {
        FWInputDevicePad* pad = static_cast<FWInputDevicePad*>(findDevice(FWInputDevice::Pad, n));
        pads[n] = pad;
        // Channels stay with their device, and a first axis channel marks a pad that has them.
        // Without this test every new gathering would make a second set.
        if (pad == nullptr || pad->axisChannels[0] != nullptr) {
            continue;
        }
        // Source 2 is not used: the two sticks are 0, 1 and 3, 4. The sensors take 6 to 9, so i =
        // 2 gives axis source 3 and sensor source 8.
        const int axisSources[4] = {0, 1, 3, 4};
        for (int i = 0; i < 4; ++i) {
            pad->axisChannels[i] = pad->createChannel();
            pad->axisChannels[i]->setSource(axisSources[i]);
            pad->axisChannels[i]->setDeadZone(0.1f);
            pad->sensorChannels[i] = pad->createChannel();
            pad->sensorChannels[i]->setSource(6 + i);
        }
    }
    // Shortcuts to pad 0's channels, written on each gathering so that they become null when that
    // pad is gone.
    for (int i = 0; i < 4; ++i) {
        padAxisChannels[i] = pads[0] != nullptr ? pads[0]->axisChannels[i] : nullptr;
        padSensorChannels[i] = pads[0] != nullptr ? pads[0]->sensorChannels[i] : nullptr;
    }
}

bool PApplication::Init(char** argv, int argc)
{
    if (addInstalledGamePathEnabled && !addInstalledGamePath() && !quitRequested) {
        print("PApplication::Init: App failed during PApplication::addInstalledGamePath()\n");
        return false;
    }
    if (!InitApplication(argv, argc)) {
        print("PApplication::Init: App failed during InitApplication with error: \"%s\"\n",
              PError::getLastErrorText().c_str());
        return false;
    }
    // An interface InitApplication handed over is kept. A null result with ok still true is no
    // failure; the application goes on without one.
    if (renderInterface == nullptr && createRenderInterfaceOption) {
        bool ok = true;
        renderInterface = createRenderInterface(ok);
        if (!ok) {
            return false;
        }
    }
    if (!InitScene()) {
        print("PApplication::Init: App failed during InitScene with error: \"%s\"\n",
              PError::getLastErrorText().c_str());
        return false;
    }
    if (!prepareScene()) {
        return false;
    }
    // Takes the set-up time out of the clock: with startTime at 100 and elapsedTime brought to 8,
    // startTime becomes 108 and elapsedTime 0, so the first frame does not see the loading as
    // elapsed time.
    timerSample();
    UpdateTime();
    startTime += elapsedTime;
    elapsedTime = 0.0;
    return true;
}

bool PApplication::prepareScene()
{
    if (renderInterface != nullptr && bindSceneAfterInit &&
        Extra::bindForRenderInterface(renderInterface) != PE_RESULT_NO_ERROR) {
        return false;
    }
    if (!sizeAnimationScratch) {
        return true;
    }
    const uint32_t units = PAnimationNetworkInstance::findLargestScratchNeed();
    // No network instance needs a scratch, so none is allocated; resizeRenderBuffers can still
    // make one later.
    if (units == 0) {
        return true;
    }
    return allocateAnimationScratch(units);
}

bool PApplication::allocateAnimationScratch(uint32_t units)
{
    auto* block = static_cast<PAnimationSlot*>(
        PMemory::allocateAligned(size_t{units} * sizeof(PAnimationSlot), alignof(PAnimationSlot)));
    // The new block is obtained before the old one is touched, so a failure leaves the old scratch
    // in use.
    if (block == nullptr) {
        return false;
    }
    // Withdraws the old block from the animation system before freeing it. Its contents are not
    // carried over.
    freeAnimationScratch();
    animationScratch = block;
    animationScratchUnits = units;
    // Takes the place of whatever scratch is set, also one lent by someone else.
    PAnimationNetworkInstance::setScratch(animationScratch, units);
    return true;
}

void PApplication::freeAnimationScratch()
{
    // Lets Exit, the destructor and the first allocation call this whether or not a scratch
    // exists.
    if (animationScratch == nullptr) {
        return;
    }
    // A scratch someone lent since is theirs to take back.
    if (PAnimationNetworkInstance::getScratchBase() == animationScratch) {
        PAnimationNetworkInstance::setScratch(nullptr, 0);
    }
    PMemory::freeAligned(animationScratch);
    animationScratch = nullptr;
    animationScratchUnits = 0;
}

bool PApplication::resizeRenderBuffers()
{
    const uint32_t need = PAnimationNetworkInstance::findLargestScratchNeed();
    // With 512 units held, a need of 300 changes nothing, while a need of 800 replaces the block
    // by one of exactly 800.
    if (need <= animationScratchUnits) {
        return true;
    }
    if (!allocateAnimationScratch(need)) {
        print("PApplication::resizeRenderBuffers: no memory for an animation scratch of %u slots\n", need);
        return false;
    }
    return true;
}

bool PApplication::updateRenderBuffers()
{
    if (!renderBuffersDirty) {
        return true;
    }
    // Cleared before the attempt, so a failed growth is reported once and not tried again until
    // the buffers are marked dirty anew.
    renderBuffersDirty = false;
    return resizeRenderBuffers();
}

bool PApplication::addInstalledGamePath()
{
    return true;
}

PRenderInterface* PApplication::createRenderInterface(bool& ok)
{
    ok = true;
    const PRenderBackEnd* backEnd = getRenderBackEnd();
    if (backEnd == nullptr || backEnd->create == nullptr) {
        return nullptr;
    }
    PRenderInterface* created = backEnd->create();
    if (created == nullptr) {
        return nullptr;
    }
    // A back-end without an initialise function counts as ready once it has created the interface.
    PResult result =
        backEnd->initialise != nullptr ? backEnd->initialise(created, platformStorage) : PE_RESULT_NO_ERROR;
    if (result != PE_RESULT_NO_ERROR) {
        print("PApplication::createRenderInterface: the render interface cannot be initialised: %s\n",
              PError::getErrorString(result));
        if (backEnd->destroy != nullptr) {
            backEnd->destroy(created);
        }
        ok = false;
        return nullptr;
    }
    return created;
}

bool PApplication::Exit()
{
    // The scratch goes before the hooks, so an ExitScene override can no longer rely on it.
    freeAnimationScratch();
    // A refusal here leaves the render interface and the engine running; one from ExitApplication
    // leaves only the engine.
    if (!ExitScene()) {
        return false;
    }
    if (renderInterface != nullptr) {
        const PRenderBackEnd* backEnd = getRenderBackEnd();
        if (backEnd != nullptr && backEnd->destroy != nullptr) {
            backEnd->destroy(renderInterface);
        }
        renderInterface = nullptr;
    }
    if (!ExitApplication()) {
        return false;
    }
    shutdownEngine();
    return true;
}

void PApplication::shutdownEngine()
{
    // Makes a further Exit harmless for an engine that never started or has already been
    // terminated.
    if (!isInitialised()) {
        return;
    }
    // Links and pins are dropped first, so that they no longer hold databases when the loop
    // unloads them one by one until none is left to unload. terminate follows only then.
    PDatabaseRegistry::releaseAllDatabaseLinks();
    PDatabaseRegistry::unpinAllDatabases();
    while (PDatabaseRegistry::unloadOneDatabase()) {
    }
    terminate();
}

void PApplication::onShutdown()
{
    // The result is ignored: what follows is released even when an exit hook refused.
    Exit();
    delete script;
    script = nullptr;
    if (processBuffer != nullptr) {
        // Another buffer may have been set since; the engine's pointer is cleared only while it is
        // this one, but the block is freed either way.
        if (getProcessBuffer() == processBuffer) {
            static_cast<void>(setProcessBuffer(0, nullptr));
        }
        PMemory::freeAligned(processBuffer);
        processBuffer = nullptr;
    }
    releaseChannels();
}

void PApplication::releaseChannels()
{
    if (mouse != nullptr) {
        FWInputChannel** mouseChannels[5] = {&mouseXChannel, &mouseYChannel, &mouseLeftChannel,
                                             &mouseMiddleChannel, &mouseRightChannel};
        for (FWInputChannel** channel : mouseChannels) {
            mouse->detachAndDelete(*channel);
            *channel = nullptr;
        }
        mouse = nullptr;
    }
    // Every pad device, also those whose pad was pulled out, carries the channels made for it.
    FWInputDevice* devices[kFWMaximumDevices] = {};
    int count = listDevices(devices);
    for (int i = 0; i < count; ++i) {
        if (devices[i]->getType() != FWInputDevice::Pad) {
            continue;
        }
        FWInputDevicePad* pad = static_cast<FWInputDevicePad*>(devices[i]);
        for (int c = 0; c < 4; ++c) {
            pad->detachAndDelete(pad->axisChannels[c]);
            pad->detachAndDelete(pad->sensorChannels[c]);
            // A null first axis channel also tells gatherPads to make new channels if it runs
            // again.
            pad->axisChannels[c] = nullptr;
            pad->sensorChannels[c] = nullptr;
        }
    }
    // These were copies of pad 0's pointers, whose channels were deleted above, so they are
    // cleared and not deleted again.
    for (int i = 0; i < 4; ++i) {
        padAxisChannels[i] = nullptr;
        padSensorChannels[i] = nullptr;
    }
    // Only the pointers are dropped; the devices themselves are not deleted here.
    for (int n = 0; n < kPApplicationDevices; ++n) {
        pads[n] = nullptr;
        keyboards[n] = nullptr;
    }
}

void PApplication::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Ruviv::vprintf(format, args);
    va_end(args);
}

void PApplication::addExampleMediaPath(bool add)
{
    if (add) {
        (void)Extra::addSearchPathFromEnvironment(Extra::kExampleMediaVariable, Extra::kExampleMediaFolder,
                                                  false);
    }
}

void PApplication::setCameraControlOptions(bool invertY, bool swapSticks)
{
    invertPadY = invertY;
    swapPadSticks = swapSticks;
}

void PApplication::setPadVibration(uint8_t small, uint8_t large, int pad)
{
    if (pad >= 0 && pad < kPApplicationDevices && pads[pad] != nullptr) {
        pads[pad]->setVibration(small, large);
    }
}

} // namespace Ruviv
