#pragma once

#include "GLTestSupport.h"

#include "GoldenImage.h"

#include "core/PDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PCameraNode;
class PRenderDataSource;
struct PDataBlockStreamType;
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
RgbImage drawScene(Ruviv::PRenderInterface& renderInterface, Ruviv::PRootNode* root,
                   Ruviv::PCameraNode* camera);

// A cube of half size 0.6 at the origin: 24 vertices of position and normal, with texture
// coordinates 0..1 per face when withUV, interleaved; 36 triangle indices.
void cubeMesh(bool withUV, std::vector<float>& values, std::vector<uint16_t>& indices);

// A data source of interleaved streams of the types, filled from floats, with 16-bit triangle
// indices in an index source named name + "Indices".
Ruviv::PRenderDataSource* makeDataSource(Ruviv::PDatabase* database, const std::string& name,
                                         const std::vector<Ruviv::PDataBlockStreamType>& types,
                                         const std::vector<float>& values, uint32_t vertices,
                                         const std::vector<uint16_t>& indices);

// The database saved in one form.
std::vector<uint8_t> saveDatabase(Ruviv::PDatabase* database, bool binary);
// Loads the bytes into the database, marks it loaded and resolves its links.
Ruviv::PResult loadDatabase(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes);
std::string textOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(const std::string& text);

} // namespace GLTest
