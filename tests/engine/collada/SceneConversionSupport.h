#pragma once

#include "ColladaTestSupport.h"

#include "base/PError.h"
#include "core/PDatabase.h"
#include "core/PObject.h"

#include <string>
#include <vector>

namespace Ruviv {
class PNode;
class PColladaLoader1_4;
} // namespace Ruviv

namespace ColladaTest {

// The COLLADA fixture with a database "scene" the documents load into.
class SceneFixture : public ColladaFixture
{
protected:
    void SetUp() override;

    // Loads the document into the database as the database loader does; what was printed goes to
    // `printed`.
    Ruviv::PResult load(const std::string& document);
    // Parses the document and runs a conversion over the database, then hands the loader to check.
    void convert(const std::string& document, const std::function<void(Ruviv::PColladaLoader1_4&)>& check);

    template <typename T> T* find(const char* name) const
    {
        Ruviv::PObject* object = database->findObject(name);
        return object != nullptr && object->isA(&T::classDescriptor) ? static_cast<T*>(object) : nullptr;
    }
    // The names of the node's children in order.
    static std::vector<std::string> childNames(const Ruviv::PNode* node);
    // How many objects of exactly that class the database holds.
    uint32_t countOf(const Ruviv::PClassDescriptor* descriptor) const;

    Ruviv::PDatabase* database = nullptr;
    std::string printed;
};

// A triangle geometry of that identifier: positions, and normals and texture coordinates when
// asked, its one "triangles" of the material symbol (none when empty).
std::string triangleGeometry(const std::string& id, const std::string& material, bool normals = false,
                             bool texcoords = false);
// A visual scene "scene" of the nodes, with the libraries before it.
std::string sceneDocument(const std::string& libraries, const std::string& nodes);

} // namespace ColladaTest
