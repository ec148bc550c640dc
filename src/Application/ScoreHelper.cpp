/*
 * Keeps two maps of counts by chunk name and mirrors them to the debug lines. The methods that
 * reset, set or add counts end in refreshDebugLines, which writes the texts while the console
 * switch is on. A separate list of recent diamond ids keeps one pickup from being counted twice.
 */
#include "Application/ScoreHelper.h"

#include "Foundation/Constants.h"
#include "Foundation/Stats.h"
#include "Foundation/StatsEntry.h"
#include "Foundation/StringUtils.h"

#include <algorithm>

ScoreHelper::ScoreHelper()
{
    Stats::getInstance().addGroup("Score");
    for (size_t i = 0; i < kDebugLineCount; ++i) {
        debugLines[i] = new StatsVals("Score" + intToString(static_cast<int>(i)), "");
    }
}

void ScoreHelper::reset()
{
    // The remembered ids are not cleared, so a diamond counted before the reset still adds nothing
    // while its id is in the list.
    collected.clear();
    encountered.clear();
    refreshDebugLines();
}

void ScoreHelper::setCounts(const std::string& chunk, int32_t encounteredCount, int32_t collectedCount)
{
    reset();
    collected[chunk] = collectedCount;
    encountered[chunk] = encounteredCount;
    refreshDebugLines();
}

void ScoreHelper::addCollected(const std::string& chunk, int32_t diamondId)
{
    // Ids are compared without the chunk, so the same id under another chunk is skipped too.
    if (isRecent(diamondId)) {
        return;
    }
    collected[chunk] += 1;
    recentCollectedIds.push_back(diamondId);
    // The oldest id is at the front: the 501st push drops the first one, and that diamond could
    // then count again.
    if (recentCollectedIds.size() > kRecentIdCount) {
        recentCollectedIds.erase(recentCollectedIds.begin());
    }
    refreshDebugLines();
}

void ScoreHelper::addEncountered(const std::string& chunk, int32_t count)
{
    encountered[chunk] += count;
    refreshDebugLines();
}

int32_t ScoreHelper::getCollected(const std::string& chunk)
{
    return collected[chunk];
}

int32_t ScoreHelper::getEncountered(const std::string& chunk)
{
    return encountered[chunk];
}

bool ScoreHelper::isRecent(int32_t diamondId) const
{
    return std::find(recentCollectedIds.begin(), recentCollectedIds.end(), diamondId) !=
           recentCollectedIds.end();
}

std::vector<ScoreHelper::ChunkCounts> ScoreHelper::getAllCounts() const
{
    // Merging through a map gives name order and leaves 0 for the count a chunk lacks.
    std::map<std::string, ChunkCounts> counts;
    for (const auto& [chunk, count] : collected) {
        counts[chunk].collected = count;
    }
    for (const auto& [chunk, count] : encountered) {
        counts[chunk].encountered = count;
    }
    std::vector<ChunkCounts> all;
    for (auto& [chunk, entry] : counts) {
        entry.chunk = chunk;
        all.push_back(entry);
    }
    return all;
}

std::vector<std::string> ScoreHelper::getDebugTexts() const
{
    std::vector<std::string> texts;
    for (const StatsVals* line : debugLines) {
        texts.push_back(line->value);
    }
    return texts;
}

void ScoreHelper::refreshDebugLines()
{
    // With the switch off the lines keep their old texts.
    if (!isDebugSwitchOn(DEBUGGING_ENABLE_CONSOLE)) {
        return;
    }
    // The last four chunk names in name order, two lines each.
    const size_t shown = kDebugLineCount / 2;
    // Six chunks give start 2, so the first two are skipped. Names sort as text, so "10" comes
    // before "9".
    size_t start = encountered.size() > shown ? encountered.size() - shown : 0;
    size_t line = 0;
    size_t index = 0;
    for (const auto& [chunk, count] : encountered) {
        if (index++ < start) {
            continue;
        }
        debugLines[line++]->value = chunk + " - encountered: " + intToString(count);
        // Indexing adds a 0 entry to collected when the chunk has none; the loop runs over
        // encountered, so its iterators are not affected.
        debugLines[line++]->value = chunk + " - collected: " + intToString(collected[chunk]);
    }
    for (; line < kDebugLineCount; ++line) {
        debugLines[line]->value.clear();
    }
}
