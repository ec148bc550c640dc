#pragma once

#include "support/EngineTestClasses.h"

#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PObject.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace LinkTest {

// The classes of the link tests, registered with EngineTest's classes:
//   PObject -> LinkNode ("NODE", so scene cloners clone it) with three link fields
//           -> LinkTexture (a link target that is not a node)
class LinkTexture;

class LinkNode : public Ruviv::PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;

    LinkNode(Ruviv::PDatabase* database, const char* name) : PObject(database, name) {}
    ~LinkNode() override;
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }

    Ruviv::PResult cloneUserData(Ruviv::PObject* clone, Ruviv::PLinkHandler& handler) override;
    void releaseLinks() override;
    Ruviv::PResult onCloneComplete() override;

    LinkNode* next = nullptr;
    LinkTexture* texture = nullptr;
    Ruviv::PObject* any = nullptr;
    std::atomic<int> completeCalls{0};
};

class LinkTexture : public Ruviv::PObject
{
public:
    static Ruviv::PClassDescriptor classDescriptor;

    LinkTexture(Ruviv::PDatabase* database, const char* name) : PObject(database, name) {}
    const Ruviv::PClassDescriptor* getType() const override { return &classDescriptor; }
    Ruviv::PResult onCloneComplete() override;

    std::atomic<int> completeCalls{0};
};

// Which databases' objects ran their links-complete hook, in order (any thread).
class HookLog
{
public:
    static void add(uint32_t databaseId);
    static std::vector<uint32_t> get();
    static void clear();
};

void registerLinkTestClasses();

// The engine with EngineTest's and the link tests' classes, for each test.
class LinkFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new database of that name; fails the test when it cannot be made.
    Ruviv::PDatabase* makeDatabase(const char* name);
    template <typename T> T* make(Ruviv::PDatabase* database, const char* name)
    {
        T* object = nullptr;
        EXPECT_EQ(database->createObject<T>(name, object), Ruviv::PE_RESULT_NO_ERROR) << name;
        return object;
    }
    // Runs the work step on this thread until nothing is left (bounded).
    void resolveAll();
    uint32_t pendingCount(Ruviv::PDatabase* database);
};

} // namespace LinkTest
