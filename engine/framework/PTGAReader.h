#pragma once

namespace Ruviv {

class PDatabase;
class PObject;
class PStream;

// The "tga" image reader: uncompressed TGA files of image type 1 (8-bit indices into a colour map
// of 16-, 24- or 32-bit entries), 2 (16-, 24- or 32-bit true colour) and 3 (8-bit greyscale) become
// a new PTexture without mip levels, "u8x4" (red in the lowest byte; 16- and 24-bit colours take
// the default alpha) or "u8" for greyscale, rows bottom-up whatever the file's origin. A colour map
// in front of true-colour pixels is skipped. Null, with nothing left in the database, for another
// image type, a colour-mapped file without a map or with one over 1,024 bytes, an unsupported entry
// size or pixel depth, a zero width or height, or pixels cut short.
PObject* readTGA(PStream* stream, PDatabase* database);

} // namespace Ruviv
