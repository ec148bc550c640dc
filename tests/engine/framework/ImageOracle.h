#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ImageOracle {

using Bytes = std::vector<uint8_t>;

// Runs a Python program under Debian's python3 (with Pillow; ImageMagick's convert at
// /usr/bin/convert), started without a shell. The program finds these helpers defined:
//   noise(mode, w, h, seed): a Pillow image of mode "L", "RGB" or "RGBA" with seeded random texels;
//   oracle(source, out, grey): decodes source with Pillow and writes its texels to out bottom-up,
//   one byte per texel when grey is set, else red, green, blue, alpha, and its size as "w h" to
//   out + ".size".
// True when it exited with 0.
bool runPython(const std::string& program);

// The whole file; empty when it cannot be read.
Bytes readFile(const std::string& path);

} // namespace ImageOracle
