/*
 * Checks the sound synthesiser that turns an XML description into WAV samples and a manifest, all
 * in memory, and then writes them to a folder. The CommittedSounds tests share one synthesis of
 * the project's own description: its manifest is read back through Platform::readSoundProject, and
 * the events, parameters and samples are compared with fixed expectations. The plain SfxSynth
 * tests use short descriptions of their own to check the refusals and the files written to disk.
 */
#include "sfxsynth/SfxSynth.h"

#include "sound/SoundProject.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>

namespace {

std::string readText(const std::string& path)
{
    // Binary mode keeps the bytes unchanged for the comparison with the manifest. A file that
    // cannot be opened gives an empty text, which synthesise refuses as "not an <audio>".
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The committed description, made and read back through the game's own project reader.
class CommittedSounds : public testing::Test
{
protected:
    // Runs once for all tests of the fixture, so they must only read output and project. The order
    // matters: the manifest that is read back comes from the synthesis before it.
    static void SetUpTestSuite()
    {
        std::string error;
        ASSERT_TRUE(SfxSynth::synthesise(readText(PIMLOX_AUDIO_DESCRIPTION), output, error)) << error;
        ASSERT_TRUE(Platform::readSoundProject(output.manifest, project, error)) << error;
    }
    static const Platform::SoundGroupInfo& group(const std::string& name)
    {
        for (const Platform::SoundGroupInfo& g : project.groups) {
            if (g.name == name)
                return g;
        }
        // An unknown name gives an empty group, static so that the reference stays valid after the
        // return. A loop over its events then checks nothing, which is why the tests also compare
        // the event names.
        static const Platform::SoundGroupInfo none;
        return none;
    }
    static std::set<std::string> eventNames(const std::string& groupName)
    {
        std::set<std::string> names;
        for (const Platform::SoundEventInfo& e : group(groupName).events)
            names.insert(e.name);
        return names;
    }
    static SfxSynth::Output output;
    static Platform::SoundProjectInfo project;
};

SfxSynth::Output CommittedSounds::output;
Platform::SoundProjectInfo CommittedSounds::project;

TEST_F(CommittedSounds, HoldEveryEffectTheGameNamesWithItsParameters)
{
    const char* const required[] = {
        "tuk_walk", "tuk_jump_up", "tuk_jump_down", "tuk_assisted_a", "tuk_assisted_b", "tuk_run_jump", "tuk_land",
        "tuk_flight", "tuk_death", "enemy_bounce", "enemy_death", "enemy_empty", "soul_pop", "enemy_crawl",
        "brd_sqwk", "brd_impct", "dmnd_bounce", "dmnd_cr_break", "dmnd_rain", "dmnd_collect", "dmnd_cr_col",
        "tktk_lnd_empty", "tktk_lnd_use", "tktk_jmp_fail", "warp_pass", "fin_bounce", "fin_shplutter",
        "levelman_walk", "levelman_land", "powerup_on", "bbble_pop", "machine_impact", "mach_explode", "mach_build",
        "void", "demo_flash", "score_rvl", "level_reveal", "level_enter", "wuz_crowned", "secret_get",
        "mach_sw_off", "mach_sw_on", "auto_pop", "ply_join", "score_man", "limbo_scr", "menu_move", "menu_select",
        "brd_sustain", "machine_vox", "mach_rmbl", "mach_cdwn"};
    const std::set<std::string> names = eventNames("sfx");
    // Extra effects are allowed: the test fails for a missing name, not for one that is absent
    // from this list.
    for (const char* name : required) {
        SCOPED_TRACE(name);
        EXPECT_EQ(names.count(name), 1u);
    }
    for (const Platform::SoundEventInfo& event : group("sfx").events) {
        SCOPED_TRACE(event.name);
        // Fatal, because the lines below index up to 2. The pan parameter is found through the
        // event's own index, panParameter, and has to lead to position_x.
        ASSERT_EQ(event.parameters.size(), 3u);
        EXPECT_EQ(event.parameters[0].name, "value");
        EXPECT_EQ(event.parameters[event.panParameter].name, "position_x");
        EXPECT_EQ(event.parameters[2].name, "keyoff");
        EXPECT_GT(event.parameters[2].keyOffSpeed, 0.0f);
    }
}

TEST_F(CommittedSounds, HoldTheMusicEventsWithSevenTrackVolumesAndTheLifeParameters)
{
    std::set<std::string> expected = {"w1l1", "w4l2alt"};
    for (int i = 1; i <= 10; ++i)
        expected.insert("totem" + std::to_string(i));
    // An exact match, unlike the effects: the two named events and totem1 to totem10, twelve in
    // all, and no others.
    EXPECT_EQ(eventNames("music"), expected);
    for (const Platform::SoundEventInfo& event : group("music").events) {
        SCOPED_TRACE(event.name);
        // Index 0 is left for another parameter, so track i sits at index i: track1 at 1 and
        // track7 at 7. The life parameters follow from 8 to 10.
        ASSERT_EQ(event.parameters.size(), 11u);
        for (int i = 1; i <= 7; ++i)
            EXPECT_EQ(event.parameters[i].name, "track" + std::to_string(i));
        EXPECT_EQ(event.parameters[8].name, "life_death1");
        EXPECT_EQ(event.parameters[10].name, "life_death3");
        EXPECT_EQ(event.parameters[8].initial, 1.0f);
        ASSERT_EQ(event.layers.size(), 7u);
        for (const Platform::SoundLayerInfo& layer : event.layers)
            EXPECT_TRUE(layer.loop);
    }
    ASSERT_EQ(project.reverbs.size(), 1u);
}

TEST_F(CommittedSounds, AreWavFilesThatSDLReadsAndNeverClip)
{
    std::set<std::string> listed(project.samples.begin(), project.samples.end());
    // With the check of each name in the loop, equal counts mean that no sample is listed in the
    // manifest without a file, as long as the file names differ.
    EXPECT_EQ(listed.size(), output.samples.size());
    // The stems of one song loop together, so they last equally long.
    std::map<std::string, Uint32> songLengths;
    for (const SfxSynth::OutputFile& file : output.samples) {
        SCOPED_TRACE(file.name);
        EXPECT_EQ(listed.count(file.name), 1u);
        SDL_AudioSpec wav;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        // The argument 1 makes SDL close the memory stream itself. The decoded buffer is a
        // separate allocation that SDL_FreeWAV has to release.
        ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(file.bytes.data(), static_cast<int>(file.bytes.size())), 1,
                                 &wav, &buffer, &length),
                  nullptr)
            << SDL_GetError();
        EXPECT_EQ(wav.freq, 22050);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.format, AUDIO_S16LSB);
        const Sint16* samples = reinterpret_cast<const Sint16*>(buffer);
        int peak = 0;
        // The length is in bytes and a mono sample takes two. Widening to int before abs matters
        // for -32768, whose positive value does not fit in 16 bits.
        for (Uint32 i = 0; i < length / 2; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        // The lower bound catches a sample that is silent or nearly so, the upper one keeps a
        // margin below the 16-bit limit of 32767.
        EXPECT_GT(peak, 1000);
        EXPECT_LT(peak, 32000);
        SDL_FreeWAV(buffer);
        const size_t stem = file.name.find('_');
        // A stem is named song, underscore, one digit from 1 to 7 and ".wav", so six characters
        // follow the song's name: "abc_3.wav" has 3 + 6 = 9. Effects such as tuk_walk.wav are
        // longer after the underscore and are passed over.
        if (file.name.size() == stem + 6 && file.name[stem + 1] >= '1' && file.name[stem + 1] <= '7') {
            const std::string song = file.name.substr(0, stem);
            if (songLengths.count(song) != 0) {
                EXPECT_EQ(songLengths[song], length);
            }
            // Each stem is compared with the one stored before it, so the first of a song only
            // sets the length.
            songLengths[song] = length;
        }
    }
    EXPECT_EQ(songLengths.size(), 3u);
}

TEST(SfxSynth, RefusesDescriptionsItCannotUse)
{
    // Each message is a part of the expected error, which ties a case to its own reason for
    // refusal. The long song has 16 chords of 4 bars, which makes 64 bars at tempo 40.
    const struct
    {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "not an <audio>"},
        {"<audio/>", "needs a name"},
        {"<audio name='qz'><effect/></audio>", "needs a name"},
        {"<audio name='qz'><effect name='a/b'><tone/></effect></audio>", "needs a name"},
        {"<audio name='qz'><effect name='a'/></audio>", "has no tone"},
        {"<audio name='qz'><effect name='a'><tone wave='saw'/></effect></audio>", "unknown wave"},
        {"<audio name='qz'><effect name='a'><tone wave='sine' length='100'/></effect></audio>", "bad length"},
        {"<audio name='qz'><song name='s' chords='0 5' minor='0'/></audio>", "names no event"},
        {"<audio name='qz'><song name='s' events='x' chords='' minor='0'/></audio>", "bad list"},
        {"<audio name='qz'><song name='s' events='x' tempo='40' chords='0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0' minor='0'"
         " bars-per-chord='4'/></audio>",
         "longer than a minute"},
        {"<audio name='qz'><noise/></audio>", "unknown element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SfxSynth::Output output;
        std::string error;
        EXPECT_FALSE(SfxSynth::synthesise(c.text, output, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(SfxSynth, WritesTheSamplesThenTheManifestWithoutLeavingTemporaryFiles)
{
    TestSupport::TempDir folder;
    SfxSynth::Output output;
    std::string error;
    ASSERT_TRUE(SfxSynth::synthesise("<audio name='qz'><effect name='blip'><tone wave='bell'/></effect></audio>",
                                     output, error));
    ASSERT_TRUE(SfxSynth::writeOutput(output, folder.path().string(), "qz.fev", error)) << error;
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files.insert(entry.path().filename().string());
    // Comparing the whole set also catches a leftover file of any name. The sample takes its name
    // from the effect, the manifest from the argument.
    EXPECT_EQ(files, (std::set<std::string>{"blip.wav", "qz.fev"}));
    EXPECT_EQ(readText(folder.file("qz.fev")), output.manifest);
    // The same description gives the same bytes.
    SfxSynth::Output again;
    ASSERT_TRUE(SfxSynth::synthesise("<audio name='qz'><effect name='blip'><tone wave='bell'/></effect></audio>",
                                     again, error));
    EXPECT_EQ(again.samples[0].bytes, output.samples[0].bytes);
    // A folder that does not exist is an error; writeOutput does not create it.
    EXPECT_FALSE(SfxSynth::writeOutput(output, folder.file("missing/folder"), "qz.fev", error));
}

} // namespace
