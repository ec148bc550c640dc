/*
 * Plays a scripted run of the server world and records, after each frame, the generator state and
 * each listed object's motion and server-state bytes, sealed with a SHA-1 digest. encode gives a
 * frame one byte layout that serves both the digest and the pipe from a child process; decode is
 * its inverse. runScriptedInChild wraps runScripted in a fork and rebuilds the trace from those
 * bytes, and firstMismatch walks two traces to name the first field that differs.
 */
#include "DeterminismHarness.h"

#include "GridLevel.h"
#include "ServerTestObjects.h"

#include "Application/InputManager.h"
#include "Foundation/Random.h"
#include "Foundation/Sha1.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ServerStatePacket.h"
#include "Server/PhysicsBox.h"
#include "Server/Server.h"
#include "Server/ServerObject.h"
#include "Server/ServerObjectFactory.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Copies the raw bits so that traces compare exactly, with no tolerance: 1.0f becomes 0x3F800000,
// and 0.0f and -0.0f count as different.
uint32_t bitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Appends the lowest byte first whatever the machine's byte order, so 0x01020304 goes out as 04 03
// 02 01. get reassembles words in the same order.
void put(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(uint8_t(value >> shift));
    }
}

// Reads one word at offset; false past the end.
bool get(const std::vector<uint8_t>& bytes, size_t& offset, uint32_t& value)
{
    // The subtraction is unsigned and would wrap to a huge number for an offset past the end; the
    // second test catches that case.
    if (bytes.size() - offset < 4 || offset > bytes.size()) {
        return false;
    }
    value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= uint32_t(bytes[offset + size_t(i)]) << (8 * i);
    }
    offset += 4;
    return true;
}

// The digest field is left out, since it is computed from these bytes. Any change to the order or
// width of a field here has to be mirrored in decode.
std::vector<uint8_t> encode(const FrameTrace& frame)
{
    std::vector<uint8_t> bytes;
    put(bytes, frame.frame);
    put(bytes, frame.randomState);
    put(bytes, uint32_t(frame.objects.size()));
    for (const ObjectTrace& object : frame.objects) {
        put(bytes, uint32_t(object.runtimeId));
        put(bytes, uint32_t(object.objectType));
        for (uint32_t word : object.motion) {
            put(bytes, word);
        }
        // The length goes ahead of the bytes because they vary from object to object, and decode
        // could not otherwise find where the next object starts.
        put(bytes, uint32_t(object.serverState.size()));
        bytes.insert(bytes.end(), object.serverState.begin(), object.serverState.end());
    }
    return bytes;
}

// Reads one frame at offset and leaves offset on the next one, so frames can lie back to back with
// no separator. On false, frame may be partly filled and should be dropped.
bool decode(const std::vector<uint8_t>& bytes, size_t& offset, FrameTrace& frame)
{
    uint32_t count = 0;
    if (!get(bytes, offset, frame.frame) || !get(bytes, offset, frame.randomState) || !get(bytes, offset, count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ObjectTrace object;
        uint32_t id = 0;
        uint32_t type = 0;
        uint32_t length = 0;
        if (!get(bytes, offset, id) || !get(bytes, offset, type)) {
            return false;
        }
        for (uint32_t& word : object.motion) {
            if (!get(bytes, offset, word)) {
                return false;
            }
        }
        // The length is checked against what remains before the copy below, so a cut-off stream
        // gives false instead of a read past the end.
        if (!get(bytes, offset, length) || bytes.size() - offset < length) {
            return false;
        }
        object.runtimeId = int32_t(id);
        object.objectType = int32_t(type);
        object.serverState.assign(bytes.begin() + long(offset), bytes.begin() + long(offset + length));
        offset += length;
        frame.objects.push_back(std::move(object));
    }
    return true;
}

} // namespace

std::string frameDigest(const FrameTrace& frame)
{
    const std::vector<uint8_t> bytes = encode(frame);
    Sha1::Digest digest;
    Sha1::digest(bytes.data(), bytes.size(), digest);
    static const char* hex = "0123456789abcdef";
    std::string text;
    // Each byte gives two digits, high half first: 0xA7 becomes "a7". The 20 bytes of a SHA-1 make
    // 40 characters.
    for (uint8_t byte : digest) {
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

namespace {

// An object without a box keeps four zero motion words, and one that makes no state packet keeps
// empty server-state bytes.
ObjectTrace traceOf(ServerObject& object)
{
    ObjectTrace trace;
    trace.runtimeId = object.getRuntimeId();
    trace.objectType = object.getObjectType();
    if (const PhysicsBox* box = object.getBox()) {
        const Vector2 position = box->getPosition();
        const Vector2 velocity = box->getVelocity();
        trace.motion = {bitsOf(position.x), bitsOf(position.y), bitsOf(velocity.x), bitsOf(velocity.y)};
    }
    if (std::unique_ptr<ServerStatePacket> state = object.makeServerStatePacket()) {
        NetworkBuffer buffer(1024);
        state->write(buffer);
        trace.serverState.assign(buffer.getData(), buffer.getData() + buffer.size());
    }
    return trace;
}

} // namespace

// The generator is seeded before the scene is built, so draws made while building belong to the
// seeded sequence too. Players are reset before and after the run, so that pads from one run do
// not carry into another.
Trace runScripted(const ScriptedRun& run)
{
    GridLevel grid(64, 40);
    buildFixtureChunk(grid);
    ServerWorld world;
    seedRandom(run.seed);
    InputManager& input = InputManager::getInstance();
    std::array<std::shared_ptr<ScriptedPad>, 3> pads;
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        input.resetPlayer(slot);
        pads[size_t(slot)] = std::make_shared<ScriptedPad>();
        input.addDevice(slot, pads[size_t(slot)]);
    }
    run.build(grid);
    Trace trace;
    for (int frame = 0; frame < run.frames; ++frame) {
        // Made anew each frame: input that the script does not set falls back to its default
        // instead of carrying over from the last frame.
        std::array<PlayerInputState, 3> states;
        run.script(frame, states);
        for (size_t slot = 0; slot < pads.size(); ++slot) {
            // The input manager shares these pads, so their states have to be in place before its
            // update.
            pads[slot]->state = states[slot];
        }
        input.update(kFrame);
        if (run.beforeFrame) {
            run.beforeFrame(frame);
        }
        world.frame(kFrame);
        if (run.afterFrame) {
            run.afterFrame(frame);
        }
        // Cleared after the afterFrame hook, which may still read the messages, and before the
        // next frame adds its own.
        Server::getInstance().clearOutgoingMessages();
        FrameTrace record;
        record.frame = uint32_t(frame);
        // Read before the loop below makes the state packets, so the recorded value is the one the
        // frame and its hook left.
        record.randomState = getRandomState();
        for (ServerObject* object : Server::getInstance().getFactory()->getObjectList()) {
            record.objects.push_back(traceOf(*object));
        }
        record.digest = frameDigest(record);
        trace.push_back(std::move(record));
    }
    for (int32_t slot = 0; slot < InputManager::kSlotCount; ++slot) {
        input.resetPlayer(slot);
    }
    return trace;
}

// The child starts from a copy of this process's memory, and what the run does to the singletons
// ends with it. An empty trace stands for a failed pipe, fork or child, or for bytes that do not
// decode.
Trace runScriptedInChild(const ScriptedRun& run)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return {};
    }
    if (child == 0) {
        close(pipeEnds[0]);
        // Diamonds put the generator back on the clock after their seeded draws; the same clock
        // in both children keeps the generator states comparable across a second's turn.
        setenv("PIMLOX_RANDOM_SEED", std::to_string(run.seed).c_str(), 1);
        std::vector<uint8_t> bytes;
        for (const FrameTrace& frame : runScripted(run)) {
            const std::vector<uint8_t> encoded = encode(frame);
            bytes.insert(bytes.end(), encoded.begin(), encoded.end());
        }
        size_t written = 0;
        while (written < bytes.size()) {
            // A pipe may take fewer bytes than offered, hence the loop that carries on from what
            // was written.
            const ssize_t n = write(pipeEnds[1], bytes.data() + written, bytes.size() - written);
            if (n <= 0) {
                _exit(1);
            }
            written += size_t(n);
        }
        // _exit skips the exit handlers and stream buffers copied from the parent, which would
        // otherwise run or be flushed a second time.
        _exit(0);
    }
    // While the parent held its own copy of the write end open, the read loop below would never
    // see the end of the stream.
    close(pipeEnds[1]);
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    ssize_t n = 0;
    while ((n = read(pipeEnds[0], chunk, sizeof chunk)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(pipeEnds[0]);
    int status = 0;
    // Waiting comes after reading: a child whose trace outgrows the pipe's capacity blocks in
    // write until someone reads, so waiting first could hang both processes.
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {};
    }
    Trace trace;
    size_t offset = 0;
    while (offset < bytes.size()) {
        FrameTrace frame;
        if (!decode(bytes, offset, frame)) {
            return {};
        }
        // The digest is not sent; it is recomputed from the decoded fields and matches the child's
        // because both hash the same encoding.
        frame.digest = frameDigest(frame);
        trace.push_back(std::move(frame));
    }
    return trace;
}

// Compares frames up to the end of the shorter trace and reports a difference in length last, so a
// differing field wins over a missing frame. Two empty traces count as equal.
std::string firstMismatch(const Trace& a, const Trace& b)
{
    static const char* motionFields[] = {"position x", "position y", "velocity x", "velocity y"};
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].digest == b[i].digest) {
            continue;
        }
        const std::string frame = "frame " + std::to_string(a[i].frame) + ": ";
        if (a[i].frame != b[i].frame) {
            return frame + "frame number";
        }
        if (a[i].randomState != b[i].randomState) {
            return frame + "generator state";
        }
        // Equal counts are settled here, so the loop below can index both lists with k.
        if (a[i].objects.size() != b[i].objects.size()) {
            return frame + "object count";
        }
        for (size_t k = 0; k < a[i].objects.size(); ++k) {
            const ObjectTrace& x = a[i].objects[k];
            const ObjectTrace& y = b[i].objects[k];
            const std::string object =
                frame + "object " + std::to_string(x.runtimeId) + " (type " + std::to_string(x.objectType) + "): ";
            if (x.runtimeId != y.runtimeId) {
                return object + "runtime id";
            }
            if (x.objectType != y.objectType) {
                return object + "type";
            }
            for (size_t field = 0; field < x.motion.size(); ++field) {
                if (x.motion[field] != y.motion[field]) {
                    return object + motionFields[field];
                }
            }
            if (x.serverState != y.serverState) {
                return object + "server state";
            }
        }
        // Reached when the digests differ although every field compared above agrees.
        return frame + "digest";
    }
    return a.size() == b.size() ? std::string() : "frame count";
}
