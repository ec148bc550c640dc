/*
 * Checks how a ServerObjectCollection turns queued additions and removals into listener calls and
 * deletions. Most cases are small scripts of words: runRequests plays a script on a fresh
 * collection, and the listener and the objects write into one journal, which is compared as a
 * whole, so the order between announcements and deletions counts too. The remaining tests call the
 * collection directly to check the order of listeners, the lookup by runtime id and the debug
 * labels.
 */
#include "Server/ServerObjectCollection.h"

#include "ServerTestObjects.h"

#include "Server/ServerObject.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs requests on a collection of its own with one recording listener: "add <tag>" adds a new object
// whose runtime id is the tag's number ("7b" is a second object with id 7), "remove <tag>",
// "removeRuntime <id>", "flush", "update", "clear", and "destroy" ends the collection.
Journal runRequests(const std::vector<std::string>& requests)
{
    Journal journal;
    RecordingListener listener(&journal);
    auto collection = std::make_unique<ServerObjectCollection>();
    collection->addListener(&listener);
    // Holds plain pointers that stay in the map after their objects are deleted. A script may
    // therefore say "remove" for a tag only while that object exists; to ask again after the
    // deleting flush it has to use "removeRuntime".
    std::map<std::string, ServerObject*> byTag;
    for (const std::string& request : requests) {
        std::istringstream words(request);
        std::string verb;
        std::string argument;
        words >> verb >> argument;
        if (verb == "add") {
            // std::stoi reads the leading digits and stops at the first other character, so "1b"
            // gives runtime id 1 while the tag stays "1b". That is how "deleted 1b" can be told
            // from "deleted 1".
            auto object = std::make_unique<TestObject>(&journal, 1, std::stoi(argument));
            object->tag = argument;
            // Taken before the move below, since the unique_ptr is empty afterwards.
            byTag[argument] = object.get();
            collection->add(std::move(object));
        } else if (verb == "remove") {
            collection->remove(byTag.at(argument));
        } else if (verb == "removeRuntime") {
            collection->removeByRuntimeId(std::stoi(argument));
        } else if (verb == "flush") {
            collection->flushPending();
        } else if (verb == "update") {
            collection->update(0.01f);
        } else if (verb == "clear") {
            collection->clear();
        } else if (verb == "destroy") {
            // Leaves the pointer null, so "destroy" has to be the last request of a script:
            // another one would call through null.
            collection.reset();
        }
    }
    // What is left is deleted here, so its lines land in the journal before it is returned.
    collection.reset();
    return journal;
}

// One script with the complete journal it must leave. An extra line fails the case just as a
// missing one does.
struct RequestCase
{
    const char* name;
    std::vector<std::string> requests;
    Journal expected;
};

TEST(ServerObjectCollection, RequestsBecomeListenerCallsAndDeletionsAtTheFlushes)
{
    // Many journals end with deletions that no request asked for: they come from the reset at the
    // end of runRequests, which announces nothing. So "add 1", "remove 1" without a flush leaves
    // just "deleted 1". In the case of the refused duplicate, "deleted 1b" must stand behind
    // "update 1": the flush that refuses the object must not free it yet.
    const RequestCase cases[] = {
        {"added and removed before one flush",
         {"add 1", "remove 1", "flush"},
         {"added 1", "removed 1", "deleted 1"}},
        {"nothing happens before the flush", {"add 1", "remove 1"}, {"deleted 1"}},
        {"removed twice",
         {"add 1", "flush", "remove 1", "remove 1", "flush", "flush"},
         {"added 1", "removed 1", "deleted 1"}},
        {"removed again after its flush",
         {"add 1", "flush", "remove 1", "flush", "removeRuntime 1", "flush"},
         {"added 1", "removed 1", "deleted 1"}},
        {"runtime id of a pending addition",
         {"add 1", "removeRuntime 1", "flush"},
         {"added 1", "removed 1", "deleted 1"}},
        {"runtime id of a live object",
         {"add 1", "add 2", "flush", "removeRuntime 2", "flush", "update"},
         {"added 1", "added 2", "removed 2", "deleted 2", "update 1", "deleted 1"}},
        {"runtime id of no object",
         {"add 1", "flush", "removeRuntime 9", "flush", "update"},
         {"added 1", "update 1", "deleted 1"}},
        {"a duplicate is freed after the next update, never announced",
         {"add 1", "flush", "add 1b", "flush", "update", "flush"},
         {"added 1", "update 1", "deleted 1b", "deleted 1"}},
        {"a duplicate of a pending object joins too",
         {"add 1", "add 1b", "flush"},
         {"added 1", "added 1", "deleted 1", "deleted 1b"}},
        {"clear announces the live objects and deletes pending ones silently",
         {"add 1", "add 2", "flush", "add 3", "clear", "flush"},
         {"added 1", "added 2", "removed 1", "removed 2", "deleted 1", "deleted 2", "deleted 3"}},
        {"clear also frees a refused object",
         {"add 1", "flush", "add 1b", "clear", "update"},
         {"added 1", "removed 1", "deleted 1", "deleted 1b"}},
        {"a removal queued before clear does nothing after it",
         {"add 1", "flush", "remove 1", "clear", "flush"},
         {"added 1", "removed 1", "deleted 1"}},
        {"destruction deletes live, pending and refused objects silently",
         {"add 1", "flush", "add 2", "add 1b", "destroy"},
         {"added 1", "deleted 1", "deleted 2", "deleted 1b"}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runRequests(c.requests), c.expected);
    }
}

TEST(ServerObjectCollection, ListenersAreToldInTheOrderTheyWereAdded)
{
    Journal journal;
    RecordingListener first(&journal, "first ");
    RecordingListener second(&journal, "second ");
    ServerObjectCollection collection;
    collection.addListener(&first);
    collection.addListener(&second);
    // The object gets no journal, so the lines compared below come from the two listeners alone.
    auto object = std::make_unique<TestObject>(nullptr, 1, 4);
    ServerObject* live = object.get();
    collection.add(std::move(object));
    collection.flushPending();
    // Taken off between the two flushes: the first listener has heard of the addition but must not
    // hear of the removal, which is announced at the second flush.
    collection.removeListener(&first);
    collection.remove(live);
    collection.flushPending();
    EXPECT_EQ(journal, (Journal{"first added 4", "second added 4", "second removed 4"}));
}

TEST(ServerObjectCollection, FindsOnlyLiveObjects)
{
    ServerObjectCollection collection;
    auto object = std::make_unique<TestObject>(nullptr, 1, 12);
    ServerObject* made = object.get();
    collection.add(std::move(object));
    // The object is still waiting for a flush, so its id must not be found yet.
    EXPECT_EQ(collection.findByRuntimeId(12), nullptr);
    collection.flushPending();
    EXPECT_EQ(collection.findByRuntimeId(12), made);
    EXPECT_EQ(collection.findByRuntimeId(13), nullptr);
}

TEST(ServerObjectCollection, DebugLabelsGiveIdInitialAndBlankInUpdateOrder)
{
    ServerObjectCollection collection;
    // Runtime id 0 is an ordinary given id. This object yields "0T " and the next one "5B ",
    // joined with no other separator, so the text ends in a blank.
    collection.add(std::make_unique<TestObject>(nullptr, 0, 0));
    collection.add(std::make_unique<TestObject>(nullptr, 1, 5));
    collection.flushPending();
    EXPECT_EQ(collection.debugLabels(), "0T 5B ");
}

} // namespace
