/*
 * Splits shader text into tokens, walks the top-level statements and turns attribute, varying and
 * uniform declarations into a flat list of leaves, while overwriting each semantic with spaces in
 * the same buffer. parseCgDeclarations copies the text into the result and runs a Scanner over
 * that copy, so tokens, leaves and stripped text share one set of offsets. Scanner::run finds the
 * statements, readDeclaration and readStruct read them through readType and readDeclarator, and
 * addLeaves unfolds structures into their members. A structure has to be declared before the
 * declaration that uses it. The first failure stores a message with a line number and ends the
 * scan.
 */
#include "cg/CgDeclarations.h"

#include <cstdio>
#include <cstring>

namespace Platform {

namespace {

// Bounds that keep a hostile text from growing the result without end.
constexpr size_t kMaximumLeaves = 4096;
constexpr size_t kMaximumStructs = 256;
// Also the largest length readDeclarator accepts; its error text spells the number out, so change
// both together.
constexpr uint32_t kMaximumArrayLength = 65536;
// A uniform may unfold eight structures one inside another (nesting 0 to 7); a ninth fails.
constexpr int kMaximumStructNesting = 8;

// A piece of the text held as an offset and length, so blanking characters in place doesn't move
// it.
struct Token
{
    size_t begin = 0;
    size_t length = 0;
    uint32_t line = 0;
    // False for numbers and punctuation, which is how the readers refuse them where a name is
    // needed.
    bool identifier = false;
};

bool isIdentifierStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Adds digits, which may continue a name but not begin one: "vec4" is one identifier, "4vec"
// starts a number token.
bool isIdentifierChar(char c)
{
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// Splits the text into identifiers, numbers and single punctuation characters, leaving out
// white space, comments and preprocessor lines.
std::vector<Token> tokenize(const char* text, size_t length)
{
    std::vector<Token> tokens;
    uint32_t line = 1;
    // Stays true through white space and comments, so a '#' after them still opens a directive;
    // the first real token clears it.
    bool lineStart = true;
    size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '#' && lineStart) {
            // A directive runs to the end of the line, continued by a backslash before the newline.
            while (i < length && text[i] != '\n') {
                // Steps over the backslash here and the newline below, so the directive goes on in
                // the next line while the line count stays right.
                if (text[i] == '\\' && i + 1 < length && text[i + 1] == '\n') {
                    ++line;
                    ++i;
                }
                ++i;
            }
        } else if (c == '/' && i + 1 < length && text[i + 1] == '/') {
            while (i < length && text[i] != '\n') {
                ++i;
            }
        } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
            i += 2;
            while (i < length && !(text[i] == '*' && i + 1 < length && text[i + 1] == '/')) {
                line += text[i] == '\n' ? 1 : 0;
                ++i;
            }
            // An unclosed comment runs to the end of the text; a closed one stops on its '*', so
            // two more characters are passed.
            i = i < length ? i + 2 : length;
        } else {
            lineStart = false;
            Token token;
            token.begin = i;
            token.line = line;
            if (isIdentifierStart(c)) {
                token.identifier = true;
                while (i < length && isIdentifierChar(text[i])) {
                    ++i;
                }
            } else if (c >= '0' && c <= '9') {
                // Takes suffixes and dots along, so "1.0e5" is one token. "1e-3" becomes three,
                // which does no harm as initialisers are only skipped over.
                while (i < length && (isIdentifierChar(text[i]) || text[i] == '.')) {
                    ++i;
                }
            } else {
                ++i;
            }
            token.length = i - token.begin;
            tokens.push_back(token);
        }
    }
    return tokens;
}

struct TypeName
{
    const char* glsl;
    CgType type;
};

// GLSL spellings and the runtime types they map to. Shadow samplers share the type of the plain
// ones, so reflection can't tell them apart. A type that is neither here nor a declared structure
// makes its declaration fail.
constexpr TypeName kTypeNames[] = {
    {"float", kCgTypeFloat},         {"vec2", kCgTypeFloat2},
    {"vec3", kCgTypeFloat3},         {"vec4", kCgTypeFloat4},
    {"mat2", kCgTypeFloat2x2},       {"mat3", kCgTypeFloat3x3},
    {"mat4", kCgTypeFloat4x4},       {"sampler1D", kCgTypeSampler1D},
    {"sampler2D", kCgTypeSampler2D}, {"sampler3D", kCgTypeSampler3D},
    {"sampler2DRect", kCgTypeSamplerRect}, {"samplerCube", kCgTypeSamplerCube},
    {"sampler1DShadow", kCgTypeSampler1D}, {"sampler2DShadow", kCgTypeSampler2D},
    {"int", kCgTypeInt},             {"ivec2", kCgTypeInt2},
    {"ivec3", kCgTypeInt3},          {"ivec4", kCgTypeInt4},
    {"bool", kCgTypeBool},
};

struct StructMember
{
    std::string name;
    std::string semantic;
    // A built-in type, or kCgTypeStruct with the index of the member's structure.
    CgType type = kCgTypeUnknown;
    // Index into Scanner::structs, meaningful only when type is kCgTypeStruct.
    size_t structIndex = 0;
    uint32_t arrayLength = 0;
};

struct StructType
{
    std::string name;
    std::vector<StructMember> members;
};

// The declarator of one name: its type, array length (0 for none) and semantic.
struct Declarator
{
    std::string name;
    std::string semantic;
    uint32_t arrayLength = 0;
    uint32_t line = 0;
};

// Recursive descent over the token list, with pos as the one cursor. Readers return true with pos
// after what they consumed, or false with message set. It works for a single run, since pos and
// structs aren't reset.
class Scanner
{
public:
    Scanner(const char* text, size_t length, bool fragment, CgDeclarations& result)
        : text(text), fragment(fragment), result(result), tokens(tokenize(text, length))
    {
    }

    bool run(std::string& error);

private:
    // Compares the whole token, so "vec" doesn't match "vec2". An index past the end matches
    // nothing, which lets callers look ahead without checking the range.
    bool is(size_t index, const char* word) const
    {
        if (index >= tokens.size()) {
            return false;
        }
        const Token& t = tokens[index];
        return t.length == std::strlen(word) && std::memcmp(text + t.begin, word, t.length) == 0;
    }
    std::string spell(size_t index) const
    {
        return index < tokens.size() ? std::string(text + tokens[index].begin, tokens[index].length)
                                     : std::string();
    }
    // Past the end it gives the last token's line, so a declaration cut off by the end of the text
    // still gets a useful number.
    uint32_t lineOf(size_t index) const
    {
        return index < tokens.size() ? tokens[index].line : (tokens.empty() ? 1 : tokens.back().line);
    }
    // Returns false in every case, so a reader can record the message and leave in one statement.
    bool fail(size_t index, const char* what)
    {
        char buffer[160];
        std::snprintf(buffer, sizeof buffer, "line %u: %s", lineOf(index), what);
        message = buffer;
        return false;
    }

    // Reads a type name at pos: a built-in type or a known structure.
    bool readType(CgType& type, size_t& structIndex);
    // Reads "name [N] [: SEMANTIC] [= initialiser]" and the "," or ";" after it.
    bool readDeclarator(Declarator& declarator, bool& last, bool allowInitialiser);
    bool readStruct();
    bool readDeclaration(size_t qualifierIndex);
    bool addLeaves(const std::string& prefix, CgType type, size_t structIndex, uint32_t arrayLength,
                   const std::string& semantic, uint32_t line, CgDirection direction,
                   CgVariability variability, int nesting);
    // Overwrites a range in place and keeps newlines, so length and line numbers hold: ":
    // POSITION" becomes ten spaces. It must not resize the string, because text points into the
    // same buffer.
    void blank(size_t from, size_t to)
    {
        for (size_t i = from; i < to && i < result.strippedSource.size(); ++i) {
            if (result.strippedSource[i] != '\n') {
                result.strippedSource[i] = ' ';
            }
        }
    }

    const char* text;
    bool fragment;
    CgDeclarations& result;
    std::vector<Token> tokens;
    std::vector<StructType> structs;
    size_t pos = 0;
    std::string message;
};

// Built-in names are tried first, so they win over a structure of the same name; among structures
// with equal names the first declared wins.
bool Scanner::readType(CgType& type, size_t& structIndex)
{
    if (pos >= tokens.size() || !tokens[pos].identifier) {
        return fail(pos, "a type name is expected");
    }
    for (const TypeName& entry : kTypeNames) {
        if (is(pos, entry.glsl)) {
            type = entry.type;
            ++pos;
            return true;
        }
    }
    const std::string name = spell(pos);
    for (size_t i = 0; i < structs.size(); ++i) {
        if (structs[i].name == name) {
            type = kCgTypeStruct;
            structIndex = i;
            ++pos;
            return true;
        }
    }
    return fail(pos, "unknown type in a declaration");
}

bool Scanner::readDeclarator(Declarator& declarator, bool& last, bool allowInitialiser)
{
    if (pos >= tokens.size() || !tokens[pos].identifier) {
        return fail(pos, "a name is expected in a declaration");
    }
    declarator.name = spell(pos);
    declarator.line = lineOf(pos);
    ++pos;
    if (is(pos, "[")) {
        ++pos;
        uint32_t value = 0;
        const std::string digits = spell(pos);
        // Six digits at most keep value below 1000000, so the sum can't overflow before the range
        // check. "16" gives 1, then 1 * 10 + 6 = 16; a named constant or "0x10" is refused.
        bool valid = !digits.empty() && digits.size() <= 6;
        for (char c : digits) {
            valid = valid && c >= '0' && c <= '9';
            value = valid ? value * 10 + static_cast<uint32_t>(c - '0') : 0;
        }
        if (!valid || value == 0 || value > kMaximumArrayLength || !is(pos + 1, "]")) {
            return fail(pos, "an array needs a constant length from 1 to 65536");
        }
        declarator.arrayLength = value;
        pos += 2;
    }
    if (is(pos, ":")) {
        if (pos + 1 >= tokens.size() || !tokens[pos + 1].identifier) {
            return fail(pos, "a semantic is expected after ':'");
        }
        // The name has to be copied before blank runs, as the token reads from the characters that
        // blank overwrites.
        declarator.semantic = spell(pos + 1);
        blank(tokens[pos].begin, tokens[pos + 1].begin + tokens[pos + 1].length);
        pos += 2;
    }
    if (is(pos, "=") && allowInitialiser) {
        // Only commas outside parentheses end the initialiser: in "a = vec2(1, 2), b" the first
        // comma is at depth 1 and is skipped, the second ends a. The initialiser itself stays in
        // the stripped source.
        int depth = 0;
        while (pos < tokens.size() && !(depth == 0 && (is(pos, ",") || is(pos, ";")))) {
            depth += is(pos, "(") ? 1 : (is(pos, ")") ? -1 : 0);
            ++pos;
        }
    }
    if (is(pos, ",") || is(pos, ";")) {
        last = is(pos, ";");
        ++pos;
        return true;
    }
    return fail(pos, "',' or ';' is expected after a declared name");
}

// Entered with pos on "struct". Only the form "struct Name { ... };" is accepted; declaring a
// variable between the brace and the semicolon fails.
bool Scanner::readStruct()
{
    const size_t start = pos;
    ++pos;
    if (pos >= tokens.size() || !tokens[pos].identifier || !is(pos + 1, "{")) {
        return fail(start, "a structure needs a name and a body");
    }
    if (structs.size() >= kMaximumStructs) {
        return fail(start, "too many structures");
    }
    StructType type;
    type.name = spell(pos);
    pos += 2;
    while (pos < tokens.size() && !is(pos, "}")) {
        StructMember member;
        if (!readType(member.type, member.structIndex)) {
            return false;
        }
        for (bool last = false; !last;) {
            Declarator declarator;
            if (!readDeclarator(declarator, last, false)) {
                return false;
            }
            member.name = declarator.name;
            member.semantic = declarator.semantic;
            member.arrayLength = declarator.arrayLength;
            type.members.push_back(member);
        }
    }
    if (!is(pos, "}") || !is(pos + 1, ";")) {
        return fail(pos, "a structure ends with \"};\"");
    }
    pos += 2;
    // Added only once the body is complete, so a member can refer to earlier structures but not to
    // its own. That keeps the recursion in addLeaves finite.
    structs.push_back(type);
    return true;
}

// Appends one leaf, or recurses through the members of a single structure. With "uniform Light
// light;" and a member color the leaf is "light.color". Members carry their own semantics, so one
// written on the structure variable is dropped, while line stays that of the variable.
bool Scanner::addLeaves(const std::string& prefix, CgType type, size_t structIndex, uint32_t arrayLength,
                        const std::string& semantic, uint32_t line, CgDirection direction,
                        CgVariability variability, int nesting)
{
    if (result.leaves.size() >= kMaximumLeaves) {
        // pos is already past the "," or ";" of the declarator, so pos - 1 names the line on which
        // it ends.
        return fail(pos - 1, "too many declared parameters");
    }
    // An array of structures isn't unfolded: it becomes one array leaf whose elementType is
    // kCgTypeStruct.
    if (type == kCgTypeStruct && arrayLength == 0) {
        if (nesting >= kMaximumStructNesting) {
            return fail(pos - 1, "structures nest too deeply");
        }
        for (const StructMember& member : structs[structIndex].members) {
            if (!addLeaves(prefix + "." + member.name, member.type, member.structIndex, member.arrayLength,
                           member.semantic, line, direction, variability, nesting + 1)) {
                return false;
            }
        }
        return true;
    }
    CgDeclaration leaf;
    leaf.name = prefix;
    leaf.semantic = semantic;
    leaf.type = arrayLength != 0 ? kCgTypeArray : type;
    leaf.elementType = arrayLength != 0 ? type : kCgTypeUnknown;
    leaf.elementCount = arrayLength;
    leaf.direction = direction;
    leaf.variability = variability;
    leaf.line = line;
    result.leaves.push_back(leaf);
    return true;
}

// Reads one statement from its qualifier to the ";". The type is read once and shared by all
// names, so "uniform float a, b[4];" gives a float leaf and an array leaf of four floats.
bool Scanner::readDeclaration(size_t qualifierIndex)
{
    const bool uniform = is(qualifierIndex, "uniform");
    const bool output = is(qualifierIndex, "varying") && !fragment;
    const CgDirection direction = output ? kCgDirectionOut : kCgDirectionIn;
    const CgVariability variability = uniform ? kCgVariabilityUniform : kCgVariabilityVarying;
    pos = qualifierIndex + 1;
    CgType type = kCgTypeUnknown;
    size_t structIndex = 0;
    if (!readType(type, structIndex)) {
        return false;
    }
    if (type == kCgTypeStruct && !uniform) {
        return fail(qualifierIndex, "only uniforms may be structures");
    }
    for (bool last = false; !last;) {
        // A fresh declarator for each name, so an array length or semantic doesn't carry over to
        // the next.
        Declarator declarator;
        if (!readDeclarator(declarator, last, uniform) ||
            !addLeaves(declarator.name, type, structIndex, declarator.arrayLength, declarator.semantic,
                       declarator.line, direction, variability, 0)) {
            return false;
        }
    }
    return true;
}

// Tries declarations only at brace depth 0 and at the start of a statement; other tokens, function
// bodies included, are stepped over one at a time.
bool Scanner::run(std::string& error)
{
    int depth = 0;
    bool statementStart = true;
    while (pos < tokens.size()) {
        if (depth == 0 && statementStart) {
            size_t qualifier = pos;
            // Looks ahead without moving pos, so "invariant gl_Position;" falls through and is
            // skipped like any other statement.
            while (is(qualifier, "invariant") || is(qualifier, "centroid")) {
                ++qualifier;
            }
            if (is(qualifier, "attribute") || is(qualifier, "varying") || is(qualifier, "uniform")) {
                if (!readDeclaration(qualifier)) {
                    error = message;
                    return false;
                }
                // The reader has consumed the ";", so pos already stands at the next statement and
                // statementStart is still true.
                continue;
            }
            if (is(pos, "struct")) {
                if (!readStruct()) {
                    error = message;
                    return false;
                }
                continue;
            }
        }
        statementStart = false;
        if (is(pos, "{")) {
            ++depth;
        } else if (is(pos, "}")) {
            // Clamped at 0, so a stray "}" doesn't hide the declarations after it.
            depth = depth > 0 ? depth - 1 : 0;
            // A function body ends without a ";", so its closing brace has to open the next
            // statement too.
            statementStart = depth == 0;
        } else if (is(pos, ";")) {
            statementStart = depth == 0;
        }
        ++pos;
    }
    return true;
}

} // namespace

// Returns string literals, so the pointer stays valid and the caller frees nothing.
const char* getCgTypeName(CgType type)
{
    switch (type) {
    case kCgTypeStruct: return "struct";
    case kCgTypeArray: return "array";
    case kCgTypeFloat: return "float";
    case kCgTypeFloat2: return "float2";
    case kCgTypeFloat3: return "float3";
    case kCgTypeFloat4: return "float4";
    case kCgTypeFloat2x2: return "float2x2";
    case kCgTypeFloat3x3: return "float3x3";
    case kCgTypeFloat4x4: return "float4x4";
    case kCgTypeSampler1D: return "sampler1D";
    case kCgTypeSampler2D: return "sampler2D";
    case kCgTypeSampler3D: return "sampler3D";
    case kCgTypeSamplerRect: return "samplerRECT";
    case kCgTypeSamplerCube: return "samplerCUBE";
    case kCgTypeInt: return "int";
    case kCgTypeInt2: return "int2";
    case kCgTypeInt3: return "int3";
    case kCgTypeInt4: return "int4";
    case kCgTypeBool: return "bool";
    default: return "";
    }
}

// Clears what result held before. On failure it keeps the leaves read so far and a partly blanked
// source, so use it only after true.
bool parseCgDeclarations(const char* text, size_t length, bool fragment, CgDeclarations& result,
                         std::string& error)
{
    result.leaves.clear();
    // A null text counts as empty, whatever length says.
    result.strippedSource.assign(text != nullptr ? text : "", text != nullptr ? length : 0);
    error.clear();
    // The scanner reads the copy rather than the caller's text, so the caller's bytes stay
    // unchanged.
    Scanner scanner(result.strippedSource.data(), result.strippedSource.size(), fragment, result);
    return scanner.run(error);
}

} // namespace Platform
