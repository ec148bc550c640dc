#pragma once

namespace Ruviv {

class PDatabase;
class PObject;

// A visitor of the objects of databases (PDatabaseRegistry::traverseAllDatabases). The caller
// keeps the databases from changing while it runs.
class PDatabaseTraversal
{
public:
    virtual ~PDatabaseTraversal() = default;

    // Called once per object; false stops the walk.
    virtual bool visit(PObject* object) = 0;

    // Visits every object of the database in the order of its name tree (PDatabase::traverse). A
    // visit may remove or delete the object it is given, no other. False when a visit stopped the
    // walk.
    bool traverse(PDatabase* database);
};

} // namespace Ruviv
