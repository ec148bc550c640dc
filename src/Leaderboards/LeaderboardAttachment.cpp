/*
 * Turns a leaderboard entry's per-level arrays into attachment bytes and back again. The array
 * order and element widths are written down twice, in serializeEntry and in parseEntry, so the two
 * must change together: a flag takes one byte, a best or last value four. Name, score and ranks
 * are not in the bytes; whoever parses them passes those in. The reading cursor remembers a
 * failure, which lets the arrays be read one after another without a check between them.
 */
#include "Leaderboards/LeaderboardManagerPC.h"

namespace {

void writeInt(std::vector<uint8_t>& out, int32_t value)
{
    // Shifting the unsigned bits puts the lowest byte first on any machine: 258 becomes 2, 1, 0, 0
    // and -1 becomes four bytes of 255.
    uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

template <class Value>
void writeArray(std::vector<uint8_t>& out, const std::vector<Value>& values)
{
    writeInt(out, static_cast<int32_t>(values.size()));
    // Elements are taken by value because std::vector<bool> hands out proxies, not references to
    // bool.
    for (Value value : values) {
        if constexpr (std::is_same_v<Value, bool>) {
            out.push_back(value ? 1 : 0);
        } else {
            writeInt(out, value);
        }
    }
}

// A cursor over the attachment; once a read fails every later read fails too.
class Reader
{
public:
    Reader(const uint8_t* buffer, size_t size) : buffer(buffer), size(size) {}

    bool atEnd() const { return failed || at >= size; }

    bool readInt(int32_t& value)
    {
        // at never exceeds size, so the subtraction cannot wrap. With 3 bytes left the read fails
        // and consumes none of them.
        if (failed || size - at < 4) {
            failed = true;
            return false;
        }
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            bits |= static_cast<uint32_t>(buffer[at + i]) << (8 * i);
        }
        at += 4;
        value = static_cast<int32_t>(bits);
        return true;
    }

    bool readBool(bool& value)
    {
        if (failed || at >= size) {
            failed = true;
            return false;
        }
        value = buffer[at++] != 0;
        return true;
    }

    // Reads a count and that many elements, stopping at the first that is not there.
    template <class Value>
    void readArray(std::vector<Value>& values)
    {
        int32_t count = 0;
        if (!readInt(count)) {
            return;
        }
        // The count is read from the bytes and reserves no memory: a count of 1000 followed by 8
        // bytes gives two integers and then a failed read. A zero or negative count leaves the
        // array empty without a failure.
        for (int32_t i = 0; i < count; ++i) {
            Value value{};
            bool read = false;
            if constexpr (std::is_same_v<Value, bool>) {
                read = readBool(value);
            } else {
                read = readInt(value);
            }
            if (!read) {
                return;
            }
            values.push_back(value);
        }
    }

private:
    const uint8_t* buffer;
    size_t size;
    size_t at = 0;
    bool failed = false;
};

} // namespace

std::vector<uint8_t> LeaderboardManagerPC::SteamCallbacks::serializeEntry(const LeaderboardEntryData& entry)
{
    std::vector<uint8_t> out;
    // This is the exact final size: one byte per flag, four per integer and 20 for the five
    // counts. Ten normal and two secret levels give 10 + 2 + 2 + 80 + 20 = 114 bytes.
    out.reserve(entry.levelUnlocked.size() + entry.secretLevelUnlocked.size() + entry.secretDiamond.size() +
                4 * (entry.levelBest.size() + entry.levelLast.size()) + 20);
    writeArray(out, entry.levelUnlocked);
    writeArray(out, entry.secretLevelUnlocked);
    writeArray(out, entry.secretDiamond);
    writeArray(out, entry.levelBest);
    writeArray(out, entry.levelLast);
    return out;
}

LeaderboardEntryData LeaderboardManagerPC::SteamCallbacks::parseEntry(const uint8_t* buffer, size_t size,
                                                                      int32_t score, const std::wstring& name,
                                                                      int32_t rank, int32_t displayRank)
{
    LeaderboardEntryData entry;
    entry.name = name;
    entry.score = score;
    entry.rank = rank;
    entry.displayRank = displayRank;
    // A null buffer counts as zero bytes, so the entry keeps what the caller passed in and its
    // arrays stay empty.
    Reader reader(buffer, buffer != nullptr ? size : 0);
    reader.readArray(entry.levelUnlocked);
    reader.readArray(entry.secretLevelUnlocked);
    reader.readArray(entry.secretDiamond);
    if (!reader.atEnd()) {
        reader.readArray(entry.levelBest);
        reader.readArray(entry.levelLast);
    }
    return entry;
}
