#pragma once

#include "base/PError.h"

namespace Ruviv {

class PDatabase;
class PObject;
class PStream;
class PTexture;

// The "dds" image reader: DirectDraw Surface files, plain, volume or cube map, with or without mip
// levels, block-compressed (DXT1/3/5), floating point (16- and 32-bit, one, two or four channels)
// or plain (8-, 16-, 24- and 32-bit layouts), become a new PTexture (a PCubeMapTexture for cube
// maps) holding the file's data turned bottom-up. Files without extra levels get automatic mip
// generation; files with them the filters 5 (minification) and 1 (magnification). Null, with
// nothing left in the database, for another magic, an unsupported pixel format, a shape the texture
// cannot take, level data cut short, or a block-compressed cube map (its faces cannot be flipped).
PObject* readDDS(PStream* stream, PDatabase* database);

// Reads a DDS file into an existing texture (engine tools). With keepTexture the texture is
// initialised again only when its shape or format differs from the file's, otherwise always; the
// rows are turned bottom-up only when flip is set. 5 for a wrong magic or a null argument, 6 for an
// unsupported pixel format or data cut short, the texture's result when it cannot take the shape.
// The level data goes straight into the texture: a stream that knows its size and holds too little
// leaves the texture as it was, one that cannot know it (compressed, network) and ends early leaves
// the texture in the file's shape holding the levels read so far.
[[nodiscard]] PResult loadDDS(PStream* stream, PTexture* texture, bool keepTexture, bool flip);

// Writes the texture as a DDS file (engine tools): "u8x4", "ui8x3", "ui8x4", "dxt1", "dxt3" and
// "dxt5", with every mip level, each face of a cube map in turn, rows as they are stored. 24 for
// another format, 5 when the stream is not open or there is no texture, 21 without image data, 9
// when a write fails.
[[nodiscard]] PResult writeDDS(PStream* stream, PTexture* texture);

} // namespace Ruviv
