#pragma once

#include "base/PError.h"
#include "collada/loader/PColladaLoader.h"

namespace Ruviv {

class PColladaLoaderExpat;
class PDatabase;
class PSegmentSet;
class domCOLLADA;
class domGeometry;
class domMesh;
class domVertices;

// Converts the element tree of one COLLADA 1.4 document into objects of a database: the document's
// up axis and unit, its meshes as segment sets and its visual scenes as scene roots. Lives on the
// stack of the parse for one run; the objects it makes belong to the database.
class PColladaLoader1_4 final : public PColladaLoader
{
public:
    PColladaLoader1_4(PDatabase* database, PColladaLoaderExpat* context) : database(database), context(context) {}

    // The run: settings, geometries, then the scene roots; the first failing step's result ends it.
    PResult processDocument(domCOLLADA& root);
    // Every geometry with a mesh of primitives becomes a segment set named by its identifier (its
    // unique form when taken; "UnnamedCOLLADAMesh" made unique without one), kept in the geometry's
    // user object. The first failure deletes the set it was building and ends the step.
    PResult processGeometries(domCOLLADA& root);
    // The geometry's set of one vertex per corner, built on the first call from the mesh given (or
    // the geometry's own), whose streams then come from the own mesh's "vertices". Null with 19
    // without the meshes, 5 without primitives, or the failure of the build.
    PSegmentSet* getUnindexedSegmentSet(domGeometry& geometry, PResult* result, domMesh* mesh);

    PDatabase* getDatabase() const { return database; }
    PColladaLoaderExpat* getContext() const { return context; }

private:
    // A segment set named by the name's free form, its segments built from the mesh.
    PResult buildSegmentSet(const char* name, domMesh& mesh, bool indexed, domVertices* vertexOverride,
                            PSegmentSet*& segmentSet);
    void applyAsset(const domCOLLADA& root);
    void processScenes(domCOLLADA& root);

    PDatabase* database;
    PColladaLoaderExpat* context;
};

} // namespace Ruviv
