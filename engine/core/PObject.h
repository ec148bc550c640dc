#pragma once

#include "base/PError.h"
#include "base/PMemoryBase.h"
#include "base/PRedBlackTree.h"
#include "core/PBase.h"

namespace Ruviv {

class PDatabase;
class PLinkHandler;
class PObject;
class PParser;

// One link of a database's class chain: the class slots and the objects filed in them form one
// doubly linked chain (see PClassSlot).
struct PClassListLink
{
    PClassListLink* next = nullptr;
    // The next field of the link before this one; null while the link is in no chain.
    PClassListLink** previous = nullptr;
};

// One entry of an object's user-data list: the attached object (null while a link to it is still
// to be resolved). Entries come from the engine-wide "PUserDataListElement" freelist.
struct PUserDataListElement
{
    PUserDataListElement* next = nullptr;
    PObject* object = nullptr;
};

// The persistent engine object: a name unique within its database, the database it belongs to,
// an optional owner (the object that deletes it), and a list of attached user-data objects, some
// owned (they die with this object) and some only referenced. Objects are made by their class
// factory through PDatabase::instantiateObject or PDatabase::createObject and die with their
// database; never delete one directly unless it is yours to remove from the database.
// Not locked itself: callers hold the database's lock.
class PObject : public PBase, public PMemoryBase, private PNameTreeNode, private PClassListLink
{
public:
    static PClassDescriptor classDescriptor;
    // The element of one user-data entry inside its holder's element: "USERDATA" with the link
    // text "object" of a referenced object, or the whole element of an owned one.
    static PClassDescriptor userDataClass;

    // The shared stand-in name an object carries while its file element is read; never copied or
    // freed.
    static const char* const kObjectBeingLoaded;

    // Stores the database and sets the name (kObjectBeingLoaded is kept as it is);
    // when the name cannot be set the object stays without name, and the creating database
    // deletes it.
    PObject(PDatabase* database, const char* name);
    // Deletes owned user data, takes the object out of its database and frees its name.
    ~PObject() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    // Null until a name was set.
    const char* getName() const { return getNameKey().text; }
    PDatabase* getDatabase() const { return database; }
    PObject* getOwner() const { return owner; }
    // True while the object is filed in its database's name tree.
    bool isFiled() const { return isInTree(); }
    // True while the object stands in its database's class chain: the database deletes it when it
    // goes, if its owner does not.
    bool isListed() const { return PClassListLink::previous != nullptr; }

    // Sets the name of an object that is being constructed: PE_RESULT_NULL_POINTER_ARGUMENT null name,
    // PE_RESULT_NAME_ALREADY_EXISTS a name another object of the database has, PE_RESULT_OUT_OF_MEMORY when
    // the copy cannot be made (the old name is kept).
    [[nodiscard]] PResult setName(const char* name);
    // Gives a filed object a new name: PE_RESULT_NULL_POINTER_ARGUMENT null name; PE_RESULT_NO_ERROR when it
    // already has that name; PE_RESULT_NAME_ALREADY_EXISTS when another object of the database has it;
    // PE_RESULT_OUT_OF_MEMORY when the copy cannot be made. Otherwise the object is removed from the database
    // and filed again under the new name (monitors see both).
    [[nodiscard]] PResult rename(const char* name);
    // Makes `owner` (null to clear) the object that owns this one. PE_RESULT_INVALID_ARGUMENT when this
    // object would own itself through the chain of owners, or when the owner lies in another database; the
    // old owner is then kept.
    [[nodiscard]] PResult setOwner(PObject* owner);

    // Appends an entry to the user-data list and sets its link to `object` through `handler`
    // (the default link handler when none is given); PE_RESULT_NULL_POINTER_ARGUMENT for null,
    // PE_RESULT_OUT_OF_MEMORY when no entry can be allocated, else the handler's result. The object is only
    // referenced unless it is owned by this object (setOwner); an object of another database keeps that
    // database loaded until it is detached (the link counts between the two).
    [[nodiscard]] PResult addUserData(PObject* object);
    [[nodiscard]] PResult addUserData(PObject* object, PLinkHandler& handler);
    // Detaches the first entry holding `object` (the object itself is not deleted); PE_RESULT_NOT_FOUND when
    // it is not attached.
    [[nodiscard]] PResult removeUserData(PObject* object);
    // The first attached object of that class or a subclass, null if none.
    PObject* findUserDataOfType(const PClassDescriptor* descriptor) const;
    // The attached objects in list order: the first, and the one after `object`; null at the end
    // or when `object` is not attached.
    PObject* getFirstUserData() const;
    PObject* getNextUserData(const PObject* object) const;

    // A save-disabled object (built at run time) is never written to a database file.
    void setSaveDisabled(bool disabled) { saveDisabled = disabled; }
    bool isSaveDisabled() const { return saveDisabled; }

    // Reads the object from the parser, which stands on the object's element start: the name from
    // "id" (without one, a unique name made from "unnamedObject"), which files the object in its
    // database, then the USERDATA children: link texts become link requests, owned objects are
    // loaded and attached. Leaves the parser on the first element after them (the object's own end
    // when nothing else follows). PE_RESULT_NAME_ALREADY_EXISTS for an "id" another object has; the first
    // failure otherwise.
    [[nodiscard]] virtual PResult load(PParser& parser);
    // Writes "id" and one USERDATA element per user-data entry, in list order: a link for an
    // object this one does not own, the whole element of one it owns. The first failure.
    [[nodiscard]] virtual PResult save(PParser& parser);
    // Writes the object's element (beginElement, save, endElement of its class); nothing and 0 for
    // a save-disabled object.
    [[nodiscard]] PResult saveElement(PParser& parser);

    // Copies this object's user data to `clone` through `handler`: referenced objects are attached
    // to it too, owned ones are cloned (handler.cloneObject) into the clone's database and owned by
    // the clone; the save-disabled flag is copied. A subclass's override calls its base class's
    // first, returns a failure at once, and sets the clone's links through the handler.
    [[nodiscard]] virtual PResult cloneUserData(PObject* clone, PLinkHandler& handler);
    // Detaches every user-data entry, deleting the objects this object owns.
    virtual void releaseLinks();
    // A copy of this object in `target` (this object's database when null) under this object's
    // name made unique there, its links set through `handler`, which is told of the clone
    // (objectCloned). PE_RESULT_INVALID_ARGUMENT for a class without factory; the creation's or the copy's
    // result otherwise. On failure `clone` is null and nothing is left in the target database. With the
    // default link handler the clone's links-complete hook runs at once.
    [[nodiscard]] PResult cloneWithHandler(PDatabase* target, PLinkHandler& handler, PObject*& clone);
    // cloneWithHandler with the default link handler.
    [[nodiscard]] virtual PResult clone(PDatabase* target, PObject*& clone);
    // Called once a clone's links are complete. Must be idempotent: it may run more than once.
    [[nodiscard]] virtual PResult onCloneComplete() { return PE_RESULT_NO_ERROR; }
    // Called by the database loader for each object read at the top level of a file, once the
    // object and everything below it are read; a failure fails the load. Nothing by default.
    [[nodiscard]] virtual PResult afterLoad() { return PE_RESULT_NO_ERROR; }
    // Called on each listed object of a database that is being destroyed, on the walk that releases
    // their links, right after its own: the database then deletes its objects one by one in its own
    // order, so an object lets go here of the listed objects its destructor would reach; what it
    // still owns it deletes itself. Deletes nothing. Nothing by default.
    virtual void onDatabaseTeardown() {}
    // The class that vouches for this object's teardown: its releaseLinks reaches no object but its
    // user data, and its onDatabaseTeardown none but, for a node, its parent and children. A class
    // answers its own descriptor only when both keep to that; for an object whose class (getType) is
    // not the answer, as for one of a subclass that does not answer, the database assumes they may reach
    // any object. PObject answers its own.
    virtual const PClassDescriptor* getTeardownPlainClass() const { return &classDescriptor; }

private:
    friend class PDatabase;
    friend class PDatabaseListableIteratorBase;

    static PObject* fromNameNode(PRedBlackTreeNode* node)
    {
        return static_cast<PObject*>(static_cast<PNameTreeNode*>(node));
    }
    static PObject* fromClassListLink(PClassListLink* link) { return static_cast<PObject*>(link); }
    PClassListLink* getClassListLink() { return this; }
    void installName(const char* copy);
    // Gives the object the shared kObjectBeingLoaded as its name key, without freeing the name it had.
    void setPlaceholderNameKey();
    // rename for an object filed nowhere: takes a copy of the name and files the object under it;
    // PE_RESULT_NAME_ALREADY_EXISTS (the old name kept) when the name is taken.
    [[nodiscard]] PResult fileUnderName(const char* name);
    // A new entry at the end of the user-data list; null without memory.
    PUserDataListElement* appendUserDataEntry();
    // Gives an entry taken out of the list back to the freelist.
    void freeUserDataEntry(PUserDataListElement* entry);
    [[nodiscard]] PResult loadUserDataElement(PParser& parser);

    PDatabase* database;
    PUserDataListElement* userData = nullptr;
    PObject* owner = nullptr;
    bool saveDisabled = false;
    // Set while the object is listed in its database and counted there as one whose teardown may
    // reach any object (see getTeardownPlainClass).
    bool reachesOthersOnTeardown = false;
};

// The factory of a concrete class T (a PObject with a (database, name) constructor), for its
// class descriptor.
template <typename T>
PObject* createInstance(PFreelistAllocator* freelist, PDatabase* database, const char* name)
{
    return new (freelist) T(database, name);
}

// The engine-wide freelist of user-data entries (thread-safe): created and destroyed by engine
// initialise and terminate; PE_RESULT_OUT_OF_MEMORY when it cannot be created.
[[nodiscard]] PResult initialiseUserDataFreelist();
void terminateUserDataFreelist();
// Gives the freelist's wholly free blocks back; nothing when it does not exist.
void releaseUserDataFreeBlocks();

} // namespace Ruviv
