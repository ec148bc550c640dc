#pragma once

#include "Application/InputDevice.h"
#include "Application/PlayerInputState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GridLevel;

// A pad whose record the test sets.
class ScriptedPad final : public InputDevice
{
public:
    ScriptedPad() : InputDevice(JoystickKind) {}
    PlayerInputState poll() override { return state; }
    PlayerInputState state;
};

// One object as a frame of a scripted run left it: its identities, its box's position and velocity
// as raw float bits (x, y, vx, vy) and its server-state bytes.
struct ObjectTrace
{
    int32_t runtimeId = 0;
    int32_t objectType = 0;
    std::array<uint32_t, 4> motion{};
    std::vector<uint8_t> serverState;
};

// The state after one frame and its SHA-1 over the frame number, the generator state and the
// objects in collection order.
struct FrameTrace
{
    uint32_t frame = 0;
    uint32_t randomState = 0;
    std::vector<ObjectTrace> objects;
    std::string digest;
};

using Trace = std::vector<FrameTrace>;

// A scripted run of the server world: the scene builder fills the fixture level and adds the objects,
// the script sets each player slot's input before every frame; frames of 1/60 s after seeding the
// generator with the seed.
struct ScriptedRun
{
    std::function<void(GridLevel& level)> build;
    std::function<void(int frame, std::array<PlayerInputState, 3>& input)> script;
    // When set, runs before every frame's update, after the input is set: peer messages, checks.
    std::function<void(int frame)> beforeFrame;
    // When set, runs after every frame's update while its outgoing messages are still there: the
    // answers another machine's handler would give them.
    std::function<void(int frame)> afterFrame;
    int frames = 0;
    uint32_t seed = 1;
};

// The SHA-1 text of the frame's record.
std::string frameDigest(const FrameTrace& frame);
// Runs the script in this process.
Trace runScripted(const ScriptedRun& run);
// Runs it in a child process of its own and reads its trace back; empty when the child failed.
Trace runScriptedInChild(const ScriptedRun& run);
// Empty when both traces agree on every frame; otherwise the first frame, object and field that
// differ ("frame 12: object 3 (type 0): velocity y").
std::string firstMismatch(const Trace& a, const Trace& b);
