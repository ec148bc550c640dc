/*
 * Measures two per-frame costs of a Level, updating decorations and updating music, each next to a
 * bare baseline timed in the same iteration, so that the reported ratio is less swayed by machine
 * load. A stub client supplies the camera and cheap models, and a stub music output swallows what
 * the level sends. Each benchmark sets up its level outside the timed loop, then moves the camera
 * so that successive updates see new positions. The decoration count travels through a global that
 * the chunk maker reads, so it has to be set before the level loads.
 */
#include "Levels/DecorationSettings.h"
#include "Levels/Level.h"
#include "Levels/LevelChunk.h"
#include "Levels/LevelMusicOutput.h"
#include "Levels/MusicZone.h"

#include "support/QuietLevelGame.h"

#include "Presentation/Camera.h"
#include "Presentation/ClientServices.h"
#include "Presentation/DecorationModel.h"
#include "Presentation/PaletteController.h"

#include "Foundation/Constants.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Vectormath::Aos::Matrix4;
using Vectormath::Aos::Vector3;

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 40;
// The chunks span 3 * 64 = 192 columns in all, which is where the decoration benchmark wraps its
// camera.
constexpr int32_t kChunks = 3;
constexpr float kFrame = 1.0f / 60.0f;

// A model that only keeps its place, as cheap as a model can be.
class PlainModel final : public DecorationModel
{
public:
    Ruviv::PNode* getRootNode() const override { return nullptr; }
    Vector3 getPosition() const override { return position; }
    void setScale(float, float) override {}
    void setAnchoredSize(const Vector2&) override {}
    void disableAutoUpright() override {}
    void setUpright(bool) override {}
    void setWorldPosition(const Vector3& p) override { position = p; }
    void setBaseMatrix(const Matrix4&) override {}
    // Takes ownership: reset deletes the controller held before, so the caller must not delete c
    // or pass a controller owned elsewhere.
    void setPaletteController(PaletteController* c) override { controller.reset(c); }
    PaletteController* getPaletteController() const override { return controller.get(); }

    Vector3 position{0.0f, 0.0f, 0.0f};
    std::unique_ptr<PaletteController> controller;
};

// The client world with a camera and both players, making plain models.
class BenchClient final : public ClientServices
{
public:
    BenchClient()
    {
        // At this zoom the ratio zoom / CAMERA_ZOOM in plainUpdate is 1, so its parallax factor is
        // 1 as well.
        camera.setZoom(CAMERA_ZOOM);
        setMayHoldGravityLeaks(false);
        setClientServices(this);
    }
    // Unregisters the client, so the global registration does not keep a pointer to a destroyed
    // object.
    ~BenchClient() override { setClientServices(nullptr); }
    void init(const std::vector<uint32_t>&, int32_t) override {}
    void hideDatabase(uint32_t) override {}
    bool isDatabaseHidden(uint32_t) override { return false; }
    bool getPlayerPosition(int32_t, Vector2&) override { return false; }
    bool isInGravityLeak(const Vector2&) override { return false; }
    void cancelPaletteSwitch() override {}
    void updatePalettes(float) override {}
    Camera* getCamera() override { return &camera; }
    // Succeeds for any slot and places the characters side by side: slot 0 at x 0.25, slot 1 at x
    // 0.5.
    bool getCharacterScreenPosition(int32_t slot, float& x, float& y) override
    {
        x = 0.25f * float(slot + 1);
        y = 0.5f;
        return true;
    }
    float getCharacterPhaseSine(int32_t slot) override { return 0.1f * float(slot); }
    // Nothing here keeps the new model, so ownership passes to the caller with the raw pointer.
    DecorationModel* createDecorationModel(const std::string&, int32_t) override { return new PlainModel; }

    Camera camera;
};

// Music that goes nowhere.
class SilentMusic final : public LevelMusicOutput
{
public:
    void preloadMusic(const std::vector<std::string>& names) override
    {
        benchmark::DoNotOptimize(names.size());
    }
    void setMusicTracks(const std::vector<std::string>& names) override
    {
        benchmark::DoNotOptimize(names.size());
    }
    void setMusicVolume(const std::string&, float volume) override { benchmark::DoNotOptimize(volume); }
    void setMusicParameter(int32_t, float value, const std::string&) override
    {
        benchmark::DoNotOptimize(value);
    }
    // The answer is fixed, whatever setMusicTracks was given; it equals the cue of the even zones
    // in the music benchmark.
    std::string getCurrentMusicName() const override { return "w1l1"; }
    float getMusicParameter(int32_t) const override { return 0.0f; }
};

// The settings of decoration i of a chunk: spread over it, half of them drifting clouds.
DecorationSettings decorationSettings(int32_t i)
{
    DecorationSettings settings;
    // The multipliers scatter the decorations without random numbers, so every run gets the same
    // layout. Decoration 10 lands at x 70 % 64 = 6 and y 30. A position first recurs after 320
    // decorations, the common period of 64 and 40.
    settings.position = Vector2(float((i * 7) % kWidth), float((i * 3) % kHeight));
    settings.size = Vector2(3.0f, 2.0f);
    settings.depth = 2.0f + float(i % 5);
    // Speeds run from 0 to 0.8; every ninth decoration gets 0 and so has no parallax, a case
    // plainUpdate skips.
    settings.parallaxSpeed = 0.1f * float(i % 9);
    settings.cloudSpeed = i % 2 == 0 ? 0.5f : 0.0f;
    settings.cloudLeftBound = 4.0f;
    settings.cloudRightBound = 4.0f;
    return settings;
}

// Read by decoratedChunk while a chunk is made, as the maker's signature has no parameter for it.
// Set it before loadSavedLevel and leave it alone until loading has ended.
int32_t decorationsPerChunk = 0;

std::unique_ptr<LevelChunk> decoratedChunk(Level* level, const std::string& name)
{
    auto chunk = std::make_unique<LevelChunk>(level, Vector2i(kWidth, kHeight), name);
    chunk->setEdgeRows(kHeight / 2, kHeight / 2);
    for (int32_t i = 0; i < decorationsPerChunk; ++i) {
        chunk->addNamedDecoration(decorationSettings(i), "deco");
    }
    return chunk;
}

// The peer: the same parallax and cloud arithmetic over plain records.
struct PlainDecoration
{
    float home;
    float current;
    // Left edge of the record's chunk in level columns; home and current are relative to that
    // chunk.
    float offset;
    float speed;
    float velocity;
    float maxSpeed;
    float left;
    float right;
    // Its sign is the direction of the drift's pull; plainUpdate flips the sign at the bounds and
    // keeps the magnitude.
    float acceleration;
    float x;
};

// Kept out of line so the baseline stays a real call and is not merged into the timing loop.
[[gnu::noinline]] void plainUpdate(std::vector<PlainDecoration>& decorations, float dt, float cameraX,
                                   float zoom)
{
    const float effect = DECORATION_PARALLAX_ZOOM_EFFECT;
    // The effect constant weighs how much zoom matters: at CAMERA_ZOOM the factor is 1, at twice
    // that zoom it is 1 - effect / 2. A zoom of zero would divide by zero.
    const float factor = (1.0f - effect) + effect / (zoom / CAMERA_ZOOM);
    for (PlainDecoration& d : decorations) {
        if (d.maxSpeed != 0.0f) {
            // The bounds are distances from home. With home 10 and left 4, drifting below 6 turns
            // the pull rightwards; the velocity changes only gradually, so the cloud overshoots
            // before it returns.
            if (d.current < d.home - d.left) {
                d.acceleration = std::fabs(d.acceleration);
            }
            if (d.current > d.home + d.right) {
                d.acceleration = -std::fabs(d.acceleration);
            }
            // The clamp needs a maxSpeed that is not negative, which is why the records are filled
            // with the absolute cloud speed.
            d.velocity = std::clamp(d.velocity + d.acceleration * dt, -d.maxSpeed, d.maxSpeed);
            d.current += d.velocity * dt;
        }
        if (d.speed != 0.0f) {
            const float home = d.current + d.offset;
            // Moves the point from home towards the camera by the share speed * factor: home 20,
            // camera 30, speed 0.5 and factor 1 give 25.
            d.x = home + (cameraX - home) * d.speed * factor;
        }
    }
}

// Level::update with three chunks of Arg(0) decorations each, every decoration made, against the plain
// loop over as many records in the same iteration: "vs_plain".
void BM_LevelUpdateWithDecorations(benchmark::State& state)
{
    decorationsPerChunk = int32_t(state.range(0));
    QuietLevelGame game;
    // Client and music are declared before the level, so they are destroyed after it and outlive
    // the pointers handed out.
    BenchClient client;
    SilentMusic music;
    Level level(game, decoratedChunk);
    level.setMusicOutput(&music);
    if (!level.loadSavedLevel({"a", "b", "c"}, 0, 0, kChunks - 1)) {
        std::abort();
    }
    while (level.isLoading()) {
        std::this_thread::yield();
        level.updateSlots(0.0f);
    }
    if (!level.integrateLoadedChunks(0.0f, true)) {
        std::abort();
    }
    // Delayed spawning makes one decoration per chunk and frame.
    for (int32_t i = 0; i <= decorationsPerChunk; ++i) {
        // Runs once more than a chunk has decorations, 101 steps for 100, so that the spawning is
        // over before timing starts.
        level.updateSlots(kFrame);
    }
    std::vector<PlainDecoration> plain;
    for (int32_t chunk = 0; chunk < kChunks; ++chunk) {
        for (int32_t i = 0; i < decorationsPerChunk; ++i) {
            const DecorationSettings s = decorationSettings(i);
            // Home is the horizontal centre, position plus half the width: decoration 1 has 7 +
            // 1.5 = 8.5.
            const float home = s.position.x + s.size.x / 2.0f;
            // The values follow the member order of PlainDecoration. Velocity starts at the full
            // cloud speed, and x starts at 0 until plainUpdate writes it.
            plain.push_back({home, home, float(chunk * kWidth), s.parallaxSpeed, s.cloudSpeed,
                             std::fabs(s.cloudSpeed), s.cloudLeftBound, s.cloudRightBound,
                             LEVEL_CLOUDS_ACCELERATION, 0.0f});
        }
    }
    double levelSeconds = 0.0;
    double plainSeconds = 0.0;
    float x = 0.0f;
    for (auto _ : state) {
        // The camera advances half a column per iteration and returns to 0 on reaching 192, so x
        // stays in range however many iterations run.
        x = std::fmod(x + 0.5f, float(kChunks * kWidth));
        client.camera.setPosition(Vector2(x, float(kHeight) / 2.0f));
        const auto start = std::chrono::steady_clock::now();
        level.update(kFrame);
        const auto middle = std::chrono::steady_clock::now();
        plainUpdate(plain, kFrame, x, client.camera.getZoom());
        benchmark::DoNotOptimize(plain.data());
        const auto end = std::chrono::steady_clock::now();
        levelSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.SetItemsProcessed(state.iterations() * kChunks * decorationsPerChunk);
    state.counters["vs_plain"] = levelSeconds / plainSeconds;
    state.counters["level_us_per_frame"] = levelSeconds * 1e6 / double(state.iterations());
}
// The argument counts decorations per chunk, so the runs cover 300 and 1500 in all.
BENCHMARK(BM_LevelUpdateWithDecorations)->Arg(100)->Arg(500);

// Level::updateMusic with 20 zones of two alternating cues, the camera walking across them, against
// PositionList::find alone at the same positions: "vs_find".
void BM_UpdateMusicTwentyZones(benchmark::State& state)
{
    QuietLevelGame game;
    BenchClient client;
    SilentMusic music;
    // The zones are added straight to the level without loadSavedLevel, so decorationsPerChunk is
    // not set here.
    Level level(game, decoratedChunk);
    level.setMusicOutput(&music);
    constexpr int32_t kZones = 20;
    for (int32_t i = 0; i < kZones; ++i) {
        MusicZone zone;
        zone.cue = i % 2 == 0 ? "w1l1" : "w2l1";
        // Zones stand at 0, 50 and so on up to 950, and neighbours differ in cue, so the walk
        // keeps passing from one cue to the other.
        zone.position = Vector2(float(i) * 50.0f, 0.0f);
        zone.range = 20.0f;
        zone.channelLevels.assign(size_t(MUSIC_NR_OF_CHANNELS), 0.5f);
        level.addMusicZone(zone);
    }
    const PositionList<MusicZone>& zones = level.getMusicZones();
    // The camera's walk from left of the first zone to right of the last, timed as a batch each so the
    // clock's own cost stays out of the ratio.
    std::vector<float> walk;
    // Gives 618 positions, from -25 to just under 1025 in steps of 1.7.
    for (float x = -25.0f; x < float(kZones) * 50.0f + 25.0f; x += 1.7f) {
        walk.push_back(x);
    }
    double musicSeconds = 0.0;
    double findSeconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (const float x : walk) {
            client.camera.setPosition(Vector2(x, 0.0f));
            level.updateMusic(kFrame);
        }
        const auto middle = std::chrono::steady_clock::now();
        for (const float x : walk) {
            // Repeats the camera move of the first loop, so its cost falls on both sides of the
            // ratio.
            client.camera.setPosition(Vector2(x, 0.0f));
            benchmark::DoNotOptimize(zones.find(client.camera.getPosition().x));
        }
        const auto end = std::chrono::steady_clock::now();
        musicSeconds += std::chrono::duration<double>(middle - start).count();
        findSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // One item is one camera position, not one whole walk.
    state.SetItemsProcessed(state.iterations() * int64_t(walk.size()));
    state.counters["vs_find"] = musicSeconds / findSeconds;
    state.counters["music_ns_per_update"] = musicSeconds * 1e9 / double(state.iterations() * walk.size());
}
BENCHMARK(BM_UpdateMusicTwentyZones);

} // namespace
