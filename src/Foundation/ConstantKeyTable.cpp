/*
 * Ties each constant's name to a typed table entry and to a global variable. The key list expands
 * into one constant array, and lookups by name go through an index over that array. Binding walks
 * the array, makes sure the table of each key's type has an entry, and copies that entry into the
 * global. The typed getters read the same tables and add an entry on a miss, so a read can change
 * what a later binding finds until the tables are cleared.
 */
#include "Foundation/ConstantKeyTable.h"

#include "Foundation/Constants.h"
#include "Foundation/ConstantsFile.h"
#include "Foundation/Log.h"

#include "base/PPrint.h"

#include <cstdio>
#include <unordered_map>

namespace {

// The cast fixes which alternative of the builtIn variant is filled; bindKey and valueOf later
// fetch exactly that alternative with std::get, which throws on any other.
#define PIMLOX_CONSTANT_FLOAT(NAME, VALUE) {#NAME, ConstantType::Float, &NAME, static_cast<float>(VALUE)},
#define PIMLOX_CONSTANT_INT(NAME, VALUE) {#NAME, ConstantType::Int, &NAME, static_cast<int32_t>(VALUE)},
#define PIMLOX_CONSTANT_BOOL(NAME, VALUE) {#NAME, ConstantType::Bool, &NAME, static_cast<bool>(VALUE)},
// A switch is a Bool key too. The type of its address selects bool* or std::atomic<bool>* in the
// variant, and bindKey tells the two apart.
#define PIMLOX_CONSTANT_SWITCH(NAME, VALUE) {#NAME, ConstantType::Bool, &NAME, static_cast<bool>(VALUE)},
#define PIMLOX_CONSTANT_STRING(NAME, VALUE)                                                                  \
    {#NAME, ConstantType::String, &NAME, static_cast<const char*>(VALUE)},

constexpr ConstantKey kConstantKeys[] = {
#include "Foundation/ConstantKeys.inc"
};

// The entry of key in table, added with builtIn when missing; added tells which.
template <class Table, class Value>
const typename Table::mapped_type& entryOf(Table& table, std::string_view key, const Value& builtIn,
                                           bool& added)
{
    auto found = table.find(key);
    added = found == table.end();
    if (added) {
        // A std::string is built only here, on a miss; the maps' std::less<> lets find take the
        // view directly. References into a std::map survive later insertions, so the result stays
        // valid until the entry is erased.
        found = table.emplace(std::string(key), builtIn).first;
    }
    return found->second;
}

// Value is the type of the built-in, which for strings is const char* while the table holds
// std::string.
template <class Table, class Value>
typename Table::mapped_type valueOf(Table& table, const std::string& key, ConstantType type, Value empty)
{
    const ConstantKey* known = findConstantKey(key);
    bool added = false;
    // The type test keeps std::get from throwing. Asking for a Float key as an int adds 0 to
    // intConstants and leaves floatConstants alone.
    if (known != nullptr && known->type == type) {
        return entryOf(table, key, std::get<Value>(known->builtIn), added);
    }
    return entryOf(table, key, empty, added);
}

void warnMissing(const ConstantKey& key)
{
    char text[256];
    std::snprintf(text, sizeof(text),
                  "constants: the constants file sets no %s %s; it keeps its built-in value",
                  constantTypeName(key.type), key.name);
    Ruviv::printf("%s\n", text);
}

// Copies the key's entry (added with the built-in value when missing) into its global; true when the
// entry was missing.
bool bindKey(const ConstantKey& key)
{
    bool added = false;
    // Each case takes the pointer, the table and the built-in of one type, so the three must agree
    // in every row of the key list.
    switch (key.type) {
    case ConstantType::Float:
        *std::get<float*>(key.variable) =
            entryOf(floatConstants, key.name, std::get<float>(key.builtIn), added);
        break;
    case ConstantType::Int:
        *std::get<int32_t*>(key.variable) =
            entryOf(intConstants, key.name, std::get<int32_t>(key.builtIn), added);
        break;
    case ConstantType::Bool: {
        bool value = entryOf(boolConstants, key.name, std::get<bool>(key.builtIn), added);
        if (bool* const* plain = std::get_if<bool*>(&key.variable)) {
            **plain = value;
        } else {
            std::get<std::atomic<bool>*>(key.variable)->store(value);
        }
        break;
    }
    case ConstantType::String:
        *std::get<std::string*>(key.variable) =
            entryOf(stringConstants, key.name, std::get<const char*>(key.builtIn), added);
        break;
    }
    return added;
}

} // namespace

std::span<const ConstantKey> getConstantKeys()
{
    return kConstantKeys;
}

const ConstantKey* findConstantKey(std::string_view name)
{
    // Built once, on the first call. The views point at the names' string literals, which live as
    // long as the program.
    static const std::unordered_map<std::string_view, const ConstantKey*> byName = [] {
        std::unordered_map<std::string_view, const ConstantKey*> index;
        for (const ConstantKey& key : kConstantKeys) {
            index.emplace(key.name, &key);
        }
        return index;
    }();
    auto found = byName.find(name);
    return found != byName.end() ? found->second : nullptr;
}

ConstantRange constantRangeOf(const ConstantKey& key)
{
    switch (key.type) {
    case ConstantType::Float:
        return constantRange(key.name, std::get<float>(key.builtIn));
    case ConstantType::Int:
        // For example, a built-in of 5 under a name with COUNT and no range of its own gives 0 to
        // 80, as 16 times 5 exceeds the floor of 16.
        return constantRange(key.name, std::get<int32_t>(key.builtIn));
    case ConstantType::Bool:
    case ConstantType::String:
        break;
    }
    // This is the range 0 to 0, not an unlimited one, so it means nothing for bool and string
    // keys.
    return {};
}

const char* constantTypeName(ConstantType type)
{
    // storeLine compares these words with the lower-cased type word of a line, so they must stay
    // lower case.
    switch (type) {
    case ConstantType::Float:
        return "float";
    case ConstantType::Int:
        return "int";
    case ConstantType::Bool:
        return "bool";
    case ConstantType::String:
        return "string";
    }
    return "";
}

void bindConstants(MissingConstant missing)
{
    for (const ConstantKey& key : kConstantKeys) {
        // bindKey stands first so that it runs for every key; with Quiet only the warning is
        // skipped.
        if (bindKey(key) && missing == MissingConstant::Warn) {
            warnMissing(key);
        }
    }
}

// Reads the table and not the global, so a global assigned after binding, as loadConstants does
// with LEVEL_LEVEL, can differ from this result.
float getConstantFloat(const std::string& key)
{
    return valueOf(floatConstants, key, ConstantType::Float, 0.0f);
}

int32_t getConstantInt(const std::string& key)
{
    return valueOf(intConstants, key, ConstantType::Int, int32_t{0});
}

bool getConstantBool(const std::string& key)
{
    return valueOf(boolConstants, key, ConstantType::Bool, false);
}

std::string getConstantString(const std::string& key)
{
    return valueOf(stringConstants, key, ConstantType::String, static_cast<const char*>(""));
}
