#pragma once

#include "GLTestSupport.h"

#include "GoldenImage.h"

#include "core/PDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PCameraNode;
class PRenderInterface;
class PRootNode;
struct PRenderQueueEntry;
class PShaderContext;
} // namespace Ruviv

namespace GLTest {

// The GL fixture with the render back-end's utilities and module: the GL shader classes are
// registered and the built-in groups have their fixed-function shaders.
class GLShaderFixture : public GLFixture
{
protected:
    void SetUp() override;
};

// Draws one render list through the shader protocol, instance by instance, pass by pass.
void drawList(Ruviv::PRenderInterface& renderInterface, Ruviv::PShaderContext* context,
              Ruviv::PRenderQueueEntry* entry);
// Draws the scene under root as the camera sees it into the window's 64 x 48 viewport (opaque
// instances, then the sorted ones) and reads it back. GL's lights are switched off first, since
// the tests share one context.
RgbImage drawScene(Ruviv::PRenderInterface& renderInterface, Ruviv::PRootNode* root, Ruviv::PCameraNode* camera);
// The window's viewport read back, rows from the top.
RgbImage readBackImage(Ruviv::PRenderInterface& renderInterface);

// The database saved in one form.
std::vector<uint8_t> saveDatabase(Ruviv::PDatabase* database, bool binary);
// Loads the bytes into the database, marks it loaded and resolves its links.
Ruviv::PResult loadDatabase(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes);
std::string textOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(const std::string& text);

} // namespace GLTest
