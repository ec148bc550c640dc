#pragma once

#include "core/PDatabase.h"
#include "render/gl/PCoreGLRenderInterface.h"
#include "window/GLWindow.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace GLBench {

// The engine, a database, a headless window and a GL render interface for one benchmark.
class GLSession
{
public:
    // withUtilities also brings up the render back-end's utilities (program handler, GL shaders).
    GLSession(benchmark::State& state, bool withUtilities = false);
    ~GLSession();

    Ruviv::PDatabase* database = nullptr;
    std::unique_ptr<Ruviv::PCoreGLRenderInterface> renderInterface;

private:
    Platform::GLWindow window;
    uint32_t databaseId = 0;
    bool engineUp = false;
};

} // namespace GLBench
