#pragma once

#include <string_view>
#include <unordered_map>

namespace Ruviv {

class daeElement;
class PColladaLoaderExpat;

// Makes one element of one class for the parse; null when memory runs out.
using daeElementFactory = daeElement* (*)(PColladaLoaderExpat* context);

// Keyed by the element name; the names are the program's own constant texts. Hashed, as every start
// tag of a document looks its name up here.
using daeElementFactoryMap = std::unordered_map<std::string_view, daeElementFactory>;

// The process-wide map from element name to factory. Filled by the COLLADA import utility's
// initialise, emptied by its terminate; read by parses under the COLLADA parse lock.
daeElementFactoryMap& elementFactoryMap();
// Enters the factory of every one of the 285 element types under its element name, in type order
// (an entry present already is assigned again).
void fillElementFactoryMap();

} // namespace Ruviv
