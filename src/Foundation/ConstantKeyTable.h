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
