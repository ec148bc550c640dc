#pragma once

namespace Ruviv {

class PDatabase;
class PObject;
class PStream;

// The "jpg" image reader: a JPEG file (decoded by libjpeg-turbo; greyscale and colour images)
// becomes a new "u8x4" PTexture of the image's own pixel size without mip levels, rows bottom-up,
// red in the lowest byte and the default alpha in every texel. Null, with nothing left in the
// database, for an empty stream and anything the decoder refuses. Any thread (each load has its
// own decoder).
PObject* readJPG(PStream* stream, PDatabase* database);

} // namespace Ruviv
