// One game tick of player input: the pads read, three player slots gathered and merged with two
// vibration pulses sent to their pads, and the menus' six devices merged; beside it, the peer
// polls the same twelve devices once each without merging, shifting or vibrating.

#include "Application/ApplicationInput.h"
#include "Application/GameSession.h"
#include "Application/InputManager.h"
#include "Application/Joystick.h"
#include "Application/Keyboard.h"
#include "Application/MenuInputManager.h"
#include "Application/NetworkRole.h"
#include "Application/PadInputManager.h"

#include "input/HeadlessInputBackEnd.h"
#include "xinput/XInput.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class BenchInput final : public ApplicationInput
{
public:
    bool isKeyDown(int code) const override { return code == 'a' || code == kKeyUp; }
    void getTickMouseMotion(int& x, int& y) const override
    {
        x = 3;
        y = -2;
    }
};

class BenchSession final : public GameSession
{
public:
    void startGame(const std::string&, int32_t, int32_t, bool) override {}
    bool isRumbleEnabled() const override { return true; }
};

class BenchRole final : public NetworkRole
{
public:
    int32_t getMode() const override { return 0; }
    bool isGuest() const override { return false; }
};

// Four pads with their sticks pushed, the seams answered, three slots of a pad and a keyboard each,
// and the menus' devices; undone when the fixture goes.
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
        setApplicationInput(&keys);
        setGameSession(&session);
        setNetworkRole(&role);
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
        setApplicationInput(nullptr);
        setGameSession(nullptr);
        setNetworkRole(nullptr);
    }

    Platform::HeadlessInputBackEnd pads;
    BenchInput keys;
    BenchSession session;
    BenchRole role;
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
