#pragma once

#include "base/PSimpleList.h"

#include <cstdint>

namespace Ruviv {

class PClassDescriptor;
class PDatabase;
class PObject;
struct PClassListLink;

// Watches one database: told of every object filed in it and every object taken out of it, on
// the thread that adds or removes the object (which holds the database's lock). Joins the
// database's monitor list when constructed and leaves it when destroyed; a database that is
// destroyed first clears the monitor's database pointer.
class PDatabaseMonitor : public PSimpleListElement<PDatabaseMonitor>
{
public:
    virtual ~PDatabaseMonitor();
    PDatabaseMonitor(const PDatabaseMonitor&) = delete;
    PDatabaseMonitor& operator=(const PDatabaseMonitor&) = delete;

    // After `object` was filed in the database.
    virtual void objectAdded(PObject* object) = 0;
    // After `object` was taken out of the database (it may be in the middle of its destruction:
    // compare it, do not use it).
    virtual void objectRemoved(PObject* object) = 0;

    // Null once the database is gone.
    PDatabase* getDatabase() const { return database; }

protected:
    // Null watches nothing.
    explicit PDatabaseMonitor(PDatabase* database);

private:
    friend class PDatabase;
    PDatabase* database;
};

// Walks the objects of one class and all its subclasses in a database: class slot by class slot
// in listing order, newest first within a slot. Objects may be added and removed during the walk:
// removing or deleting the current object ends the walk; removing another one only takes it out
// of the walk. Used under the database's lock.
class PDatabaseListableIteratorBase : public PDatabaseMonitor
{
public:
    // Positioned at the first object; invalid at once when the class is not derived from PObject
    // or the database is null.
    PDatabaseListableIteratorBase(PDatabase* database, const PClassDescriptor* descriptor);

    bool isValid() const { return current != nullptr; }
    // The current object; null when the walk has ended.
    PObject* getCurrent() const;
    // Steps to the next object; the walk ends after the last one.
    void next();

    void objectAdded(PObject* object) override;
    void objectRemoved(PObject* object) override;

private:
    int32_t nextSlot = 0;
    int32_t depth = 0;
    PClassListLink* current = nullptr;
};

// The walk over the objects of class T (which has a static classDescriptor) and its subclasses.
template <typename T> class PDatabaseListableIterator : public PDatabaseListableIteratorBase
{
public:
    explicit PDatabaseListableIterator(PDatabase* database)
        : PDatabaseListableIteratorBase(database, &T::classDescriptor)
    {
    }

    T* getCurrent() const { return static_cast<T*>(PDatabaseListableIteratorBase::getCurrent()); }
};

} // namespace Ruviv
