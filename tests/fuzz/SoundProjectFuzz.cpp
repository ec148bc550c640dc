#include "sound/SoundProject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// One input read as a sound project manifest. A manifest that reads holds only bare sample file names,
// each once, and every index in it (a group's samples, a layer's sample, a follow, the pan) points into
// its list; a refused one says why and leaves nothing behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::SoundProjectInfo project;
    std::string error;
    const bool read =
        Platform::readSoundProject(std::string_view(reinterpret_cast<const char*>(data), size), project, error);
    if (!read) {
        if (error.empty() || !project.groups.empty() || !project.samples.empty())
            std::abort();
        return 0;
    }
    const size_t sampleCount = project.samples.size();
    for (size_t i = 0; i < sampleCount; ++i) {
        if (!Platform::isBareSoundFileName(project.samples[i]))
            std::abort();
        for (size_t j = 0; j < i; ++j) {
            if (project.samples[j] == project.samples[i])
                std::abort();
        }
    }
    for (const Platform::SoundGroupInfo& group : project.groups) {
        for (int sample : group.samples) {
            if (sample < 0 || static_cast<size_t>(sample) >= sampleCount)
                std::abort();
        }
        for (const Platform::SoundEventInfo& event : group.events) {
            const int parameters = static_cast<int>(event.parameters.size());
            if (event.panParameter >= parameters || event.layers.size() > Platform::kMaxEventLayers)
                std::abort();
            for (const Platform::SoundParameterInfo& parameter : event.parameters) {
                if (!(parameter.minimum < parameter.maximum) || parameter.initial < parameter.minimum ||
                    parameter.initial > parameter.maximum)
                    std::abort();
            }
            for (const Platform::SoundLayerInfo& layer : event.layers) {
                if (layer.sample < 0 || static_cast<size_t>(layer.sample) >= sampleCount)
                    std::abort();
                for (const Platform::SoundFollowInfo& follow : layer.follows) {
                    if (follow.parameter < 0 || follow.parameter >= parameters)
                        std::abort();
                }
            }
        }
    }
    return 0;
}
