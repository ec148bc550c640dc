#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Turns the share of a chunk's diamonds collected into a totem's dance step (0–9) and a step into one of
// the four dances. The totem in the world, its picture on the client and the menus use one table.
class TotemDances
{
public:
    static constexpr int32_t kStepCount = 10;

    // Reads the step thresholds from the constants.
    TotemDances();
    virtual ~TotemDances() = default;

    // The highest step whose threshold done / total reaches; 0 for a total of 0 or a share below 0.
    int32_t getStepForProgress(int32_t done, int32_t total) const;
    // The dance of a step; a step outside 0–9 is taken as the nearest one.
    int32_t getDance(int32_t step) const;
    // "dance 0" followed by the number in decimal: "dance 02", "dance 012".
    static std::string getDanceName(int32_t dance);

private:
    std::vector<float> thresholds;
    std::vector<int32_t> dances;
};
