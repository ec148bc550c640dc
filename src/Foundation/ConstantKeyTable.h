#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// The key table: every constants key the game reads, with its type, its built-in value and the global
// it binds to (Constants.h), and the binding that copies the loaded tables (ConstantsFile.h) into those
// globals. Main thread only.

enum class ConstantType : uint8_t { Float, Int, Bool, String };

// The values a number key accepts, both ends included. A value of the constants file outside it (or
// not a finite number) is logged with its line and the key keeps its built-in value.
struct ConstantRange
{
    double minimum = 0.0;
    double maximum = 0.0;
};

// The range of a number key: a few keys that a frame rate or a loop depends on have their own; counts
// (names with COUNT, AMOUNT, NUMBER, SLOTS, MAX_PARTICLES or MAX_HOPS) run from 0 to 16 times their
// built-in value (at least 16) and durations (TIME, DURATION, DELAY) from 0 to 16 times theirs (at
// least 600 seconds); every other number lies within a million of 0 (or 16 times its built-in value).
// A negative built-in value widens the lower end to 16 times it.
inline ConstantRange constantRange(std::string_view name, double builtIn)
{
    struct Own
    {
        std::string_view name;
        ConstantRange range;
    };
    static constexpr Own kOwn[] = {
        {"GAME_MAXIMUM_FPS", {1.0, 1000.0}},
        {"GAME_MINIMUM_FPS", {1.0, 1000.0}},
        {"DRAW_ORDER_COUNT", {1.0, 480.0}},
    };
    for (const Own& own : kOwn) {
        if (own.name == name) {
            return own.range;
        }
    }
    auto has = [name](std::string_view part) { return name.find(part) != std::string_view::npos; };
    const double low = builtIn < 0.0 ? 16.0 * builtIn : 0.0;
    const double high = builtIn > 0.0 ? 16.0 * builtIn : 0.0;
    if (has("COUNT") || has("AMOUNT") || has("NUMBER") || has("SLOTS") || has("MAX_PARTICLES") ||
        has("MAX_HOPS")) {
        return {low, high > 16.0 ? high : 16.0};
    }
    if (has("TIME") || has("DURATION") || has("DELAY")) {
        return {low, high > 600.0 ? high : 600.0};
    }
    const double wide = 16.0 * (builtIn < 0.0 ? -builtIn : builtIn);
    const double bound = wide > 1e6 ? wide : 1e6;
    return {-bound, bound};
}

// One key of the table.
struct ConstantKey
{
    const char* name = "";
    ConstantType type = ConstantType::Float;
    // The bound global, of the key's type; a bool that other threads read may be atomic.
    std::variant<float*, int32_t*, bool*, std::atomic<bool>*, std::string*> variable;
    // What the global holds before the first load and whenever the constants file lacks the key.
    std::variant<float, int32_t, bool, const char*> builtIn;
};

// The values the constants file may give a float or int key: constantRange of its name and built-in
// value.
ConstantRange constantRangeOf(const ConstantKey& key);

// What binding does about a key the constants file lacks, besides giving it its built-in value.
enum class MissingConstant { Warn, Quiet };

// Every key, in the order of the key lists (group by group).
std::span<const ConstantKey> getConstantKeys();
// The key of that name, or null.
const ConstantKey* findConstantKey(std::string_view name);
// "float", "int", "bool" or "string": the type word of the constants file.
const char* constantTypeName(ConstantType type);

// Gives every global the value of its key from the table of the key's type. A key that table lacks
// gets an entry with the key's built-in value, which the global takes, and (with Warn) one warning
// line naming it on the print callback and in the log.
void bindConstants(MissingConstant missing = MissingConstant::Warn);

// The value of a key in the table of one type. A key the table lacks is added with its built-in value
// when the key table knows it with that type, and with 0, 0.0, false or the empty text otherwise.
float getConstantFloat(const std::string& key);
int32_t getConstantInt(const std::string& key);
bool getConstantBool(const std::string& key);
std::string getConstantString(const std::string& key);
