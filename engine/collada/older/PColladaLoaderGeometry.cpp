/*
 * Reads each "mesh" child of a geometry element into a DAEMesh and enters it in the loader's
 * table, stopping at the first that fails.
 */
#include "collada/loader/PColladaLoader.h"
#include "collada/older/DAEMesh.h"

#include <tinyxml.h>

namespace Ruviv {

PResult PColladaLoader::readGeometry(PDatabase* database, const TiXmlElement* element)
{
    // Only meshes are read: "nurbs", "extra" and the rest are passed by.
    for (const TiXmlElement* child = element->FirstChildElement("mesh"); child != nullptr;
         child = child->NextSiblingElement("mesh")) {
        auto* mesh = new PCollada::DAEMesh;
        if (mesh == nullptr) {
            return PE_RESULT_OUT_OF_MEMORY;
        }
        const PResult result = mesh->read(child, database, this);
        if (result != PE_RESULT_NO_ERROR) {
            // Not yet in the table, the failed mesh has to be deleted here; those read before it
            // stay entered.
            delete mesh;
            return result;
        }
        (void)addDAEBaseObject(mesh);
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
