#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class StatsVals;

// Counts per level chunk the diamonds that came into play (encountered) and those the players picked
// up (collected), and shows the last four chunks' counts on the debug console's "Score" group. A
// chunk without an entry counts 0. Main thread only.
class ScoreHelper
{
public:
    static constexpr size_t kDebugLineCount = 8;
    // How many collected diamond ids are remembered against double counting.
    static constexpr size_t kRecentIdCount = 500;

    // Makes the debug group "Score" anew with its eight empty lines.
    ScoreHelper();
    virtual ~ScoreHelper() = default;
    ScoreHelper(const ScoreHelper&) = delete;
    ScoreHelper& operator=(const ScoreHelper&) = delete;

    // Empties both counts (the remembered ids stay).
    void reset();
    // Only the chunk's two counts remain.
    void setCounts(const std::string& chunk, int32_t encounteredCount, int32_t collectedCount);
    // Counts one diamond unless its id is among the last 500 counted.
    void addCollected(const std::string& chunk, int32_t diamondId);
    void addEncountered(const std::string& chunk, int32_t count);
    // Reading a chunk's count adds its entry with 0.
    int32_t getCollected(const std::string& chunk);
    int32_t getEncountered(const std::string& chunk);
    bool isRecent(int32_t diamondId) const;
    // The chunks with a count of either kind, in name order, each with its collected and encountered
    // counts; reading them adds no entry.
    struct ChunkCounts
    {
        std::string chunk;
        int32_t collected = 0;
        int32_t encountered = 0;
    };
    std::vector<ChunkCounts> getAllCounts() const;
    // The texts of the eight debug lines, in order.
    std::vector<std::string> getDebugTexts() const;

private:
    void refreshDebugLines();

    std::map<std::string, int32_t> collected;
    std::map<std::string, int32_t> encountered;
    std::vector<int32_t> recentCollectedIds;
    // Owned by the debug group.
    std::array<StatsVals*, kDebugLineCount> debugLines{};
};
