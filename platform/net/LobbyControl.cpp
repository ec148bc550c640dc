/*
 * Turns lobby messages into bytes and back. Encoding appends the kind byte and that kind's fields
 * to a Writer; decoding takes them from a Reader in the same order, so a change to one switch
 * needs the same change in the other. Reader errors are sticky: decoding reads on through zeros
 * and checks at the end, and earlier where a value steers a loop or a parse. Lobby entries travel
 * as the text LobbyDirectory writes to its files.
 */
#include "net/LobbyControl.h"

#include "net/NetContext.h"


namespace Platform {

namespace {

class Writer
{
public:
    void put(uint64_t value, size_t bytes)
    {
        for (size_t i = 0; i < bytes; ++i) {
            // Lowest byte first, whatever the machine's own byte order: 0x1234 in 2 bytes gives 34
            // 12.
            out.push_back(uint8_t(value >> (8 * i)));
        }
    }
    void putText(const std::string& text, size_t lengthBytes)
    {
        put(text.size(), lengthBytes);
        out.insert(out.end(), text.begin(), text.end());
    }
    void putMember(const LobbyMember& member)
    {
        put(member.user, 8);
        putText(member.address, 1);
    }
    std::vector<uint8_t> out;
};

// Reads stop at the end of the bytes; a read past it fails the reader for good and gives zeros.
class Reader
{
public:
    Reader(const uint8_t* bytes, size_t size) : bytes(bytes), size(size) {}
    uint64_t get(size_t count)
    {
        // position never passes size, so this subtraction cannot wrap below zero.
        if (failed || size - position < count) {
            failed = true;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < count; ++i) {
            value |= uint64_t(bytes[position + i]) << (8 * i);
        }
        position += count;
        return value;
    }
    std::string getText(size_t lengthBytes)
    {
        size_t length = size_t(get(lengthBytes));
        // Checked before the string is built, so a length of 200 with 12 bytes left fails without
        // reading past the end.
        if (failed || size - position < length) {
            failed = true;
            return {};
        }
        std::string text(reinterpret_cast<const char*>(bytes + position), length);
        position += length;
        return text;
    }
    LobbyMember getMember()
    {
        LobbyMember member;
        member.user = get(8);
        member.address = getText(1);
        uint32_t host = 0;
        uint16_t port = 0;
        // Parsed only to refuse a malformed address; the host and port numbers are dropped and the
        // text is kept.
        if (!parseNetAddress(member.address, host, port)) {
            failed = true;
        }
        return member;
    }
    bool complete() const { return !failed && position == size; }
    bool failed = false;

private:
    const uint8_t* bytes;
    size_t size;
    size_t position = 0;
};

} // namespace

std::vector<uint8_t> encodeLobbyControl(const LobbyControl& message)
{
    Writer writer;
    writer.put(uint8_t(message.kind), 1);
    switch (message.kind) {
    case LobbyControlKind::Join:
        writer.put(message.version, 4);
        writer.put(message.user, 8);
        writer.put(message.lobby, 8);
        break;
    case LobbyControlKind::Enter:
        writer.put(message.lobby, 8);
        writer.put(message.code, 1);
        writer.put(message.members.size(), 1);
        for (const LobbyMember& member : message.members) {
            writer.putMember(member);
        }
        break;
    case LobbyControlKind::Member:
        writer.put(message.lobby, 8);
        writer.put(message.code, 1);
        // An empty list is written as a blank member, since front() needs at least one element.
        writer.putMember(message.members.empty() ? LobbyMember{} : message.members.front());
        break;
    case LobbyControlKind::Leave:
        writer.put(message.lobby, 8);
        writer.put(message.user, 8);
        break;
    case LobbyControlKind::List:
        writer.put(message.version, 4);
        break;
    case LobbyControlKind::Lobbies:
        writer.put(message.lobbies.size(), 1);
        for (const LobbyEntry& entry : message.lobbies) {
            // The id goes beside the text because the formatted entry does not hold it.
            writer.put(entry.id, 8);
            writer.putText(formatLobbyEntry(entry), 2);
        }
        break;
    }
    return writer.out;
}

std::optional<LobbyControl> decodeLobbyControl(const uint8_t* bytes, size_t size)
{
    Reader reader(bytes, size);
    LobbyControl message;
    // Empty input gives kind 0, which no case matches, so it ends in the default.
    uint8_t kind = uint8_t(reader.get(1));
    switch (kind) {
    case uint8_t(LobbyControlKind::Join):
        message.version = uint32_t(reader.get(4));
        message.user = reader.get(8);
        message.lobby = reader.get(8);
        break;
    case uint8_t(LobbyControlKind::Enter): {
        message.lobby = reader.get(8);
        message.code = uint8_t(reader.get(1));
        size_t count = size_t(reader.get(1));
        if (count > size_t(kLobbyMemberLimit)) {
            return std::nullopt;
        }
        // A count of 200 with bytes for three members stops at the first failed read instead of
        // adding blanks up to 200.
        for (size_t i = 0; i < count && !reader.failed; ++i) {
            message.members.push_back(reader.getMember());
        }
        break;
    }
    case uint8_t(LobbyControlKind::Member):
        message.lobby = reader.get(8);
        message.code = uint8_t(reader.get(1));
        message.members.push_back(reader.getMember());
        break;
    case uint8_t(LobbyControlKind::Leave):
        message.lobby = reader.get(8);
        message.user = reader.get(8);
        break;
    case uint8_t(LobbyControlKind::List):
        message.version = uint32_t(reader.get(4));
        break;
    case uint8_t(LobbyControlKind::Lobbies): {
        size_t count = size_t(reader.get(1));
        if (count > kLobbyListLimit) {
            return std::nullopt;
        }
        for (size_t i = 0; i < count && !reader.failed; ++i) {
            uint64_t id = reader.get(8);
            std::optional<LobbyEntry> entry = parseLobbyEntry(reader.getText(2));
            // Left at once, since entry may hold nothing to store. Id 0 is refused too, as it is
            // for lobby file names.
            if (reader.failed || !entry || id == 0) {
                return std::nullopt;
            }
            entry->id = id;
            message.lobbies.push_back(std::move(*entry));
        }
        break;
    }
    default:
        return std::nullopt;
    }
    // Catches short reads in the cases above as well as bytes left over after the last field.
    if (!reader.complete()) {
        return std::nullopt;
    }
    // The cast comes after the switch, so kind is a known enumerator here.
    message.kind = LobbyControlKind(kind);
    return message;
}

} // namespace Platform
