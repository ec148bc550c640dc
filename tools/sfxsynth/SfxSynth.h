#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace SfxSynth {

// One file the tool writes beside the project manifest.
struct OutputFile
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// What a description makes: the WAV samples and the project manifest (our event-sound XML) that
// names them. The manifest's groups: "sfx" with one event per effect, "music" with one event per
// song event, each music event playing its song's seven stems.
struct Output
{
    std::vector<OutputFile> samples;
    std::string manifest;
};

// Builds everything from a description's text:
//
//   <audio name="qz" rate="22050">
//     <reverb name="dusk" delay="0.14" feedback="0.3" wet="0.12"/>
//     <effect name="tuk_jump_up" volume="0.6" [loop="1.5"]>
//       <tone wave="sine|triangle|square|noise|bell|pluck" start="0" length="0.2" from="300" to="600"
//             [attack="0.005"] [gain="0.5"] [soften="800"] [sustained="true"]/>
//     </effect>
//     <song name="meadow" events="w1l1" tempo="96" root="57" chords="0 5 9 7" minor="0 0 1 0"
//           [seed="1"] [bars-per-chord="1"]/>
//   </audio>
//
// Every effect event has the parameters "value" (its first, scaling its loudness), the pan
// parameter "position_x" and "keyoff" (a quarter-second fade); an effect with a loop length loops.
// Every music event has parameter 0 "section" (unused), "track1" to "track7" (the stem volumes,
// 0 when it starts) and "life_death1" to "life_death3", which hold the melody, counter line and
// percussion while 1. False with a message for a description it cannot use.
bool synthesise(std::string_view description, Output& output, std::string& error);

// Writes every sample and then the manifest (as manifestName) into folder, each through a temporary
// file renamed over the old one. False with a message on the first failure.
bool writeOutput(const Output& output, const std::string& folder, const std::string& manifestName,
                 std::string& error);

} // namespace SfxSynth
