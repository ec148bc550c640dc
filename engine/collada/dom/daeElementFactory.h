#pragma once

#include <cstring>
#include <map>

namespace Ruviv {

class daeElement;
class PColladaLoaderExpat;

// Makes one element of one class for the parse; null when memory runs out.
using daeElementFactory = daeElement* (*)(PColladaLoaderExpat* context);

struct daeElementNameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
using daeElementFactoryMap = std::map<const char*, daeElementFactory, daeElementNameLess>;

// The process-wide map from element name to factory. Filled by the COLLADA import utility's
// initialise, emptied by its terminate; read by parses under the COLLADA parse lock.
daeElementFactoryMap& elementFactoryMap();
// Enters the factory of every one of the 285 element types under its element name, in type order
// (an entry present already is assigned again).
void fillElementFactoryMap();

} // namespace Ruviv
