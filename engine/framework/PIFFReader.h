#pragma once

namespace Ruviv {

class PDatabase;
class PObject;
class PStream;

// The "IFF" image reader: tiled IFF image files (a "FOR4" form with a "TBHD" header and a "TBMP"
// form of run-length compressed "RGBA" tiles) become a new "u8x4" PTexture without mip levels, rows
// bottom-up. The channel planes of a tile are alpha (only in images with alpha), red, green, blue;
// images without alpha take the default alpha. Null, with nothing left in the database, for another
// form, a header without colour channels or run-length compression, a zero size, a tile outside the
// image or with its corners exchanged, fewer tiles than the header counts, or data cut short.
PObject* readIFF(PStream* stream, PDatabase* database);

} // namespace Ruviv
