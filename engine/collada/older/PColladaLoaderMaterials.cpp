/*
 * Turns program, image, texture and material elements into their objects, all through one template
 * that creates the object, reads the element into it and enters it in the loader's table.
 */
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEMaterial.h"
#include "collada/older/DAEProgram.h"

#include <tinyxml.h>

namespace Ruviv {

namespace {

// Reads the item into a new T entered in the loader's table; a failed item is deleted.
template <typename T>
PResult readItem(PColladaLoader& loader, PDatabase* database, const TiXmlElement* element)
{
    // T needs a default constructor and a read that takes the element, the database and the
    // loader.
    T* item = new T;
    if (item == nullptr) {
        return PE_RESULT_OUT_OF_MEMORY;
    }
    const PResult result = item->read(element, database, &loader);
    if (result != PE_RESULT_NO_ERROR) {
        // The item is entered only after a successful read, so the table gets no half-read object
        // and this is the one place to free it.
        delete item;
        return result;
    }
    (void)loader.addDAEBaseObject(item);
    return PE_RESULT_NO_ERROR;
}

} // namespace

PResult PColladaLoader::readProgram(PDatabase* database, const TiXmlElement* element)
{
    return readItem<PCollada::DAEProgram>(*this, database, element);
}

PResult PColladaLoader::readImage(PDatabase* database, const TiXmlElement* element)
{
    return readItem<PCollada::DAEImage>(*this, database, element);
}

PResult PColladaLoader::readTexture(PDatabase* database, const TiXmlElement* element)
{
    return readItem<PCollada::DAETexture>(*this, database, element);
}

PResult PColladaLoader::readMaterial(PDatabase* database, const TiXmlElement* element)
{
    return readItem<PCollada::DAEMaterial>(*this, database, element);
}

} // namespace Ruviv
