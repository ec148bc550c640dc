#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The event project's description as our XML manifest gives it: sample files, reverb presets, and
// groups of events, each event with its parameters and the layers (sample voices) it plays.
//
//   <project name="qz">
//     <reverb name="dusk" delay="0.11" feedback="0.3" wet="0.15"/>
//     <group name="sfx">
//       <event name="tuk_jump_up" volume="0.8" pan="position_x">
//         <parameter name="value" min="0" max="1" value="1"/>
//         <parameter name="position_x" min="0" max="1" value="0.5"/>
//         <parameter name="keyoff" min="0" max="1" value="0" keyoff="4"/>
//         <layer sample="tuk_jump_up.wav" loop="false" volume="1">
//           <follow parameter="value"/>
//           <follow parameter="keyoff" invert="true"/>
//         </layer>
//       </event>
//     </group>
//   </project>
//
// A layer's gain is the event's volume times the layer's volume times, for each parameter it follows,
// the parameter's position in its range (0 at the minimum, 1 at the maximum; inverted: 1 - that). The
// pan parameter's position sets the balance: 0 left only, 0.5 both sides at full gain, 1 right only.
// A parameter's key-off speed is in range units per second (0: key-off jumps to the maximum).

// Limits that keep a hostile manifest within bounded memory.
constexpr size_t kMaxProjectBytes = 4u << 20;
constexpr size_t kMaxProjectNameLength = 128;
constexpr size_t kMaxProjectEvents = 4096;
constexpr size_t kMaxEventParameters = 32;
constexpr size_t kMaxEventLayers = 16;
constexpr size_t kMaxLayerFollows = 8;

struct SoundParameterInfo
{
    std::string name;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float initial = 0.0f;
    float keyOffSpeed = 0.0f;
};

struct SoundFollowInfo
{
    int parameter = 0;
    bool inverted = false;
};

struct SoundLayerInfo
{
    // Index into SoundProjectInfo::samples.
    int sample = 0;
    bool loop = false;
    float volume = 1.0f;
    std::vector<SoundFollowInfo> follows;
};

struct SoundEventInfo
{
    std::string name;
    float volume = 1.0f;
    // Index of the pan parameter; -1 when the event is not panned (both sides at full gain).
    int panParameter = -1;
    std::vector<SoundParameterInfo> parameters;
    std::vector<SoundLayerInfo> layers;
};

struct SoundGroupInfo
{
    std::string name;
    std::vector<SoundEventInfo> events;
    // The samples this group's events play (indices into SoundProjectInfo::samples), each once.
    std::vector<int> samples;
};

struct SoundReverbInfo
{
    std::string name;
    // Echo delay in seconds, share of the echo fed back, and share of the echo in the output.
    float delay = 0.1f;
    float feedback = 0.0f;
    float wet = 0.0f;
};

struct SoundProjectInfo
{
    std::string name;
    // Sample file names, bare names beside the manifest, each once in first-use order.
    std::vector<std::string> samples;
    std::vector<SoundReverbInfo> reverbs;
    std::vector<SoundGroupInfo> groups;
};

// Reads a manifest from its bytes. False, with a message naming the element, for text that is not
// such a manifest, exceeds a limit above, names a sample that is not a bare file name, repeats a name
// within its scope, refers to an unknown parameter or holds a value outside its range. Any thread.
bool readSoundProject(std::string_view bytes, SoundProjectInfo& project, std::string& error);

// True for a bare file name of [A-Za-z0-9_. -], 1 to 128 characters, that is neither "." nor "..".
bool isBareSoundFileName(std::string_view name);

} // namespace Platform
