#pragma once

#include <istream>
#include <ostream>

// Base64 decoding of layer data and XML payloads, standard alphabet ("A"-"Z", "a"-"z", "0"-"9", "+",
// "/"). Reads characters one at a time until the end of input or the first "=", and writes the
// decoded bytes to output: three bytes for every four characters, and for a final group of two or
// three characters one or two bytes (a single leftover character gives nothing). Characters outside
// the alphabet (the line breaks and indentation around data in XML, anything else) are skipped.
// Holds no state; any thread.
void decodeBase64(std::istream& input, std::ostream& output);
