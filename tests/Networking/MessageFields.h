/*
 * Turns message fields into one line of text so that two messages can be compared as strings. Each
 * add() appends a value to the public text and returns the object, which lets calls be chained in
 * the order the fields should appear. Numbers and flags pass through the private format(), and
 * header() and motion() bundle runs of fields that several packets share.
 */
#pragma once

#include "Foundation/Vector2.h"
#include "Networking/NetworkBuffer.h"
#include "Networking/ServerStatePacket.h"
#include "Networking/StatePacket.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// P needs a default constructor. The base return type lets every instantiation fit the same
// function pointer.
template <class P> std::unique_ptr<NetworkMessage> blankOf()
{
    return std::make_unique<P>();
}

// Field values as text; floats in hexadecimal, so equal texts mean equal bits.
class Fields
{
public:
    Fields& add(float value) { return format("%a", double(value)); }
    Fields& add(const Vector2& value) { return add(value.x).add(value.y); }
    Fields& add(const Vector2i& value) { return add(value.x).add(value.y); }
    Fields& add(uint32_t value) { return format("%u", value); }
    Fields& add(int32_t value) { return format("%d", value); }
    // The prefix keeps a byte apart from a wider integer: 3 becomes "byte 3" here and "3" as
    // uint32_t.
    Fields& add(uint8_t value) { return format("byte %u", unsigned(value)); }
    Fields& add(bool value) { return format("%s", value ? "true" : "false"); }
    Fields& add(std::string_view value)
    {
        // Appended directly because format() cuts a piece at 63 characters. The quotes keep an
        // empty string visible.
        text += "\"";
        text += value;
        text += "\" ";
        return *this;
    }
    Fields& add(const std::unique_ptr<NetworkBuffer>& block)
    {
        // A null block gets words of its own, so it cannot be mistaken for an empty one.
        if (block == nullptr) {
            return format("%s", "no block");
        }
        for (uint32_t i = 0; i < block->size(); ++i) {
            format("%02x", unsigned(block->getData()[i]));
        }
        return *this;
    }
    // Several values in order.
    template <class... Values> Fields& all(const Values&... values)
    {
        (add(values), ...);
        return *this;
    }
    Fields& header(const StatePacket& p)
    {
        return add(int32_t(p.getType())).add(int32_t(p.objectType)).add(p.runtimeId);
    }
    Fields& header(const ServerStatePacket& p)
    {
        return add(int32_t(p.getType())).add(int32_t(p.objectType)).add(p.runtimeId);
    }

    // The run of fields bouncers, crows and level men share.
    template <class P> Fields& motion(const P& p)
    {
        return header(p)
            .add(p.scriptState)
            .add(p.position)
            .add(p.velocity)
            .add(p.accelerationX)
            .add(p.maxSpeedX);
    }

    std::string text;

private:
    template <class T> Fields& format(const char* pattern, T value)
    {
        char piece[64];
        std::snprintf(piece, sizeof piece, pattern, value);
        text += piece;
        text += ' ';
        return *this;
    }
};
