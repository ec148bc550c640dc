/*
 * Supports tests that write a database and read it back. Generation fills a database from a seed,
 * saving turns it into bytes, loading reads bytes into another database, and describing turns a
 * database into text that two databases can be compared by. The description is sorted by line, so
 * the order in which objects are stored does not matter, while the order of user data and records
 * within an object does. The random state is passed by reference through the fill helpers, so
 * every draw affects all that follow.
 */
#include "support/DatabaseFileTestSupport.h"

#include "core/PBinaryObject.h"
#include "core/PDatabaseIterator.h"
#include "core/PLinkResolver.h"
#include "core/PUserAttribute.h"
#include "scene/PCameraNode.h"
#include "scene/PRootNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace DatabaseFileTest {

using Ruviv::PBinaryObject;
using Ruviv::PDatabase;
using Ruviv::PObject;
using Ruviv::PUserAttribute;
using Ruviv::PUserAttributeList;
using Ruviv::PUserAttributeType;

namespace {

// A linear congruential generator on wrapping unsigned arithmetic, so a seed gives the same
// sequence on every platform. Results lie in 0 to 32767; state 1 becomes 2745024 and returns 41.
uint32_t nextRandom(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

// The database name appears only when the target lives in another database than its holder. An
// owned blob0 beside its holder gives "#blob0*", and remote0 in a database named b gives
// "b#remote0".
std::string targetText(const PObject* holder, const PObject* target)
{
    std::string text = target->getDatabase() != holder->getDatabase() ? target->getDatabase()->getName() : "";
    text += "#";
    text += target->getName();
    if (target->getOwner() == holder) {
        text += "*";
    }
    return text;
}

std::string describeRecord(const PUserAttribute& record)
{
    char buffer[512];
    std::string text = std::to_string(static_cast<int>(record.getType()));
    // A record without a semantic shows "/-", which keeps it apart from one whose semantic has an
    // empty name.
    text += record.getSemantic() != nullptr ? std::string("/") + record.getSemantic()->getName() : "/-";
    const char* string = nullptr;
    switch (record.getType()) {
    case PUserAttributeType::Unknown:
        break;
    case PUserAttributeType::Bool:
        text += record.getBool() ? "=true" : "=false";
        break;
    case PUserAttributeType::Int:
        text += "=" + std::to_string(record.getInt());
        break;
    case PUserAttributeType::Float:
        // Hexadecimal output is exact, so floats that differ only in their last bit give different
        // text.
        std::snprintf(buffer, sizeof(buffer), "=%a", static_cast<double>(record.getFloat()));
        text += buffer;
        break;
    // Both string kinds print alike; the type number at the start of the text tells them apart.
    case PUserAttributeType::Static:
    case PUserAttributeType::Dynamic:
        EXPECT_EQ(record.getString(string), Ruviv::PE_RESULT_NO_ERROR);
        text += "='" + std::string(string) + "'";
        break;
    case PUserAttributeType::Vector:
        for (int i = 0; i < 4; ++i) {
            std::snprintf(buffer, sizeof(buffer), ",%a", static_cast<double>(record.getVector()[i]));
            text += buffer;
        }
        break;
    case PUserAttributeType::Matrix:
        for (int i = 0; i < 16; ++i) {
            std::snprintf(buffer, sizeof(buffer), ",%a", static_cast<double>(record.getMatrix()[i]));
            text += buffer;
        }
        break;
    }
    return text;
}

std::string describeObject(PObject* object)
{
    std::string line = object->getType()->getElementName();
    line += " ";
    line += object->getName();
    line += " owner=";
    line += object->getOwner() != nullptr ? object->getOwner()->getName() : "-";
    line += " data=[";
    // Targets are listed unsorted, so a changed order of user data shows up as a difference.
    for (PObject* data = object->getFirstUserData(); data != nullptr; data = object->getNextUserData(data)) {
        line += targetText(object, data) + " ";
    }
    line += "]";
    if (auto* binary = Ruviv::linkCast<PBinaryObject>(object)) {
        // The bytes are folded into a 32-bit hash, which keeps the line short. Each step depends
        // on the one before, so the order of the bytes counts as well. An empty object gives
        // "bytes=0/2166136261".
        uint32_t hash = 2166136261u;
        for (uint32_t i = 0; i < binary->getSize(); ++i) {
            hash = (hash ^ binary->getData()[i]) * 16777619u;
        }
        line += " bytes=" + std::to_string(binary->getSize()) + "/" + std::to_string(hash);
    }
    if (auto* list = Ruviv::linkCast<PUserAttributeList>(object)) {
        line += " records=";
        for (uint32_t i = 0; i < list->getCount(); ++i) {
            line += describeRecord(list->getAttribute(i)) + ";";
        }
    }
    return line;
}

// The checks are EXPECT rather than ASSERT because a function that returns a value cannot use
// ASSERT. Callers cast the result to the class whose descriptor they passed, so the two must
// match.
PObject* makeObject(PDatabase* database, const Ruviv::PClassDescriptor* descriptor, const std::string& name)
{
    PObject* object = nullptr;
    EXPECT_EQ(database->instantiateObject(descriptor, name.c_str(), object), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->addObject(object), Ruviv::PE_RESULT_NO_ERROR);
    return object;
}

void fillBinary(PBinaryObject* object, uint32_t& state)
{
    static const uint32_t kSizes[] = {0, 1, 2, 31, 32, 33, 255, 1000, 4100};
    const uint32_t size = kSizes[nextRandom(state) % (sizeof(kSizes) / sizeof(kSizes[0]))];
    // The size is set first without source bytes, and the loop then writes the contents through
    // getData. For size 0 the loop does nothing.
    ASSERT_EQ(object->setData(size, nullptr, false), Ruviv::PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < size; ++i) {
        object->getData()[i] = static_cast<uint8_t>(nextRandom(state));
    }
}

void fillList(PUserAttributeList* list, uint32_t& state)
{
    static const char* const kSemantics[] = {"TextureFileName", "CgSourceFileName", "GeneratedSemantic",
                                             "AnotherGeneratedSemantic", ""};
    // A list gets 0 to 9 records. The value kind follows the index, so only lists of at least
    // eight records hold every kind, and a ninth record starts again at case 0.
    const uint32_t count = nextRandom(state) % 10;
    ASSERT_EQ(list->setCount(count), Ruviv::PE_RESULT_NO_ERROR);
    for (uint32_t i = 0; i < count; ++i) {
        PUserAttribute& record = list->getAttribute(i);
        const uint32_t pick = nextRandom(state);
        // About a third of the records keep no semantic. The same draw picks the name for the
        // others, the empty one included: 7 takes index 2, while 9 takes none.
        if (pick % 3 != 0) {
            record.setSemantic(Ruviv::PUserAttributeSemantic::findOrCreate(kSemantics[pick % 5]));
        }
        // The draw is centred on zero and divided by seven, giving about -2340.6 to 2340.4, mostly
        // fractions that binary floats must round. It is made for every record, used or not, so
        // each record takes exactly two draws.
        const float f = static_cast<float>(static_cast<int32_t>(nextRandom(state)) - 16384) / 7.0f;
        switch (i % 8) {
        case 0:
            // The record keeps the value state that setCount left it with.
            break;
        case 1:
            record.setBool((pick & 1) != 0);
            break;
        case 2:
            // The largest draw gives 32767 * 65537 = 2147450879, which still fits a signed 32-bit
            // integer. Subtracting makes small draws negative: 1 becomes -934463.
            record.setInt(static_cast<int32_t>(pick * 65537u) - 1000000);
            break;
        case 3:
            record.setFloat(f);
            break;
        case 4:
            // Lengths run from 0 to 63 here and from 64 to 363 in the next case, so the two meet
            // at 64 without overlapping.
            ASSERT_EQ(record.setString(std::string(pick % 64, 'a' + static_cast<char>(i)).c_str()),
                      Ruviv::PE_RESULT_NO_ERROR);
            break;
        case 5:
            ASSERT_EQ(record.setString(std::string(64 + pick % 300, 'q').c_str()), Ruviv::PE_RESULT_NO_ERROR);
            break;
        case 6:
            record.setVector(Vectormath::Aos::Vector4(f, -f, f * 3.0f, 1.0e-20f));
            break;
        case 7: {
            float matrix[16];
            for (int k = 0; k < 16; ++k) {
                // Unless f is zero the sixteen elements differ, so a swapped or transposed element
                // shows in the description.
                matrix[k] = f * static_cast<float>(k) + 0.125f;
            }
            ASSERT_EQ(record.setMatrix(matrix), Ruviv::PE_RESULT_NO_ERROR);
            break;
        }
        }
    }
}

} // namespace

std::vector<uint8_t> save(PDatabase* database, bool binary)
{
    auto stream = ParserTest::makeWriteStream();
    EXPECT_EQ(database->saveToStream(stream.get(), binary), Ruviv::PE_RESULT_NO_ERROR);
    return ParserTest::finish(*stream);
}

// The load result is returned unchecked, so a test can also pass bytes that should be refused. The
// steps after the load run either way.
Ruviv::PResult load(PDatabase* database, const std::vector<uint8_t>& bytes)
{
    auto stream = ParserTest::makeReadStream(bytes);
    database->getLock().lockExclusive();
    Ruviv::PResult result = database->loadFromStream(stream.get());
    // The exclusive lock covers only the load; it is released before the links are resolved.
    database->getLock().unlockExclusive();
    // As loadDatabase does: links wait for their databases to count as loaded.
    database->setLoaded();
    (void)Ruviv::PLinkResolver::resolvePendingLinksOfDatabase(database->getId());
    return result;
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::vector<uint8_t>& bytes)
{
    // The range constructor keeps zero bytes, so binary data survives the conversion too.
    return std::string(bytes.begin(), bytes.end());
}

std::string describe(PDatabase* database)
{
    std::vector<std::string> lines;
    for (Ruviv::PDatabaseListableIterator<PObject> it(database); it.isValid(); it.next()) {
        lines.push_back(describeObject(it.getCurrent()));
    }
    std::vector<std::string> scenes;
    for (Ruviv::PPointerList::Iterator it(database->getScenes()); it.isValid(); it.next()) {
        scenes.push_back(static_cast<PObject*>(it.get())->getName());
    }
    // Sorted so that the order in which scenes were added does not matter.
    std::sort(scenes.begin(), scenes.end());
    std::string sceneLine = "scenes:";
    for (const std::string& scene : scenes) {
        sceneLine += " " + scene;
    }
    lines.push_back(sceneLine);
    // Whole lines are compared as text, so the element name sorts first and "blob10" comes before
    // "blob2". The scene line is sorted in with the rest.
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

void generate(PDatabase* database, PDatabase* other, uint32_t seed, uint32_t count)
{
    // Adding, removing or moving a draw changes all later content for the same seed. Passing
    // another database does so as well, since its binary objects draw from the same state.
    uint32_t state = seed;
    std::vector<PObject*> shared;
    std::vector<PObject*> foreign;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string suffix = std::to_string(i);
        auto* binary = static_cast<PBinaryObject*>(
            makeObject(database, &PBinaryObject::classDescriptor, "blob" + suffix));
        fillBinary(binary, state);
        auto* list = static_cast<PUserAttributeList*>(
            makeObject(database, &PUserAttributeList::classDescriptor, "attributes" + suffix));
        fillList(list, state);
        // Each round adds two candidates for later references. With a count of 3 the list is
        // blob0, scene0, attributes1, camera1, blob2, node2.
        shared.push_back(i % 2 == 0 ? static_cast<PObject*>(binary) : list);
        // Top-level nodes: scenes, cameras and plain nodes, which the other objects refer to too.
        if (i % 3 == 0) {
            PObject* scene = makeObject(database, &Ruviv::PRootNode::classDescriptor, "scene" + suffix);
            ASSERT_EQ(database->addScene(scene), Ruviv::PE_RESULT_NO_ERROR);
            shared.push_back(scene);
        } else if (i % 3 == 1) {
            shared.push_back(makeObject(database, &Ruviv::PCameraNode::classDescriptor, "camera" + suffix));
        } else {
            shared.push_back(makeObject(database, &Ruviv::PNode::classDescriptor, "node" + suffix));
        }
        if (other != nullptr && i % 3 == 0) {
            auto* away = static_cast<PBinaryObject*>(
                makeObject(other, &PBinaryObject::classDescriptor, "remote" + suffix));
            fillBinary(away, state);
            foreign.push_back(away);
        }
    }
    // Holders come in a second pass, so each can refer to any shared object, including those made
    // last.
    for (uint32_t i = 0; i < count; ++i) {
        PObject* holder =
            makeObject(database, &ParserTest::TestObject::classDescriptor, "holder" + std::to_string(i));
        // Owned user data: a list and a binary object, nested one level further for some.
        auto* ownedList = static_cast<PUserAttributeList*>(makeObject(
            database, &PUserAttributeList::classDescriptor, "ownedAttributes" + std::to_string(i)));
        fillList(ownedList, state);
        ASSERT_EQ(holder->addUserData(ownedList), Ruviv::PE_RESULT_NO_ERROR);
        // Adding user data and setting the owner are separate steps; without this one the list
        // would be described as a plain reference, without the star.
        ASSERT_EQ(ownedList->setOwner(holder), Ruviv::PE_RESULT_NO_ERROR);
        if (i % 2 == 1) {
            auto* ownedBlob = static_cast<PBinaryObject*>(
                makeObject(database, &PBinaryObject::classDescriptor, "ownedBlob" + std::to_string(i)));
            fillBinary(ownedBlob, state);
            ASSERT_EQ(ownedList->addUserData(ownedBlob), Ruviv::PE_RESULT_NO_ERROR);
            ASSERT_EQ(ownedBlob->setOwner(ownedList), Ruviv::PE_RESULT_NO_ERROR);
        }
        // The list cannot be empty here: this loop runs only when count is above 0, and then the
        // first loop has filled it.
        ASSERT_EQ(holder->addUserData(shared[nextRandom(state) % shared.size()]), Ruviv::PE_RESULT_NO_ERROR);
        // The empty check also guards the remainder below against division by zero when there is
        // no other database.
        if (!foreign.empty() && i % 2 == 0) {
            ASSERT_EQ(holder->addUserData(foreign[nextRandom(state) % foreign.size()]),
                      Ruviv::PE_RESULT_NO_ERROR);
        }
    }
    // References between holders: one of each pair is read before its target, so its link waits.
    for (uint32_t i = 0; i + 1 < count; i += 2) {
        PObject* first = database->findObject(("holder" + std::to_string(i)).c_str());
        PObject* later = database->findObject(("holder" + std::to_string(i + 1)).c_str());
        ASSERT_EQ(first->addUserData(later), Ruviv::PE_RESULT_NO_ERROR);
    }
}

} // namespace DatabaseFileTest
