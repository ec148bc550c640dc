#include "sound/SoundProject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Platform::readSoundProject;
using Platform::SoundProjectInfo;

constexpr const char* kProject = R"(<project name="qz">
  <reverb name="dusk" delay="0.2" feedback="0.3" wet="0.1"/>
  <group name="sfx">
    <event name="hop" volume="0.5" pan="position_x">
      <parameter name="value" min="-0.5" max="1" value="1"/>
      <parameter name="position_x"/>
      <parameter name="keyoff" min="0" max="2" keyoff="4"/>
      <layer sample="hop.wav"><follow parameter="value"/><follow parameter="keyoff" invert="true"/></layer>
      <layer sample="air.wav" loop="true" volume="0.25"/>
    </event>
    <event name="skip"><layer sample="hop.wav"/></event>
  </group>
  <group name="music">
    <event name="song"><layer sample="air.wav" loop="true"/></event>
  </group>
</project>)";

TEST(SoundProject, ReadsGroupsEventsParametersLayersAndTheSampleList)
{
    SoundProjectInfo project;
    std::string error;
    ASSERT_TRUE(readSoundProject(kProject, project, error)) << error;
    EXPECT_EQ(project.name, "qz");
    ASSERT_EQ(project.reverbs.size(), 1u);
    EXPECT_FLOAT_EQ(project.reverbs[0].delay, 0.2f);
    EXPECT_EQ(project.samples, (std::vector<std::string>{"hop.wav", "air.wav"}));
    ASSERT_EQ(project.groups.size(), 2u);
    const Platform::SoundGroupInfo& sfx = project.groups[0];
    EXPECT_EQ(sfx.samples, (std::vector<int>{0, 1}));
    EXPECT_EQ(project.groups[1].samples, (std::vector<int>{1}));
    ASSERT_EQ(sfx.events.size(), 2u);
    const Platform::SoundEventInfo& hop = sfx.events[0];
    EXPECT_FLOAT_EQ(hop.volume, 0.5f);
    EXPECT_EQ(hop.panParameter, 1);
    ASSERT_EQ(hop.parameters.size(), 3u);
    EXPECT_FLOAT_EQ(hop.parameters[0].minimum, -0.5f);
    EXPECT_FLOAT_EQ(hop.parameters[0].initial, 1.0f);
    EXPECT_FLOAT_EQ(hop.parameters[1].maximum, 1.0f);
    EXPECT_FLOAT_EQ(hop.parameters[2].keyOffSpeed, 4.0f);
    ASSERT_EQ(hop.layers.size(), 2u);
    ASSERT_EQ(hop.layers[0].follows.size(), 2u);
    EXPECT_TRUE(hop.layers[0].follows[1].inverted);
    EXPECT_EQ(hop.layers[0].follows[1].parameter, 2);
    EXPECT_TRUE(hop.layers[1].loop);
    EXPECT_FLOAT_EQ(hop.layers[1].volume, 0.25f);
    EXPECT_EQ(sfx.events[1].panParameter, -1);
}

struct BadCase
{
    const char* text;
    const char* message;
};

const BadCase kBadCases[] = {
    {"", "document"},
    {"<project name='a'>", "document"},
    {"<sounds name='a'/>", "not a sound project"},
    {"<project/>", "no name"},
    {"<project name='a'><group/></project>", "no name"},
    {"<project name='a'><bank name='b'/></project>", "unknown element"},
    {"<project name='a'><group name='g'/><group name='g'/></project>", "given twice"},
    {"<project name='a'><group name='g'><event name='e'/><event name='e'/></group></project>", "given twice"},
    {"<project name='a'><group name='g'><event name='e'><layer sample='../x.wav'/></event></group></project>",
     "bare file name"},
    {"<project name='a'><group name='g'><event name='e'><layer sample='a/b.wav'/></event></group></project>",
     "bare file name"},
    {"<project name='a'><group name='g'><event name='e'><layer/></event></group></project>", "bare file name"},
    {"<project name='a'><group name='g'><event name='e' pan='p'/></group></project>", "unknown parameter"},
    {"<project name='a'><group name='g'><event name='e'><layer sample='x.wav'><follow parameter='q'/></layer>"
     "</event></group></project>",
     "unknown parameter"},
    {"<project name='a'><group name='g'><event name='e'><parameter name='p' min='1' max='1'/></event></group>"
     "</project>",
     "minimum"},
    {"<project name='a'><group name='g'><event name='e'><parameter name='p' value='2'/></event></group></project>",
     "bad value"},
    {"<project name='a'><group name='g'><event name='e'><parameter name='p' max='nan'/></event></group></project>",
     "bad max"},
    {"<project name='a'><group name='g'><event name='e' volume='1e9'/></group></project>", "bad volume"},
    {"<project name='a'><group name='g'><event name='e'><layer sample='x.wav' loop='yes'/></event></group>"
     "</project>",
     "neither true nor false"},
    {"<project name='a'><reverb name='r' feedback='1.5'/></project>", "bad feedback"},
};

TEST(SoundProject, RefusesBrokenAndHostileManifestsWithTheirElement)
{
    for (const BadCase& c : kBadCases) {
        SCOPED_TRACE(c.text);
        SoundProjectInfo project;
        std::string error;
        EXPECT_FALSE(readSoundProject(c.text, project, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_TRUE(project.groups.empty());
    }
}

TEST(SoundProject, RefusesLimitsBeforeSpendingMemoryOrStack)
{
    SoundProjectInfo project;
    std::string error;
    // Deep nesting is refused before the recursive parser sees it, also when hidden behind comments.
    std::string deep = "<project name='a'>";
    for (int i = 0; i < 100000; ++i)
        deep += "<g>";
    EXPECT_FALSE(readSoundProject(deep, project, error));
    EXPECT_NE(error.find("nested"), std::string::npos);
    std::string commented = "<project name='a'><!--";
    for (int i = 0; i < 1000; ++i)
        commented += "</g>";
    commented += "-->";
    for (int i = 0; i < 100000; ++i)
        commented += "<g>";
    EXPECT_FALSE(readSoundProject(commented, project, error));
    EXPECT_NE(error.find("nested"), std::string::npos);

    std::string parameters = "<project name='a'><group name='g'><event name='e'>";
    for (int i = 0; i < 33; ++i)
        parameters += "<parameter name='p" + std::to_string(i) + "'/>";
    parameters += "</event></group></project>";
    EXPECT_FALSE(readSoundProject(parameters, project, error));
    EXPECT_NE(error.find("32 parameters"), std::string::npos);

    EXPECT_FALSE(readSoundProject(std::string(Platform::kMaxProjectBytes + 1, ' '), project, error));
    EXPECT_FALSE(readSoundProject(std::string("<project name='a'>\0</project>", 29), project, error));
}

TEST(SoundProject, AcceptsOnlyBareSampleFileNames)
{
    const struct
    {
        const char* name;
        bool accepted;
    } cases[] = {{"hop.wav", true}, {"Pim Lox-2_a.wav", true}, {"", false},        {".", false},
                 {"..", false},     {"a/b.wav", false},         {"a\\b.wav", false}, {"b\x01.wav", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Platform::isBareSoundFileName(c.name), c.accepted);
    }
    EXPECT_FALSE(Platform::isBareSoundFileName(std::string(129, 'a')));
}

} // namespace
