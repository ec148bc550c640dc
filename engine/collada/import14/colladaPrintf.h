#pragma once

namespace Ruviv {

// Formats into at most 16384 characters and prints through Ruviv::printMessage: the printer of
// every message of the COLLADA 1.4 reader and its element classes.
void colladaPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Ruviv
