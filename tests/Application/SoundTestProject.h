#pragma once

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

class SoundManager;

// A game root of its own with a small sound project (content/audio/fmodpc/qz.fev and its samples),
// the dummy audio driver, and the sound data loaded at once. Sound-effect events are named like the
// game's constants ("wuz_crowned", "menu_move", ...), plus "lasting" (looping, key-off, panned) and
// "plain" (neither); each plays the sample "<name>.wav" of one second. Music events "a", "b", "c" have
// parameter 0, seven track volumes and the three life parameters, "single" has parameter 0 only and
// "quiet" lacks the life parameters.
class SoundTestProject : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the one sound manager, made now.
    SoundManager& makeManager();
    // The sample names of the channels playing now, with their counts.
    std::map<std::string, int> playingSamples() const;
    // The text the game's log holds.
    static std::string readLog();
    // Frames of the manager (update) until done() holds or 30 seconds pass, a guard against a hang
    // that a loading thread slowed by a busy machine stays far within; false on time-out.
    template <class Done> bool runFramesUntil(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            frame();
        return done();
    }
    void frame();

    TestSupport::TempDir root;

private:
    std::string savedRoot;
    bool savedSkipSplash = false;
};
