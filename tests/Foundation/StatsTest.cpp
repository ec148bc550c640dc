/*
 * Exercises the registry of named groups and the entries that show or change program variables. An
 * entry registers itself with a group in its constructor, which is why the tests create entries
 * with new and often drop the pointer; the labels are then read back through the group. The
 * fixture works on the shared instance and empties it around each test, while the policy test
 * builds a registry of its own. The bound variables must outlive any label built from them.
 */
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Stats is one registry for the program: each test starts and ends without groups.
class StatsTest : public testing::Test
{
protected:
    void SetUp() override { removeAll(); }
    void TearDown() override { removeAll(); }

    // Removes the first group by name until none is left. A group that no name maps to reports
    // "error" and could not be removed this way, so the ASSERT returns instead of looping forever.
    static void removeAll()
    {
        Stats& stats = Stats::getInstance();
        while (stats.getGroupCount() > 0) {
            stats.selectGroup(0);
            const std::string name = stats.getCurrentGroupName();
            ASSERT_NE(name, "error") << "a group without a name is left";
            stats.removeGroup(name);
        }
    }

public:
    // Gives the labels in the order the entries registered. It is public and static because the
    // policy test uses it without the fixture.
    static std::vector<std::string> labels(const StatsGroup* group)
    {
        std::vector<std::string> texts;
        for (const auto& entry : group->getEntries()) {
            texts.push_back(entry->getLabel());
        }
        return texts;
    }

protected:
    Stats& stats = Stats::getInstance();
};

// Numbers show up to six significant digits without trailing zeros: 100.0f gives "100", 1/3 gives
// "0.333333", and very small or large values switch to an exponent, as 0.00001f does with "1e-05".
TEST_F(StatsTest, EveryKindShowsItsValue)
{
    stats.addGroup("Kinds");
    bool flag = true;
    int count = -3;
    float ratio = 100.0f;
    float half = 0.5f;
    float tiny = 0.00001f;
    float large = 1.5e10f;
    float third = 1.0f / 3.0f;
    double precise = 2.0;
    double narrowed = 0.1;
    std::string mode = "walking";
    new StatsPtrBool("Flag", &flag);
    new StatsPtrNumi("Count", &count);
    new StatsPtrNumf("Ratio", &ratio);
    new StatsPtrNumf("Half", &half);
    new StatsPtrNumf("Tiny", &tiny);
    new StatsPtrNumf("Large", &large);
    new StatsPtrNumf("Third", &third);
    new StatsPtrNumd("Precise", &precise);
    new StatsPtrNumd("Narrowed", &narrowed);
    new StatsPtrStr("Mode", &mode);
    StatsVals* client = new StatsVals("Client", "none");
    EXPECT_EQ(labels(stats.getCurrentGroup()),
              (std::vector<std::string>{"Flag: TRUE", "Count: -3", "Ratio: 100", "Half: 0.5", "Tiny: 1e-05",
                                        "Large: 1.5e+10", "Third: 0.333333", "Precise: 2", "Narrowed: 0.1",
                                        "Mode: walking", "Client: none"}));
    // Bound entries read their variables whenever a label is built; a value entry holds its own.
    flag = false;
    mode = "running";
    client->value = "3 objects";
    EXPECT_EQ(labels(stats.getCurrentGroup()).front(), "Flag: FALSE");
    EXPECT_EQ(labels(stats.getCurrentGroup())[9], "Mode: running");
    EXPECT_EQ(labels(stats.getCurrentGroup())[10], "Client: 3 objects");
}

// Each entry offers its own actions, and one it does not offer leaves the value alone. The numeric
// entries here move by 1 per action.
TEST_F(StatsTest, ActionsChangeTheBoundValues)
{
    stats.addGroup("Actions");
    bool flag = false;
    int count = 5;
    int top = INT_MAX;
    float speed = 1.5f;
    double scale = -0.5;
    std::string text = "x";
    StatsEntry* flagEntry = new StatsPtrBool("Flag", &flag);
    StatsEntry* countEntry = new StatsPtrNumi("Count", &count);
    StatsEntry* topEntry = new StatsPtrNumi("Top", &top);
    StatsEntry* speedEntry = new StatsPtrNumf("Speed", &speed);
    StatsEntry* scaleEntry = new StatsPtrNumd("Scale", &scale);
    StatsEntry* textEntry = new StatsPtrStr("Text", &text);

    EXPECT_EQ(flagEntry->getActions(), (std::vector<int32_t>{StatsEntry::kActionToggle}));
    EXPECT_EQ(countEntry->getActions(),
              (std::vector<int32_t>{StatsEntry::kActionDecrease, StatsEntry::kActionIncrease}));
    EXPECT_TRUE(textEntry->getActions().empty());

    flagEntry->applyAction(StatsEntry::kActionIncrease);
    EXPECT_FALSE(flag) << "a bool knows only the toggle";
    flagEntry->applyAction(StatsEntry::kActionToggle);
    EXPECT_TRUE(flag);
    // The count goes 5, 6, 5, 4, and the toggle at the end does not change it.
    countEntry->applyAction(StatsEntry::kActionIncrease);
    EXPECT_EQ(count, 6) << "unbounded, step 1";
    countEntry->applyAction(StatsEntry::kActionDecrease);
    countEntry->applyAction(StatsEntry::kActionDecrease);
    countEntry->applyAction(StatsEntry::kActionToggle);
    EXPECT_EQ(count, 4);
    topEntry->applyAction(StatsEntry::kActionIncrease);
    EXPECT_EQ(top, INT_MAX) << "an int saturates instead of overflowing";
    // Floating values also move by a whole 1, across zero if need be: 1.5 becomes 0.5 here, and
    // -0.5 becomes 0.5 below.
    speedEntry->applyAction(StatsEntry::kActionDecrease);
    EXPECT_EQ(speed, 0.5f);
    scaleEntry->applyAction(StatsEntry::kActionIncrease);
    EXPECT_EQ(scale, 0.5);
    textEntry->applyAction(StatsEntry::kActionToggle);
    EXPECT_EQ(text, "x");
}

TEST(Stats, GroupPoliciesReplaceReuseOrShadow)
{
    // An instance of its own: a shadowed group has no name left and stays until the registry goes.
    Stats stats;
    bool value = true;
    stats.addGroup("A");
    // The group is passed explicitly because an entry made without one goes to the shared
    // instance, not to this local registry.
    new StatsPtrBool("first", &value, stats.getCurrentGroup());
    stats.addGroup("A");
    EXPECT_EQ(stats.getGroupCount(), 1u);
    EXPECT_TRUE(stats.getCurrentGroup()->getEntries().empty()) << "replaced with a new empty group";
    EXPECT_EQ(stats.getCurrentGroupName(), "A");

    new StatsPtrBool("kept", &value, stats.getCurrentGroup());
    stats.addGroup("B");
    // Reuse keeps the group with its entries and makes it current again, although "B" was current
    // just before.
    stats.addGroup("A", Stats::kPolicyReuse);
    EXPECT_EQ(stats.getGroupCount(), 2u);
    EXPECT_EQ(StatsTest::labels(stats.getCurrentGroup()), (std::vector<std::string>{"kept: TRUE"}));

    StatsGroup* old = stats.getCurrentGroup();
    // With 7 as the policy, the new group takes over the name while the old one keeps its place.
    // The list is now old A, B, new A, so position 0 below is the old group.
    stats.addGroup("A", 7);
    EXPECT_EQ(stats.getGroupCount(), 3u) << "the old group stays in the list";
    EXPECT_NE(stats.getGroup("A"), old);
    EXPECT_EQ(stats.getCurrentGroupName(), "A");
    stats.selectGroup(0);
    EXPECT_EQ(stats.getCurrentGroup(), old) << "reachable by paging";
    EXPECT_EQ(stats.getCurrentGroupName(), "error") << "no name maps to the shadowed group";
    // The name leads to the new group, so that one goes and the old group, current at this point,
    // is left with B.
    stats.removeGroup("A");
    EXPECT_FALSE(stats.hasGroup("A"));
    EXPECT_EQ(stats.getGroupCount(), 2u);
    EXPECT_EQ(stats.getCurrentGroup(), old) << "removing another group leaves the current one";
    stats.setCurrentGroup("B");
    stats.removeGroup("B");
    EXPECT_EQ(stats.getCurrentGroup(), nullptr) << "a removed current group does not dangle";
}

// Covers the three ways to place an entry: with no group given it joins the current one, a group
// pointer picks that group, and a group name picks the group by name.
TEST_F(StatsTest, EntriesRegisterWhereTheirConstructorSays)
{
    bool flag = false;
    std::string text;
    int value = 0;
    stats.addGroup("A");
    stats.addGroup("B");
    new StatsPtrNumi("in B", &value);
    StatsGroup* a = stats.getGroup("A");
    new StatsPtrBool("flag in A", &flag, a);
    new StatsPtrStr("text in A", &text, a);
    // No group "C" exists yet, so this entry creates it; the next one finds it and joins it.
    new StatsPtrBool("flag in C", "C", &flag);
    new StatsPtrStr("text in C", "C", &text);
    EXPECT_EQ(stats.getCurrentGroupName(), "B") << "naming a group does not make it current";
    EXPECT_EQ(labels(stats.getGroup("B")), (std::vector<std::string>{"in B: 0"}));
    EXPECT_EQ(labels(a), (std::vector<std::string>{"flag in A: FALSE", "text in A: "}));
    EXPECT_EQ(labels(stats.getGroup("C")), (std::vector<std::string>{"flag in C: FALSE", "text in C: "}));
}

TEST_F(StatsTest, PagingWrapsBothWays)
{
    stats.nextGroup();
    stats.previousGroup();
    EXPECT_EQ(stats.getCurrentGroup(), nullptr) << "no groups, no paging";
    stats.addGroup("A");
    stats.addGroup("B");
    stats.addGroup("C");
    struct Step
    {
        bool forward;
        const char* expected;
    };
    // The walk starts at C, as the group added last is current. Going forward from C wraps to A,
    // and going back from A wraps to C.
    const Step steps[] = {{true, "A"},  {true, "B"}, {false, "A"}, {false, "C"},
                          {false, "B"}, {true, "C"}, {true, "A"}};
    for (const Step& step : steps) {
        step.forward ? stats.nextGroup() : stats.previousGroup();
        EXPECT_EQ(stats.getCurrentGroupName(), step.expected);
    }
    stats.setCurrentGroup("B");
    EXPECT_EQ(stats.getCurrentGroupName(), "B");
    stats.setCurrentGroup("nope");
    // Position 17 lies past the three groups, so the selection stays as it was.
    stats.selectGroup(17);
    EXPECT_EQ(stats.getCurrentGroupName(), "B") << "unknown names and positions change nothing";
    stats.removeGroup("B");
    EXPECT_EQ(stats.getCurrentGroup(), nullptr);
    EXPECT_EQ(stats.getCurrentGroupName(), "error");
    // With A and C left and nothing selected, going forward starts again at the first group.
    stats.nextGroup();
    EXPECT_EQ(stats.getCurrentGroupName(), "A") << "no current group counts as the end";
}

TEST_F(StatsTest, EntriesWithoutACurrentGroupGoToGeneral)
{
    // Removing a name that does not exist does nothing, and the registry stays without a current
    // group.
    stats.removeGroup("none");
    ASSERT_EQ(stats.getCurrentGroup(), nullptr);
    int value = 3;
    // With no current group, the constructor creates "General" for the entry but does not select
    // it, so the current group is still null afterwards.
    new StatsPtrNumi("orphan", &value);
    ASSERT_TRUE(stats.hasGroup("General"));
    EXPECT_EQ(labels(stats.getGroup("General")), (std::vector<std::string>{"orphan: 3"}));
    EXPECT_EQ(stats.getCurrentGroup(), nullptr);
}

} // namespace
