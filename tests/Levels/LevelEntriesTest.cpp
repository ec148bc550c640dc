#include "Levels/Level.h"

#include "../Foundation/EngineFilesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

class LevelEntries : public FoundationTest::EngineFilesTest
{
protected:
    void writeLevelText(const std::string& name, const std::string& text) const
    {
        writeBytes("content/levels/" + name + ".txt", std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(LevelEntries, EntriesExpandToTheirChunkNames)
{
    writeLevelText("w1_1", "chunks/a_1.tmx\n\nab\nchunks/b_2.tmx\r\nchunks/c.tmx");
    writeLevelText("UP", "chunks/u.TMX\n");
    writeLevelText("blank", "\n\n\n");
    writeLevelText("secret", "chunks/hidden.tmx\n");
    const struct
    {
        const char* entry;
        Strings chunks;
    } cases[] = {
        // Lines lose their last four characters; a shorter line stays whole, an empty one is skipped.
        {"w1_1.txt", {"chunks/a_1", "ab", "chunks/b_2", "chunks/c"}},
        {"UP.TXT", {"chunks/u"}},
        {"UP.tXt", {"chunks/u"}},
        {"chunks/x.tmx", {"chunks/x"}},
        {"chunks/x.TMX", {"chunks/x"}},
        {"chunks/bare", {"chunks/bare"}},
        {"txt", {}},
        {"missing.txt", {}},
        {"blank.txt", {}},
        // Entries also come from save files: a name leaving the levels folder is not opened.
        {"../levels/secret.txt", {}},
        {"/secret.txt", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(Level::expandLevelName(c.entry), c.chunks);
    }
}

} // namespace
