/*
 * Checks the list that utilities form: constructing one links it in by priority, destroying it
 * unlinks it, and getFirst with getNext walks what is left. The list is shared, so the first test
 * needs it empty at the start, and scopes decide when each utility leaves.
 */
#include "core/PUtility.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class NamedUtility : public Ruviv::PUtility
{
public:
    using PUtility::PUtility;
    Ruviv::PResult initialise() override { return Ruviv::PE_RESULT_NO_ERROR; }
    Ruviv::PResult terminate() override { return Ruviv::PE_RESULT_NO_ERROR; }
};

std::string listedNames()
{
    std::string names;
    for (const Ruviv::PUtility* u = Ruviv::PUtility::getFirst(); u != nullptr; u = u->getNext()) {
        names += u->getName();
        names += ' ';
    }
    return names;
}

TEST(PUtility, ListIsInAscendingPriorityNewestFirstAmongEquals)
{
    ASSERT_EQ(Ruviv::PUtility::getFirst(), nullptr);
    {
        NamedUtility formats("Formats", 255);
        NamedUtility coreGl("CoreGL", 128);
        NamedUtility cg("Cg", 64);
        NamedUtility text("Text", 128);
        NamedUtility semantic("Semantic", 255);
        // Text and CoreGL share priority 128, and Text, made later, comes first; Semantic precedes
        // Formats at 255 likewise.
        EXPECT_EQ(listedNames(), "Cg Text CoreGL Semantic Formats ");
        {
            NamedUtility late("Late", 0);
            EXPECT_EQ(listedNames(), "Late Cg Text CoreGL Semantic Formats ");
        }
        EXPECT_EQ(listedNames(), "Cg Text CoreGL Semantic Formats ");
    }
    EXPECT_EQ(Ruviv::PUtility::getFirst(), nullptr);
}

TEST(PUtility, DestroyingTheLastUtilityUnlinksIt)
{
    NamedUtility first("First", 1);
    {
        NamedUtility last("Last", 2);
        EXPECT_EQ(first.getNext(), &last);
    }
    // The remaining utility must not keep pointing at the destroyed one.
    EXPECT_EQ(first.getNext(), nullptr);
    EXPECT_EQ(Ruviv::PUtility::getFirst(), &first);
}

} // namespace
