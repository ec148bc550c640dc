#pragma once

#include <cstdint>
#include <string>

class TiXmlElement;

namespace Ruviv::PCollada {

class DAETechnique;

// The readers of the older documents' texts. White space is tab, line feed, carriage return and
// space only; a token is a run of anything else. A token that is no number reads as 0.

// Up to count floats of the text's tokens; the values past the last token are left as they were.
void parseFloats(float* destination, const char* text, uint32_t count);
// Exactly count ints; the values past the last token are 0.
void parseInts(int32_t* destination, const char* text, uint32_t count);
// Exactly count texts; the values past the last token are empty.
void parseNames(std::string* destination, const char* text, uint32_t count);
// Exactly count bools: 1 for a token whose first four characters are "true", else 0; past the
// last token 0.
void parseBools(uint8_t* destination, const char* text, uint32_t count);
uint32_t countTokens(const char* text);

// The number of child elements of that name.
uint32_t countChildElements(const TiXmlElement* element, const char* name);
// The first "technique" child whose "profile" is the profile, letter case kept; null when none.
const TiXmlElement* findTechnique(const TiXmlElement* element, const char* profile);

} // namespace Ruviv::PCollada
