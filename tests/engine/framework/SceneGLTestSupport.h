#pragma once

#include "engine/render/gl/GoldenImage.h"
#include "input/HeadlessInputBackEnd.h"

#include <gtest/gtest.h>

namespace Ruviv {
class PRenderInterface;
} // namespace Ruviv

namespace SceneGLTest {

// Applications with a real OpenGL window in this process: a headless input back-end and the OpenGL
// render back-end are installed for each test (SDL's offscreen driver unless the run chose a
// display).
class SceneGLFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The frame as an image with rows from the top (the frame's run from the bottom).
    static GLTest::RgbImage readFrame(Ruviv::PRenderInterface* renderInterface);

    Platform::HeadlessInputBackEnd input;
};

} // namespace SceneGLTest
