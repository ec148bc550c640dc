/*
 * Checks how a database turns a base name into one that no object in it uses, and how PUniqueName
 * formats its text before asking for such a name. A free base is used as it is; a taken one gets
 * letters derived from a counter, which moves on only when a candidate collides. That counter is
 * set through static functions and not per database, so tests set it before they expect particular
 * letters. Nodes created by addNodes are what makes a name taken.
 */
#include "core/PUniqueName.h"

#include "core/PDatabase.h"
#include "support/EngineTestClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EngineTest;
using Ruviv::PDatabase;
using Ruviv::PResult;

class UniqueNameTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        database = makeDatabase("names");
    }

    // A failed ASSERT_EQ returns from this helper only; the calling test carries on with fewer
    // names taken.
    void addNodes(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            TestNode* node = nullptr;
            ASSERT_EQ(database->createObject(name.c_str(), node), Ruviv::PE_RESULT_NO_ERROR) << name;
        }
    }

    PDatabase* database = nullptr;
};

// The first entry of taken is also the base name, "mesh" if the list is empty, and what doubles as
// the database name. A null name leaves the buffer unchecked.
struct UniqueCase
{
    const char* what;
    std::vector<std::string> taken;
    uint32_t counterBefore;
    uint32_t maxTries;
    PResult result;
    const char* name;
    uint32_t counterAfter;
};

TEST_F(UniqueNameTest, MakesNamesFromTheBaseAndTheLetterCounter)
{
    // Each four bits of the counter give one letter from 'A' on, lowest bits first, ending when
    // the rest is zero: 0x21 gives "BC" and 16 gives "AB". Counter 0 gives no letters, so the
    // taken base collides again and the counter moves to 1, "B". With two tries from 1, "meshB"
    // and "meshC" both fail and the counter ends at 3. A success leaves the counter on the value
    // it used.
    const UniqueCase cases[] = {
        {"free base", {}, 7, 10, Ruviv::PE_RESULT_NO_ERROR, "mesh", 7},
        {"free suffix", {"mesh"}, 1, 10, Ruviv::PE_RESULT_NO_ERROR, "meshB", 1},
        {"counter advances on collision", {"mesh", "meshB"}, 1, 10, Ruviv::PE_RESULT_NO_ERROR, "meshC", 2},
        {"counter 0 writes no letter", {"mesh"}, 0, 10, Ruviv::PE_RESULT_NO_ERROR, "meshB", 1},
        {"lowest four bits first", {"mesh"}, 0x21, 10, Ruviv::PE_RESULT_NO_ERROR, "meshBC", 0x21},
        {"counter 16", {"mesh"}, 16, 10, Ruviv::PE_RESULT_NO_ERROR, "meshAB", 16},
        {"tries run out",
         {"mesh", "meshB", "meshC"},
         1,
         2,
         Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE,
         nullptr,
         3},
        {"no tries", {"mesh"}, 1, 0, Ruviv::PE_RESULT_RESOURCE_UNAVAILABLE, nullptr, 1},
        {"percent signs are plain text", {"50%s%n"}, 2, 10, Ruviv::PE_RESULT_NO_ERROR, "50%s%nC", 2},
    };
    for (const UniqueCase& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t dbId = 0;
        // A new database for each case keeps names taken in one case from colliding in the next.
        ASSERT_EQ(PDatabase::createDatabase(c.what, nullptr, dbId), Ruviv::PE_RESULT_NO_ERROR);
        database = Ruviv::PDatabaseRegistry::getDatabase(dbId);
        addNodes(c.taken);
        PDatabase::setUniqueNameCounter(c.counterBefore);
        char buffer[64];
        const char* base = c.taken.empty() ? "mesh" : c.taken[0].c_str();
        EXPECT_EQ(database->makeUniqueName(buffer, base, sizeof(buffer), c.maxTries), c.result);
        if (c.name != nullptr) {
            EXPECT_STREQ(buffer, c.name);
        }
        EXPECT_EQ(PDatabase::getUniqueNameCounter(), c.counterAfter);
        EXPECT_EQ(Ruviv::PDatabaseRegistry::removeDatabase(dbId), Ruviv::PE_RESULT_NO_ERROR);
    }
}

TEST_F(UniqueNameTest, RejectsMissingArgumentsAndShortBuffers)
{
    char buffer[16];
    EXPECT_EQ(database->makeUniqueName(nullptr, "mesh", sizeof(buffer), 10),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    EXPECT_EQ(database->makeUniqueName(buffer, nullptr, sizeof(buffer), 10),
              Ruviv::PE_RESULT_NULL_POINTER_ARGUMENT);
    // Room for the base, eight letters and the terminator is needed even when the base is free.
    EXPECT_EQ(database->makeUniqueName(buffer, "abcdefg", 15, 10), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
    EXPECT_EQ(database->makeUniqueName(buffer, "abcdefg", 16, 10), Ruviv::PE_RESULT_NO_ERROR);
    EXPECT_EQ(database->makeUniqueName(buffer, "", 0, 10), Ruviv::PE_RESULT_INSUFFICIENT_DATA);
}

TEST_F(UniqueNameTest, FormatsConstantTextAndKeepsArgumentsLiteral)
{
    addNodes({"source3", "a%d%s%n", "stream", "g7_m%dInstance"});
    // Set once for all the blocks below: a name found at the first try does not advance the
    // counter, so each taken name gets "B" again.
    PDatabase::setUniqueNameCounter(1);
    {
        Ruviv::PUniqueName name(database, "source%d", 3);
        EXPECT_STREQ(name.c_str(), "source3B");
    }
    {
        // Text from outside goes in as an argument; its percent signs stay what they are.
        Ruviv::PUniqueName name(database, "%s", "a%d%s%n");
        EXPECT_STREQ(name.c_str(), "a%d%s%nB");
    }
    {
        // Nothing has this name, so it comes back without letters and with its trailing percent
        // sign intact.
        Ruviv::PUniqueName name(database, "%s", "100%");
        EXPECT_STREQ(name.c_str(), "100%");
    }
    {
        // A format without conversions is its own text, counted on when taken.
        Ruviv::PUniqueName name(database, "stream");
        EXPECT_STREQ(name.c_str(), "streamB");
        Ruviv::PUniqueName free(database, "block");
        EXPECT_STREQ(free.c_str(), "block");
    }
    {
        // Text and "%s" conversions only, each argument's text kept literal.
        Ruviv::PUniqueName name(database, "%s_%sInstance", "g7", "m%d");
        EXPECT_STREQ(name.c_str(), "g7_m%dInstanceB");
        Ruviv::PUniqueName free(database, "%s/%s%%", "a", "b");
        EXPECT_STREQ(free.c_str(), "a/b%");
    }
    {
        // Without a database there is nothing to check against, and the result is null rather than
        // the bare text.
        Ruviv::PUniqueName name(nullptr, "%s", "x");
        EXPECT_EQ(name.c_str(), nullptr);
    }
}

TEST_F(UniqueNameTest, LongNamesAreNeitherCutNorLost)
{
    // Each length makes a different base, so the nodes added in earlier rounds do not clash with
    // the new one.
    for (size_t length : {size_t{95}, size_t{96}, size_t{1500}}) {
        SCOPED_TRACE(length);
        std::string base(length, 'n');
        addNodes({base});
        PDatabase::setUniqueNameCounter(1);
        Ruviv::PUniqueName name(database, "%s", base.c_str());
        ASSERT_NE(name.c_str(), nullptr);
        EXPECT_EQ(std::string(name.c_str()), base + "B");
        // Through a format with more than one conversion, formatted into a block of its own.
        Ruviv::PUniqueName formatted(database, "%s-%d", base.c_str(), 7);
        ASSERT_NE(formatted.c_str(), nullptr);
        // Only the bare base is taken. With "-7" appended the name is free, so no letter follows.
        EXPECT_EQ(std::string(formatted.c_str()), base + "-7");
        Ruviv::PUniqueName joined(database, "%s-%s", base.c_str(), "x");
        ASSERT_NE(joined.c_str(), nullptr);
        EXPECT_EQ(std::string(joined.c_str()), base + "-x");
    }
}

} // namespace
