#pragma once

#include "ParticleTestSupport.h"

#include "Particles/ParticleEmitter.h"

#include "Presentation/Camera.h"
#include "Presentation/PaletteListeners.h"
#include "Presentation/Scene.h"

#include "../engine/framework/SceneGLTestSupport.h"

#include <cstdint>
#include <memory>

namespace ParticleTest {

// The palette manager of the particle tests: "color-base" alone.
class SinglePaletteManager : public IPaletteManager
{
public:
    void addListener(IPaletteListener* listener) override { listener->onPaletteChanged("color-base", "color-base", 0); }
    void removeListener(IPaletteListener*) override {}
};

// The staged programs, the palettes and the particle textures in the catalogue's root, once.
void stageContent();
// The data of the emitter's stream i (0 positions, 1 texture coordinates, 2 colour records).
float* stream(ParticleEmitter& emitter, uint32_t i);
// A component of the emitter's shader parameter of that name.
float parameter(ParticleEmitter& emitter, const char* name, uint32_t component);

// A one-layer scene that is the particle layer, on top of the scene stack, with the fake client (its
// camera at x 0, 48 wide) and level registered.
class ParticleGL : public SceneGLTest::SceneGLFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    // An emitter at the world position with a table behaviour of count particles.
    std::unique_ptr<ParticleEmitter> make(uint32_t count, float x, float y, TableBehavior*& behaviour);
    GLTest::RgbImage draw();

    static int counter;
    uint32_t layer = 0;
    int32_t savedDrawOrder = 0;
    std::unique_ptr<Scene> scene;
    SinglePaletteManager palettes;
    FakeClient client;
    FakeLevel level;
    Camera camera;
};

} // namespace ParticleTest
