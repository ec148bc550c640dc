#include "collada/loader/PColladaLoader.h"

namespace Ruviv {

// The nodes, instances and animations of the older documents: the steps a document's scenes and
// the end of its load go through. Where this loader builds nothing of them yet, the step does
// nothing and succeeds, so the rest of the document still loads.

PResult PColladaLoader::convertNode(PDatabase*, const TiXmlElement*, PCollada::DAENode*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::readBoundingBox(const TiXmlElement*, PCollada::DAENode*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::readPerspective(const TiXmlElement*, PCollada::DAENode*)
{
    return PE_RESULT_CORRUPT_DATA;
}

PResult PColladaLoader::queueSkinInstance(PCollada::DAEMesh* mesh, PCollada::DAEController* controller,
                                          PCollada::DAENode* node)
{
    skinInstances.push_back(SkinInstance{mesh, controller, node});
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiate(PDatabase*, const TiXmlElement*, PCollada::DAENode*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateGeometry(PDatabase*, PCollada::DAEMesh*, PCollada::DAENode*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateSkin(PDatabase*, PCollada::DAEMesh*, PCollada::DAEController*,
                                        PCollada::DAENode*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateLight(PCollada::DAELight*, PCollada::DAENode*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateCamera(PCollada::DAECamera*, PCollada::DAENode*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::instantiateNode(PCollada::DAENode*, PCollada::DAENode*)
{
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::finish(PDatabase* database)
{
    const PResult result = runSkinInstances(database);
    return result != PE_RESULT_NO_ERROR ? result : buildAnimations(database);
}

PResult PColladaLoader::runSkinInstances(PDatabase* database)
{
    while (!skinInstances.empty()) {
        const SkinInstance record = skinInstances.front();
        skinInstances.pop_front();
        if (record.mesh == nullptr || record.controller == nullptr || record.node == nullptr) {
            continue;
        }
        const PResult result = instantiateSkin(database, record.mesh, record.controller, record.node);
        if (result != PE_RESULT_NO_ERROR) {
            return result;
        }
    }
    return PE_RESULT_NO_ERROR;
}

PResult PColladaLoader::buildAnimations(PDatabase*)
{
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
