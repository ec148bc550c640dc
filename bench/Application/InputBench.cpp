// One game tick of player input: the pads read, three player slots gathered and merged with two
// vibration pulses sent to their pads, and the menus' six devices merged; beside it, the peer
// polls the same twelve devices once each without merging, shifting or vibrating.

#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/MenuInputManager.h"
#include "Application/PadInputManager.h"
#include "Application/PimLoxApp.h"

#include "Foundation/GameContext.h"
#include "Foundation/RootDirectory.h"

#include "framework/FWInputDevice.h"
#include "input/HeadlessInputBackEnd.h"
#include "xinput/XInput.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// The application the keyboards read: 'a' and up held on keyboard device 0 and the tick's mouse
// motion (3, -2), current through a game context of its own.
class BenchApp final : public PimLoxApp
{
public:
    explicit BenchApp(Platform::InputBackEnd& backEnd) : keyboard(backEnd)
    {
        keyboards[0] = &keyboard;
        setKeyState('a', 1, 0);
        setKeyState(kKeyUp, 1, 0);
        onMouseDelta(3, -2);
    }
    ~BenchApp() override { keyboards[0] = nullptr; }

private:
    Ruviv::FWInputDeviceKeyboard keyboard;
    GameContext context{this, 0, nullptr, getRootDirectory()};
};

// Four pads with their sticks pushed, the application's keys held, three slots of a pad and a
// keyboard each, and the menus' devices; undone when the fixture goes. The network seam stays
// empty: local play.
struct InputWorld
{
    InputWorld()
    {
        for (int i = 0; i < 4; ++i) {
            uint32_t pad = pads.addPad();
            pads.setPadAxis(pad, 0, static_cast<int16_t>(9000 * (i + 1)));
            pads.setPadAxis(pad, 3, -20000);
            pads.setPadButton(pad, 0, i % 2 == 0);
        }
        pads.update();
        Platform::setXInputBackEnd(&pads);
        PadInputManager::getInstance().init();
        for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
            auto pad = std::make_shared<Joystick>(slot, Joystick::WholePad);
            auto keyboard = std::make_shared<Keyboard>(slot);
            input.addDevice(slot, pad);
            input.addDevice(slot, keyboard);
            everyDevice.push_back(pad);
            everyDevice.push_back(keyboard);
        }
        for (int32_t i = 0; i < MenuInputManager::kDeviceCount; ++i) {
            everyDevice.push_back(menu.getDevice(i));
        }
        input.getPlayerVibrations(0).addVibration(0.0f, 1e9f, 0.0f, 0.5f, 0.2f);
        input.getPlayerVibrations(1).addVibration(0.5f, 1e9f, 0.0f, 0.3f, 0.8f);
    }
    ~InputWorld()
    {
        Platform::setXInputBackEnd(nullptr);
    }

    Platform::HeadlessInputBackEnd pads;
    BenchApp keys{pads};
    InputManager input;
    MenuInputManager menu;
    std::vector<std::shared_ptr<InputDevice>> everyDevice;
};

void InputTick(benchmark::State& state)
{
    InputWorld world;
    for (auto _ : state) {
        PadInputManager::getInstance().update();
        world.input.update(1.0f / 60.0f);
        world.menu.update(1.0f / 60.0f);
        benchmark::DoNotOptimize(world.input.getInputState(0));
        benchmark::DoNotOptimize(world.menu.getCurrentState());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(InputTick);

void InputTickPeerPollOnly(benchmark::State& state)
{
    InputWorld world;
    for (auto _ : state) {
        PadInputManager::getInstance().update();
        for (const std::shared_ptr<InputDevice>& device : world.everyDevice) {
            PlayerInputState polled = device->poll();
            benchmark::DoNotOptimize(polled);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(InputTickPeerPollOnly);

} // namespace
