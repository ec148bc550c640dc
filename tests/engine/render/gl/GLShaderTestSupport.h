#pragma once

#include "GLTestSupport.h"

#include "core/PDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ruviv {
class PRenderInterface;
class PRenderQueueEntry;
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

// Draws one render list through the shader protocol, instance by instance.
void drawList(Ruviv::PRenderInterface& renderInterface, Ruviv::PShaderContext* context,
              Ruviv::PRenderQueueEntry* entry);

// The database saved in one form.
std::vector<uint8_t> saveDatabase(Ruviv::PDatabase* database, bool binary);
// Loads the bytes into the database, marks it loaded and resolves its links.
Ruviv::PResult loadDatabase(Ruviv::PDatabase* database, const std::vector<uint8_t>& bytes);
std::string textOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(const std::string& text);

} // namespace GLTest
