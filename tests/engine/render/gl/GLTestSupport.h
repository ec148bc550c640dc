#pragma once

#include "GoldenImage.h"

#include "core/PDatabase.h"
#include "render/gl/PCoreGLExtensions.h"
#include "render/gl/PCoreGLRenderInterface.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace GLTest {

// What the frame buffer of the interface's window holds, rows from the top.
RgbImage readBackImage(Ruviv::PRenderInterface& renderInterface);

// The engine with the render module, one database "gl", and a GL render interface initialised on
// a new context of a headless window (SDL's offscreen driver unless the run chose a display). The
// window lives as long as the program, but each test has a context of its own: the render
// interface starts on a context in GL's initial state, as in the program, and whatever state or
// objects a test leaves behind (write masks, bindings, pixel storage, textures) go with its context.
class GLFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <typename T> T* make(const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(database->createObject(name, object), Ruviv::PE_RESULT_NO_ERROR);
        return object;
    }
    // The window and this test's context, for tests that must make it current again.
    Ruviv::PWindowContext windowContext() const;
    // What the frame buffer holds, rows from the top.
    RgbImage readFramebuffer();

    Ruviv::PDatabase* database = nullptr;
    Ruviv::PCoreGLRenderInterface* renderInterface = nullptr;

private:
    uint32_t databaseId = 0;
    void* context = nullptr;
};

// Looks up a GL entry point the test itself calls.
template <typename F> F glFunction(const char* name)
{
    return reinterpret_cast<F>(Ruviv::PCoreGLExtensions::getProcAddress(name));
}

} // namespace GLTest
