#pragma once

namespace Ruviv {

class PDatabase;
class PObject;
class PStream;

// The "bmp" image reader: uncompressed 8-bit indexed and 24-bit Windows bitmaps with an information
// header of 40 bytes or more become a new "u8x4" PTexture without mip levels (red in the lowest
// byte, the default alpha), rows bottom-up also for files stored top-down (negative height). The
// palette follows the information header, the pixels start at the file's pixel offset. Null, with
// nothing left in the database, for a file without "BM", another bit count, compression, a palette
// over 256 entries, a width or height of 0 or below, a pixel offset inside the headers, or pixels
// cut short.
PObject* readBMP(PStream* stream, PDatabase* database);

} // namespace Ruviv
