// The program runtime over GL program objects. Sections, in order:
//   records of contexts, programs and parameters;
//   runtime state (errors, counters, bound programs, linked pairs);
//   compiling: defines from the arguments, attribute locations, the companion stage and the
//     reflection of what the linked program uses;
//   linked pairs: linking, uniform uploads, the program in use;
//   the public calls: contexts and programs, reflection, profiles and binding, uniform values,
//     samplers, vertex inputs, counters.
#include "cg/Cg.h"

// Implements a Cg-style interface on GL shader and program objects. Creating a program parses its
// declarations, compiles the text and links it once with a generated partner stage to learn which
// parameters GL keeps. Binding and enabling record what the caller wants; refreshActive then finds
// or links the GL program for that vertex and fragment pair and sends it the values it lacks.
// Values stay in the parameter records with a version number, which tells each linked pair what it
// has missed. All calls share one Runtime without locking, and those that reach GL need a current
// context.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Platform {

// One leaf parameter of a program, or one element of an array parameter. Its address serves as the
// public handle and as the key in LinkedPair::slots, so a record must not move while it lives.
struct CgParameterRecord
{
    // Not owned. The program owns this record, directly or through the array record it is an
    // element of.
    CgProgramRecord* program = nullptr;
    CgDeclaration declaration;
    // The name GL knows the uniform by ("colors[2]" for an array element).
    std::string glName;
    // The type values are sent as (an array element's type for elements).
    CgType valueType = kCgTypeUnknown;
    // kCgGlobal for uniforms and kCgProgram for the rest; the leaf iteration filters on it.
    int32_t nameSpace = kCgGlobal;
    // True until reflectReferences finds that GL has dropped the name.
    bool referenced = true;
    // Attribute location of a vertex input, -1 for others.
    int32_t location = -1;
    // Texture unit and texture of a sampler.
    uint32_t textureUnit = 0;
    // Only remembered here; cgGLEnableTextureParameter binds it to the unit.
    uint32_t textureName = 0;
    // Matrices lie column by column with four floats to a column, whatever their size; scalars and
    // vectors use the first entries.
    float values[16] = {};
    // Advances with every value set; 0 while none was.
    uint64_t version = 0;
    // Empty until cgGetArrayParameter is first asked for an element, then full length with null
    // for the elements not asked for yet.
    std::vector<std::unique_ptr<CgParameterRecord>> elements;
};

// One compiled stage. The same GL shader is attached to each pair the program is linked in, so it
// is kept until forgetProgram deletes it.
struct CgProgramRecord
{
    CgContextRecord* context = nullptr;
    int32_t profile = kCgProfileUnknown;
    bool fragment = false;
    GLuint shader = 0;
    // Set by cgGLLoadProgram. It makes no GL call, but cgGLBindProgram refuses a program without
    // it.
    bool loaded = false;
    std::vector<std::unique_ptr<CgParameterRecord>> parameters;
};

// Owns its programs, so destroying the context ends their handles and those of their parameters.
struct CgContextRecord
{
    std::vector<std::unique_ptr<CgProgramRecord>> programs;
    // Text of the last program creation or of a later failed pair link; cgCreateProgram clears it
    // first.
    std::string listing;
};

namespace {

// GL 2.0 guarantees at least this many generic vertex attributes.
constexpr uint32_t kMaximumAttributes = 16;
// Vertex programs' samplers take units from here on, fragment programs' from 0.
constexpr uint32_t kFirstVertexTextureUnit = 8;

// A linked vertex and fragment program (either may be null: GL's fixed function does that stage),
// with the location and last sent version of each uniform it was given.
struct LinkedPair
{
    GLuint program = 0;
    // A uniform's location can differ from one linked program to the next, so each pair keeps its
    // own. A location of -1 is kept too and records that GL does not use the name.
    struct Slot
    {
        GLint location = -1;
        uint64_t sentVersion = 0;
    };
    std::unordered_map<const CgParameterRecord*, Slot> slots;
};

// State shared by the public calls. bound and enabled are what the caller asked for, active and
// activePrograms what GL was last told; the two can differ while a hold is in force.
struct Runtime
{
    CgError error = kCgNoError;
    CgCounters counters;
    // Addresses of the parameters that exist, so cgIsParameter can judge a handle without reading
    // through it.
    std::unordered_set<const CgParameterRecord*> liveParameters;
    // Consulted by the support queries alone; creating, enabling and binding do not look at it.
    std::set<int32_t> unsupportedProfiles;
    // Per stage (0 vertex, 1 fragment): the bound program and whether the stage is enabled.
    CgProgramRecord* bound[2] = {nullptr, nullptr};
    bool enabled[2] = {false, false};
    // A std::map leaves its other entries in place when one is added or erased, which is what lets
    // active point into it.
    std::map<std::pair<CgProgramRecord*, CgProgramRecord*>, LinkedPair> pairs;
    // Null when no stage is in use and also when the wanted pair did not link.
    LinkedPair* active = nullptr;
    // The stages active was chosen for. They are kept after a failed link as well, so the same
    // pair is not linked again on each call.
    CgProgramRecord* activePrograms[2] = {nullptr, nullptr};
    // Holds of cgGLHoldBinding not yet released: while any is held the stages are only recorded.
    int holds = 0;
};

// Built on first use, so it is ready whatever the order in which static objects are initialised.
Runtime& runtime()
{
    static Runtime instance;
    return instance;
}

// Only the latest error is kept; it stays until cgGetError fetches it.
void setError(CgError error)
{
    runtime().error = error;
}

// Stage of a profile: 0 vertex, 1 fragment, -1 for a profile this layer has no stage for.
int stageOf(int32_t profile)
{
    switch (profile) {
    case kCgProfileVP20:
    case kCgProfileVP30:
    case kCgProfileARBVP1:
    case kCgProfileVP40:
    case 7005: return 0;
    case kCgProfileFP20:
    case kCgProfileFP30:
    case kCgProfileARBFP1:
    case kCgProfileFP40:
    case 7006: return 1;
    default: return -1;
    }
}

// The GL version as major * 10 + minor; 0 without a current context.
int glVersion()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // A version string that does not begin with a digit counts as no usable version.
    if (version == nullptr || version[0] < '0' || version[0] > '9') {
        return 0;
    }
    int major = 0;
    int minor = 0;
    if (std::sscanf(version, "%d.%d", &major, &minor) < 1) {
        return 0;
    }
    // "2.1.2" gives 21 and "4.6.0" gives 46. With a major number alone the minor stays 0, so "3"
    // gives 30.
    return major * 10 + minor;
}

// Looks at the characters on both sides of each hit, so FOG is found in "FOG+1" but not in "FOG2"
// or "USE_FOG". After a rejected hit the search resumes one character further on.
bool occursAsIdentifier(const std::string& text, const std::string& word)
{
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const auto part = [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        };
        const bool before = at > 0 && part(text[at - 1]);
        const bool after = at + word.size() < text.size() && part(text[at + word.size()]);
        if (!before && !after) {
            return true;
        }
    }
    return false;
}

// The "#define" lines the arguments and the entry name ask for, limited to the names the text
// uses, so that an ordinary program keeps its line numbers. They go after a leading "#version".
std::string withDefines(const std::string& text, const char* entry, const char* const* args)
{
    std::string defines;
    const auto define = [&](const std::string& name, const std::string& value) {
        if (!name.empty() && occursAsIdentifier(text, name)) {
            defines += "#define " + name + " " + value + "\n";
        }
    };
    for (const char* const* arg = args; arg != nullptr && *arg != nullptr; ++arg) {
        // "-DLIGHTS=4" becomes "#define LIGHTS 4" and a bare "-DFOG" becomes "#define FOG 1".
        // Arguments that do not start with -D are ignored.
        if (std::strncmp(*arg, "-D", 2) == 0) {
            const std::string body = *arg + 2;
            const size_t equals = body.find('=');
            define(body.substr(0, equals), equals == std::string::npos ? "1" : body.substr(equals + 1));
        }
    }
    // GLSL starts at main, so another entry point is renamed by the preprocessor: entry "vsMain"
    // adds "#define vsMain main".
    if (entry != nullptr && std::strcmp(entry, "main") != 0) {
        define(entry, "main");
    }
    if (defines.empty()) {
        return text;
    }
    // GLSL wants #version ahead of all other code, so the defines go after that line when the text
    // opens with one, and at the very start otherwise.
    size_t insertAt = 0;
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && text.compare(first, 8, "#version") == 0) {
        const size_t end = text.find('\n', first);
        insertAt = end == std::string::npos ? text.size() : end + 1;
    }
    std::string result = text.substr(0, insertAt);
    // When the #version line ends the text without a newline, the first define would otherwise run
    // on in the same line.
    if (insertAt == text.size() && !result.empty() && result.back() != '\n') {
        result += '\n';
    }
    return result + defines + text.substr(insertAt);
}

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        glGetShaderInfoLog(shader, length, nullptr, log.data());
        // GL's length counts the closing null, so the string is cut back to its text.
        log.resize(std::strlen(log.c_str()));
    }
    return log;
}

std::string programLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0) {
        glGetProgramInfoLog(program, length, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
    }
    return log;
}

// The comparison ignores case. In Cg's vertex profiles ATTR0 names the same input as POSITION, so
// it counts too.
bool isPositionInput(const CgDeclaration& leaf)
{
    return strcasecmp(leaf.semantic.c_str(), "POSITION") == 0 ||
           strcasecmp(leaf.semantic.c_str(), "VERTEX") == 0 || strcasecmp(leaf.semantic.c_str(), "ATTR0") == 0;
}

// Locations bound here take effect at the next link, so this must run before glLinkProgram. Using
// the same ones for each pair lets vertex arrays set up for a vertex program serve whichever
// fragment program it is paired with.
void bindAttributeLocations(GLuint glProgram, const CgProgramRecord* program)
{
    if (program == nullptr) {
        return;
    }
    for (const auto& parameter : program->parameters) {
        if (parameter->location >= 0) {
            glBindAttribLocation(glProgram, static_cast<GLuint>(parameter->location),
                                 parameter->declaration.name.c_str());
        }
    }
}

// Attribute locations: the position input takes 0 (GL draws when attribute 0 is an array), the
// others follow in declaration order.
bool assignLocations(CgProgramRecord& program)
{
    std::vector<CgParameterRecord*> inputs;
    for (const auto& parameter : program.parameters) {
        if (parameter->declaration.variability == kCgVariabilityVarying &&
            parameter->declaration.direction == kCgDirectionIn) {
            inputs.push_back(parameter.get());
        }
    }
    if (inputs.size() > kMaximumAttributes) {
        return false;
    }
    // When no input has a position semantic, the first one takes location 0.
    size_t positionIndex = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (isPositionInput(inputs[i]->declaration)) {
            positionIndex = i;
            break;
        }
    }
    // Inputs declared as normal, position, texture coordinate get the locations 1, 0 and 2.
    int32_t next = 1;
    for (size_t i = 0; i < inputs.size(); ++i) {
        inputs[i]->location = i == positionIndex ? 0 : next++;
    }
    return true;
}

// A stage that uses every varying of the program, so that linking the two keeps what feeds them:
// a fragment shader reading a vertex program's outputs, or a vertex shader writing a fragment
// program's inputs. 0 when GL does not take it.
GLuint companionShader(const CgProgramRecord& program)
{
    std::string declarations;
    std::string body;
    for (const auto& parameter : program.parameters) {
        const CgDeclaration& leaf = parameter->declaration;
        // A vertex program's inputs are varying in Cg's terms but attributes in GLSL, so no
        // companion code is made for them.
        if (leaf.variability != kCgVariabilityVarying || (!program.fragment && leaf.direction == kCgDirectionIn)) {
            continue;
        }
        const CgType type = leaf.type;
        const char* glsl = type == kCgTypeFloat    ? "float"
                           : type == kCgTypeFloat2 ? "vec2"
                           : type == kCgTypeFloat3 ? "vec3"
                           : type == kCgTypeFloat4 ? "vec4"
                                                   : nullptr;
        if (glsl == nullptr) {
            continue;
        }
        declarations += std::string("varying ") + glsl + " " + leaf.name + ";\n";
        // Fed from an attribute, not a constant: GL would fold a constant varying into the fragment
        // program and drop the uniforms that only matter through it.
        const char* swizzle = type == kCgTypeFloat    ? ".x"
                              : type == kCgTypeFloat2 ? ".xy"
                              : type == kCgTypeFloat3 ? ".xyz"
                                                      : "";
        // For a float3 named n this adds "n = companionInput.xyz;" against a fragment program and
        // "sink += length(n);" against a vertex program.
        body += program.fragment ? "    " + leaf.name + " = companionInput" + swizzle + ";\n"
                                 : "    sink += length(" + leaf.name + ");\n";
    }
    // The sum ends in gl_FragColor because GL may discard reads whose result goes nowhere, and the
    // varyings would then count as unused.
    const std::string text = program.fragment
                                 ? "attribute vec4 companionInput;\n" + declarations +
                                       "void main()\n{\n    gl_Position = companionInput;\n" + body + "}\n"
                                 : declarations + "void main()\n{\n    float sink = 0.0;\n" + body +
                                       "    gl_FragColor = vec4(sink);\n}\n";
    const GLuint shader = glCreateShader(program.fragment ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const GLchar* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Links the program with a companion stage to learn which of its uniforms and attributes GL
// keeps. False with the link log when the program does not link; a fragment program's varyings
// count as used.
bool reflectReferences(CgProgramRecord& program, std::string& log)
{
    const GLuint probe = glCreateProgram();
    glAttachShader(probe, program.shader);
    // Without a companion the program is linked alone, and what counts as used is what GL keeps in
    // that case.
    const GLuint companion = companionShader(program);
    if (companion != 0) {
        glAttachShader(probe, companion);
        // The program keeps the shader alive while it needs it.
        glDeleteShader(companion);
    }
    bindAttributeLocations(probe, &program);
    glLinkProgram(probe);
    GLint linked = GL_FALSE;
    glGetProgramiv(probe, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        log = programLog(probe);
        glDeleteProgram(probe);
        return false;
    }
    std::set<std::string> active;
    GLint count = 0;
    char name[256];
    glGetProgramiv(probe, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(probe, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        std::string text = name;
        // GL may list an array as "colors[0]" while the declaration is called "colors", so the
        // name is cut at the bracket.
        const size_t bracket = text.find('[');
        active.insert(bracket == std::string::npos ? text : text.substr(0, bracket));
    }
    glGetProgramiv(probe, GL_ACTIVE_ATTRIBUTES, &count);
    for (GLint i = 0; i < count; ++i) {
        GLint size = 0;
        GLenum type = 0;
        glGetActiveAttrib(probe, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        active.insert(name);
    }
    // The probe was linked only to be questioned; the programs used for drawing come from
    // linkPair.
    glDeleteProgram(probe);
    for (const auto& parameter : program.parameters) {
        const CgDeclaration& leaf = parameter->declaration;
        // Leaves that do not match this test keep their initial value of true.
        if (leaf.variability == kCgVariabilityUniform ||
            (!program.fragment && leaf.direction == kCgDirectionIn)) {
            parameter->referenced = active.count(leaf.name) != 0;
        }
    }
    return true;
}

// Calls send for the leaves and array elements that have been set at least once. Version 0 means
// never set, and sending such a record would overwrite the uniform's own initial value with zeros.
void forEachValued(CgProgramRecord* program, LinkedPair& pair, void (*send)(LinkedPair&, CgParameterRecord&))
{
    if (program == nullptr) {
        return;
    }
    for (const auto& parameter : program->parameters) {
        if (parameter->version != 0) {
            send(pair, *parameter);
        }
        for (const auto& element : parameter->elements) {
            if (element != nullptr && element->version != 0) {
                send(pair, *element);
            }
        }
    }
}

// Sends one value to the pair's program, which must be the one in use because glUniform calls
// write to the current program. A pair that last received version 2 gets version 3; one that
// already has version 3 gets nothing and the upload counter stays put.
void upload(LinkedPair& pair, CgParameterRecord& parameter)
{
    auto found = pair.slots.find(&parameter);
    if (found == pair.slots.end()) {
        LinkedPair::Slot slot;
        // Asked once per pair and parameter; the answer is stored even when it is -1.
        slot.location = glGetUniformLocation(pair.program, parameter.glName.c_str());
        found = pair.slots.emplace(&parameter, slot).first;
    }
    LinkedPair::Slot& slot = found->second;
    if (slot.location < 0 || slot.sentVersion == parameter.version) {
        return;
    }
    slot.sentVersion = parameter.version;
    ++runtime().counters.uniformUploads;
    const float* v = parameter.values;
    switch (parameter.valueType) {
    case kCgTypeFloat: glUniform1f(slot.location, v[0]); break;
    case kCgTypeFloat2: glUniform2f(slot.location, v[0], v[1]); break;
    case kCgTypeFloat3: glUniform3f(slot.location, v[0], v[1], v[2]); break;
    case kCgTypeFloat4: glUniform4fv(slot.location, 1, v); break;
    case kCgTypeFloat2x2: {
        // The store keeps four floats to a column, so column 1 starts at v[4], while GL wants the
        // columns packed.
        const float m[4] = {v[0], v[1], v[4], v[5]};
        glUniformMatrix2fv(slot.location, 1, GL_FALSE, m);
        break;
    }
    case kCgTypeFloat3x3: {
        // Leaves out v[3], v[7] and v[11], the fourth row that a 3x3 matrix does not have.
        const float m[9] = {v[0], v[1], v[2], v[4], v[5], v[6], v[8], v[9], v[10]};
        glUniformMatrix3fv(slot.location, 1, GL_FALSE, m);
        break;
    }
    case kCgTypeFloat4x4: glUniformMatrix4fv(slot.location, 1, GL_FALSE, v); break;
    // Values are stored as floats, so integers are cut toward zero on the way out: 2.7 is sent as
    // 2.
    case kCgTypeInt:
    case kCgTypeBool: glUniform1i(slot.location, static_cast<GLint>(v[0])); break;
    case kCgTypeInt2: glUniform2i(slot.location, static_cast<GLint>(v[0]), static_cast<GLint>(v[1])); break;
    case kCgTypeInt3:
        glUniform3i(slot.location, static_cast<GLint>(v[0]), static_cast<GLint>(v[1]), static_cast<GLint>(v[2]));
        break;
    case kCgTypeInt4:
        glUniform4i(slot.location, static_cast<GLint>(v[0]), static_cast<GLint>(v[1]), static_cast<GLint>(v[2]),
                    static_cast<GLint>(v[3]));
        break;
    default: break;
    }
}

// A sampler uniform holds its texture unit, which is fixed when the program is created. It is
// therefore sent once after linking and needs no version.
void setSamplerUnits(LinkedPair& pair, const CgProgramRecord* program)
{
    if (program == nullptr) {
        return;
    }
    for (const auto& parameter : program->parameters) {
        if (isCgSamplerType(parameter->declaration.type)) {
            const GLint location = glGetUniformLocation(pair.program, parameter->glName.c_str());
            if (location >= 0) {
                glUniform1i(location, static_cast<GLint>(parameter->textureUnit));
            }
        }
    }
}

// Finds the linked program of a pair or makes it. One stage may be null but not both, since the
// failure branch takes the context of the one present. A failed link leaves its log in that
// context, sets kCgLinkError and adds nothing to the map.
LinkedPair* linkPair(CgProgramRecord* vertex, CgProgramRecord* fragment)
{
    Runtime& rt = runtime();
    const auto key = std::make_pair(vertex, fragment);
    auto found = rt.pairs.find(key);
    if (found != rt.pairs.end()) {
        return &found->second;
    }
    const GLuint program = glCreateProgram();
    for (CgProgramRecord* stage : {vertex, fragment}) {
        if (stage != nullptr) {
            glAttachShader(program, stage->shader);
        }
    }
    bindAttributeLocations(program, vertex);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        CgContextRecord* context = vertex != nullptr ? vertex->context : fragment->context;
        context->listing = programLog(program);
        glDeleteProgram(program);
        setError(kCgLinkError);
        return nullptr;
    }
    ++rt.counters.pairLinks;
    LinkedPair& pair = rt.pairs[key];
    pair.program = program;
    // glUniform1i writes to the program in use, so the new one has to be current before the
    // sampler units are set.
    glUseProgram(program);
    setSamplerUnits(pair, vertex);
    setSamplerUnits(pair, fragment);
    return &pair;
}

// Uses the linked program of the enabled, bound programs of both stages, linking it on first use,
// and sends it the values it has not seen.
void refreshActive()
{
    Runtime& rt = runtime();
    // The release of the last hold calls this again, so a change made during a hold is picked up
    // then.
    if (rt.holds > 0) {
        return;
    }
    CgProgramRecord* stages[2];
    for (int s = 0; s < 2; ++s) {
        // A program bound to a disabled stage counts as none.
        stages[s] = rt.enabled[s] && rt.bound[s] != nullptr ? rt.bound[s] : nullptr;
    }
    // The same stages as before need no GL call: values set in the meantime were sent by
    // valueChanged.
    if (stages[0] == rt.activePrograms[0] && stages[1] == rt.activePrograms[1]) {
        return;
    }
    // Recorded before linking, so a pair that fails is not tried again until one of the stages
    // changes.
    rt.activePrograms[0] = stages[0];
    rt.activePrograms[1] = stages[1];
    rt.active = nullptr;
    if (stages[0] == nullptr && stages[1] == nullptr) {
        glUseProgram(0);
        return;
    }
    rt.active = linkPair(stages[0], stages[1]);
    if (rt.active == nullptr) {
        glUseProgram(0);
        return;
    }
    glUseProgram(rt.active->program);
    // A pair linked earlier may have missed values set while another was in use; upload passes
    // over those it already has.
    forEachValued(stages[0], *rt.active, upload);
    forEachValued(stages[1], *rt.active, upload);
}

// Takes the program out of the shared state and deletes its GL objects. The caller frees the
// record afterwards, so this has to run while the parameter list still exists.
void forgetProgram(CgProgramRecord* program)
{
    Runtime& rt = runtime();
    for (int s = 0; s < 2; ++s) {
        if (rt.bound[s] == program) {
            rt.bound[s] = nullptr;
        }
    }
    const bool wasActive = rt.activePrograms[0] == program || rt.activePrograms[1] == program;
    for (auto it = rt.pairs.begin(); it != rt.pairs.end();) {
        if (it->first.first == program || it->first.second == program) {
            glDeleteProgram(it->second.program);
            // erase returns the next entry; the iterator of the removed one can no longer be
            // advanced.
            it = rt.pairs.erase(it);
        } else {
            ++it;
        }
    }
    if (wasActive) {
        // active may point into a pair that was just erased, so it is cleared before anything can
        // use it.
        rt.active = nullptr;
        rt.activePrograms[0] = rt.activePrograms[1] = nullptr;
        // Needed as well as the refresh: when no stage is left, refreshActive finds null equal to
        // activePrograms and returns without a GL call. During a hold it also returns early, and
        // program 0 stays in use until the release.
        glUseProgram(0);
        refreshActive();
    }
    for (const auto& parameter : program->parameters) {
        rt.liveParameters.erase(parameter.get());
        for (const auto& element : parameter->elements) {
            if (element != nullptr) {
                rt.liveParameters.erase(element.get());
            }
        }
    }
    if (program->shader != 0) {
        glDeleteShader(program->shader);
    }
}

// A value was stored: the linked program in use gets it now when it holds the parameter.
void valueChanged(CgParameterRecord& parameter)
{
    Runtime& rt = runtime();
    ++rt.counters.parameterSets;
    // Goes up even when the new value equals the old, so setting the same value again is an upload
    // too.
    ++parameter.version;
    // A program that is not in use gets the value later, when refreshActive makes it current and
    // its slot shows an older version.
    if (rt.active != nullptr &&
        (parameter.program == rt.activePrograms[0] || parameter.program == rt.activePrograms[1])) {
        upload(*rt.active, parameter);
    }
}

// Accepts a single uniform or one element of an array, but not a whole array or a struct. An
// element passes because its valueType is the element type. The error is set here on refusal.
bool isUniformValue(CgParameterRecord* parameter)
{
    if (parameter == nullptr || parameter->declaration.variability != kCgVariabilityUniform ||
        parameter->valueType == kCgTypeArray || parameter->valueType == kCgTypeStruct) {
        setError(kCgInvalidParameterError);
        return false;
    }
    return true;
}

// assignLocations is the one place that gives out locations, so this holds only for the inputs of
// a vertex program.
bool isVertexInput(CgParameterRecord* parameter)
{
    if (parameter == nullptr || parameter->location < 0) {
        setError(kCgInvalidParameterError);
        return false;
    }
    return true;
}

GLenum samplerTarget(CgType type)
{
    switch (type) {
    case kCgTypeSampler1D: return GL_TEXTURE_1D;
    case kCgTypeSampler3D: return GL_TEXTURE_3D;
    case kCgTypeSamplerRect: return GL_TEXTURE_RECTANGLE;
    case kCgTypeSamplerCube: return GL_TEXTURE_CUBE_MAP;
    // A sampler type without a case of its own is bound as a 2D texture.
    default: return GL_TEXTURE_2D;
    }
}

// Name 0 unbinds the unit. Unit 0 is left active afterwards, whichever unit was active before.
void bindSampler(CgParameterRecord* parameter, GLuint name)
{
    if (parameter == nullptr || !isCgSamplerType(parameter->declaration.type)) {
        setError(kCgInvalidParameterError);
        return;
    }
    glActiveTexture(GL_TEXTURE0 + parameter->textureUnit);
    glBindTexture(samplerTarget(parameter->declaration.type), name);
    glActiveTexture(GL_TEXTURE0);
}

} // namespace

CGcontext cgCreateContext()
{
    return new CgContextRecord;
}

void cgDestroyContext(CGcontext context)
{
    if (context == nullptr) {
        setError(kCgInvalidContextError);
        return;
    }
    for (const auto& program : context->programs) {
        // Must come before the delete, because bound, pairs and liveParameters hold pointers into
        // these records. If one program of the pair in use goes first, the other may be linked
        // alone until its own turn comes.
        forgetProgram(program.get());
    }
    delete context;
}

// Checks the arguments, parses, checks GL, builds the parameter records, compiles and reflects, in
// that order. The program joins the context only at the end, so a failure leaves an error and the
// listing but no handle.
CGprogram cgCreateProgram(CGcontext context, int32_t programType, const char* text, size_t length,
                          int32_t profile, const char* entry, const char* const* args)
{
    if (context == nullptr) {
        setError(kCgInvalidContextError);
        return nullptr;
    }
    context->listing.clear();
    if (programType != kCgSource || text == nullptr) {
        setError(kCgInvalidProgramTypeError);
        return nullptr;
    }
    const int stage = stageOf(profile);
    if (stage < 0) {
        setError(kCgInvalidProfileError);
        return nullptr;
    }
    auto program = std::make_unique<CgProgramRecord>();
    program->context = context;
    program->profile = profile;
    program->fragment = stage == 1;
    CgDeclarations declarations;
    std::string message;
    // Parsing needs no GL, so a bad declaration is reported even when no context is current.
    if (!parseCgDeclarations(text, length, program->fragment, declarations, message)) {
        context->listing = message + "\n";
        setError(kCgCompilerError);
        return nullptr;
    }
    if (glVersion() < 20) {
        context->listing = "no OpenGL 2.0 context is current\n";
        setError(kCgNoGLContextError);
        return nullptr;
    }
    // Samplers take units in the order of the leaves: two in a vertex program get 8 and 9, two in
    // a fragment program 0 and 1. The stages stay apart as long as a fragment program has no more
    // than eight.
    uint32_t nextUnit[2] = {kFirstVertexTextureUnit, 0};
    for (const CgDeclaration& leaf : declarations.leaves) {
        auto parameter = std::make_unique<CgParameterRecord>();
        parameter->program = program.get();
        parameter->declaration = leaf;
        parameter->glName = leaf.name;
        parameter->valueType = leaf.type;
        parameter->nameSpace = leaf.variability == kCgVariabilityUniform ? kCgGlobal : kCgProgram;
        if (isCgSamplerType(leaf.type)) {
            parameter->textureUnit = nextUnit[stage]++;
        }
        program->parameters.push_back(std::move(parameter));
    }
    if (!program->fragment && !assignLocations(*program)) {
        context->listing = "more than 16 vertex inputs\n";
        setError(kCgCompilerError);
        return nullptr;
    }
    const std::string source = withDefines(declarations.strippedSource, entry, args);
    program->shader = glCreateShader(program->fragment ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER);
    const GLchar* sourceText = source.data();
    const GLint sourceLength = static_cast<GLint>(source.size());
    glShaderSource(program->shader, 1, &sourceText, &sourceLength);
    glCompileShader(program->shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(program->shader, GL_COMPILE_STATUS, &compiled);
    // Stored on success too, so compiler warnings can be read through cgGetLastListing.
    context->listing = shaderLog(program->shader);
    std::string linkLog;
    // Reflection links the program, so one that compiles but does not link fails here, with the
    // link log added to the listing.
    if (compiled != GL_TRUE || !reflectReferences(*program, linkLog)) {
        context->listing += linkLog;
        glDeleteShader(program->shader);
        setError(kCgCompilerError);
        return nullptr;
    }
    // Done only after success, since the records of a failed program are freed on return and must
    // not be listed as live.
    for (const auto& parameter : program->parameters) {
        runtime().liveParameters.insert(parameter.get());
    }
    context->programs.push_back(std::move(program));
    // When the vector grows it moves the owning pointers and not the records, so handles given out
    // earlier keep their address.
    return context->programs.back().get();
}

void cgDestroyProgram(CGprogram program)
{
    if (program == nullptr) {
        setError(kCgInvalidProgramError);
        return;
    }
    auto& programs = program->context->programs;
    for (auto it = programs.begin(); it != programs.end(); ++it) {
        if (it->get() == program) {
            // Runs before the erase, which frees the record that forgetProgram reads.
            forgetProgram(program);
            programs.erase(it);
            return;
        }
    }
    setError(kCgInvalidProgramError);
}

// Reading clears the error, so a second call gives kCgNoError unless something failed in between.
CgError cgGetError()
{
    const CgError error = runtime().error;
    runtime().error = kCgNoError;
    return error;
}

const char* cgGetErrorString(CgError error)
{
    switch (error) {
    case kCgNoError: return "no error";
    case kCgCompilerError: return "the program did not compile";
    case kCgInvalidParameterError: return "invalid parameter handle";
    case kCgInvalidProfileError: return "invalid profile";
    case kCgInvalidContextError: return "invalid context handle";
    case kCgInvalidProgramError: return "invalid program handle";
    case kCgNoGLContextError: return "no OpenGL 2.0 context is current";
    case kCgInvalidProgramTypeError: return "invalid program type";
    case kCgLinkError: return "the bound programs did not link";
    case kCgNotArrayError: return "the parameter is not an array";
    case kCgArrayIndexError: return "array index out of range";
    }
    return "unknown error";
}

// The pointer refers to the context's own string and can go stale with the next program creation
// or failed link in that context.
const char* cgGetLastListing(CGcontext context)
{
    return context != nullptr ? context->listing.c_str() : "";
}

int32_t cgGetProgramProfile(CGprogram program)
{
    return program != nullptr ? program->profile : kCgProfileUnknown;
}

// Starts the walk that cgGetNextLeafParameter continues. Null without an error means that the
// namespace is empty.
CGparameter cgGetFirstLeafParameter(CGprogram program, int32_t nameSpace)
{
    if (program == nullptr) {
        setError(kCgInvalidProgramError);
        return nullptr;
    }
    for (const auto& parameter : program->parameters) {
        if (parameter->nameSpace == nameSpace) {
            return parameter.get();
        }
    }
    return nullptr;
}

// Finds the given record from the start of the list and returns the next one of its namespace. An
// array element is not in that list, so it has no successor and gives null.
CGparameter cgGetNextLeafParameter(CGparameter parameter)
{
    if (parameter == nullptr || parameter->program == nullptr) {
        setError(kCgInvalidParameterError);
        return nullptr;
    }
    const auto& parameters = parameter->program->parameters;
    bool seen = false;
    for (const auto& candidate : parameters) {
        if (seen && candidate->nameSpace == parameter->nameSpace) {
            return candidate.get();
        }
        seen = seen || candidate.get() == parameter;
    }
    return nullptr;
}

bool cgIsParameter(CGparameter parameter)
{
    return parameter != nullptr && runtime().liveParameters.count(parameter) != 0;
}

bool cgIsParameterReferenced(CGparameter parameter)
{
    return parameter != nullptr && parameter->referenced;
}

int32_t cgGetParameterDirection(CGparameter parameter)
{
    return parameter != nullptr ? parameter->declaration.direction : 0;
}

int32_t cgGetParameterVariability(CGparameter parameter)
{
    return parameter != nullptr ? parameter->declaration.variability : 0;
}

const char* cgGetParameterName(CGparameter parameter)
{
    return parameter != nullptr ? parameter->glName.c_str() : nullptr;
}

const char* cgGetParameterSemantic(CGparameter parameter)
{
    return parameter != nullptr ? parameter->declaration.semantic.c_str() : "";
}

CgType cgGetParameterType(CGparameter parameter)
{
    return parameter != nullptr ? parameter->valueType : kCgTypeUnknown;
}

const char* cgGetTypeString(CgType type)
{
    return getCgTypeName(type);
}

// Searches the program's leaves by declared name: "colors" finds the array, while "colors[2]" does
// not find an element made by cgGetArrayParameter.
CGparameter cgGetNamedParameter(CGprogram program, const char* name)
{
    if (program == nullptr || name == nullptr) {
        setError(program == nullptr ? kCgInvalidProgramError : kCgInvalidParameterError);
        return nullptr;
    }
    for (const auto& parameter : program->parameters) {
        if (parameter->declaration.name == name) {
            return parameter.get();
        }
    }
    return nullptr;
}

CGparameter cgGetArrayParameter(CGparameter array, int32_t index)
{
    if (array == nullptr || array->valueType != kCgTypeArray) {
        setError(kCgNotArrayError);
        return nullptr;
    }
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<uint32_t>(index) >= array->declaration.elementCount) {
        setError(kCgArrayIndexError);
        return nullptr;
    }
    if (array->elements.empty()) {
        array->elements.resize(array->declaration.elementCount);
    }
    std::unique_ptr<CgParameterRecord>& element = array->elements[static_cast<size_t>(index)];
    // Each element is made once and handed out again later, so its handle, value and version last
    // as long as the array's.
    if (element == nullptr) {
        element = std::make_unique<CgParameterRecord>();
        element->program = array->program;
        element->declaration = array->declaration;
        element->declaration.type = array->declaration.elementType;
        // The copied declaration is cut down to a single value; variability and semantic stay
        // those of the array, so the element passes the same checks.
        element->declaration.elementCount = 0;
        element->glName = array->glName + "[" + std::to_string(index) + "]";
        element->valueType = array->declaration.elementType;
        element->nameSpace = array->nameSpace;
        element->referenced = array->referenced;
        // cgCreateProgram lists only the leaves as live, so an element is added when it is made.
        runtime().liveParameters.insert(element.get());
    }
    return element.get();
}

int32_t cgGetParameterResource(CGparameter parameter)
{
    if (parameter == nullptr || parameter->location < 0) {
        return kCgResourceUndefined;
    }
    // An input with the NORMAL semantic is reported as the normal whatever its location. Others
    // are offsets: location 3 gives kCgResourceAttr0 + 3.
    if (strcasecmp(parameter->declaration.semantic.c_str(), "NORMAL") == 0) {
        return kCgResourceNormal0;
    }
    return kCgResourceAttr0 + parameter->location;
}

// 0 stands for location 0 and also for a parameter without a location; cgGetParameterResource
// tells the two apart.
uint32_t cgGetParameterResourceIndex(CGparameter parameter)
{
    return parameter != nullptr && parameter->location >= 0 ? static_cast<uint32_t>(parameter->location) : 0;
}

bool cgGLIsProfileSupported(int32_t profile)
{
    return stageOf(profile) >= 0 && runtime().unsupportedProfiles.count(profile) == 0;
}

int32_t cgGLGetLatestProfile(int32_t profileClass)
{
    if (profileClass == kCgGLVertex) {
        // The fallback is returned without asking whether it was marked unsupported.
        return cgGLIsProfileSupported(kCgProfileVP40) ? kCgProfileVP40 : kCgProfileARBVP1;
    }
    if (profileClass == kCgGLFragment) {
        return cgGLIsProfileSupported(kCgProfileFP40) ? kCgProfileFP40 : kCgProfileARBFP1;
    }
    setError(kCgInvalidProfileError);
    return kCgProfileUnknown;
}

// The switch belongs to the stage, not the profile: any vertex profile turns on the same flag.
void cgGLEnableProfile(int32_t profile)
{
    const int stage = stageOf(profile);
    if (stage < 0) {
        setError(kCgInvalidProfileError);
        return;
    }
    runtime().enabled[stage] = true;
    refreshActive();
}

void cgGLDisableProfile(int32_t profile)
{
    const int stage = stageOf(profile);
    if (stage < 0) {
        setError(kCgInvalidProfileError);
        return;
    }
    runtime().enabled[stage] = false;
    refreshActive();
}

void cgGLLoadProgram(CGprogram program)
{
    if (program == nullptr) {
        setError(kCgInvalidProgramError);
        return;
    }
    program->loaded = true;
}

bool cgGLIsProgramLoaded(CGprogram program)
{
    return program != nullptr && program->loaded;
}

// The stage comes from the program itself. Binding and enabling may come in either order, since
// both end in refreshActive.
void cgGLBindProgram(CGprogram program)
{
    if (program == nullptr || !program->loaded) {
        setError(kCgInvalidProgramError);
        return;
    }
    runtime().bound[program->fragment ? 1 : 0] = program;
    refreshActive();
}

void cgGLUnbindProgram(int32_t profile)
{
    const int stage = stageOf(profile);
    if (stage < 0) {
        setError(kCgInvalidProfileError);
        return;
    }
    runtime().bound[stage] = nullptr;
    refreshActive();
}

// Holds nest. Changing both stages inside a hold avoids linking a pair that is wanted only
// halfway: going from V1 with F1 to V2 with F2 never links V2 with F1.
void cgGLHoldBinding()
{
    ++runtime().holds;
}

void cgGLReleaseBinding()
{
    Runtime& rt = runtime();
    // A release without a hold is ignored, so the count does not go below 0.
    if (rt.holds > 0 && --rt.holds == 0) {
        refreshActive();
    }
}

void cgGLSetParameter1f(CGparameter parameter, float value)
{
    if (!isUniformValue(parameter)) {
        return;
    }
    // Clears the other entries, so a wider uniform set through this call gets zeros after its
    // first component.
    std::memset(parameter->values, 0, sizeof parameter->values);
    parameter->values[0] = value;
    valueChanged(*parameter);
}

void cgGLSetParameter4fv(CGparameter parameter, const float* values)
{
    // A vertex input takes the values as its current attribute, which GL uses while the
    // attribute's array is disabled. Nothing is stored in the record, so no version changes.
    if (parameter != nullptr && parameter->location >= 0 && values != nullptr) {
        glVertexAttrib4fv(static_cast<GLuint>(parameter->location), values);
        return;
    }
    if (values == nullptr || !isUniformValue(parameter)) {
        setError(kCgInvalidParameterError);
        return;
    }
    // Four floats are read even for a narrower uniform; upload sends those its type has.
    std::memcpy(parameter->values, values, 4 * sizeof(float));
    valueChanged(*parameter);
}

void cgGLSetMatrixParameterfc(CGparameter parameter, const float* columnMajor)
{
    if (columnMajor == nullptr || !isUniformValue(parameter)) {
        setError(kCgInvalidParameterError);
        return;
    }
    // Sixteen floats are read even for a 2x2 or 3x3 uniform, of which upload sends the upper left
    // part.
    std::memcpy(parameter->values, columnMajor, sizeof parameter->values);
    valueChanged(*parameter);
}

void cgGLSetMatrixParameterfr(CGparameter parameter, const float* rowMajor)
{
    if (rowMajor == nullptr || !isUniformValue(parameter)) {
        setError(kCgInvalidParameterError);
        return;
    }
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Transposes into the stored column order: rowMajor[1], row 0 and column 1, lands in
            // values[4].
            parameter->values[column * 4 + row] = rowMajor[row * 4 + column];
        }
    }
    valueChanged(*parameter);
}

void cgGLSetTextureParameter(CGparameter parameter, uint32_t textureName)
{
    if (parameter == nullptr || !isCgSamplerType(parameter->declaration.type)) {
        setError(kCgInvalidParameterError);
        return;
    }
    // Makes no GL call, so a new name shows only after the next cgGLEnableTextureParameter.
    parameter->textureName = textureName;
}

void cgGLEnableTextureParameter(CGparameter parameter)
{
    bindSampler(parameter, parameter != nullptr ? parameter->textureName : 0);
}

// Unbinds the unit but keeps textureName, so enabling again brings the same texture back.
void cgGLDisableTextureParameter(CGparameter parameter)
{
    bindSampler(parameter, 0);
}

void cgGLSetParameterPointer(CGparameter parameter, int32_t components, uint32_t glType, int32_t stride,
                             const void* pointer)
{
    if (!isVertexInput(parameter)) {
        return;
    }
    // Unsigned bytes are normalised, so 255 reaches the shader as 1.0; other types are passed on
    // unscaled. While a GL array buffer is bound, the pointer is an offset into it.
    glVertexAttribPointer(static_cast<GLuint>(parameter->location), components, glType,
                          glType == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE, stride, pointer);
}

// The switch belongs to the location in GL and not to the program, so it stays on when another
// program is bound.
void cgGLEnableClientState(CGparameter parameter)
{
    if (isVertexInput(parameter)) {
        glEnableVertexAttribArray(static_cast<GLuint>(parameter->location));
    }
}

void cgGLDisableClientState(CGparameter parameter)
{
    if (isVertexInput(parameter)) {
        glDisableVertexAttribArray(static_cast<GLuint>(parameter->location));
    }
}

void cgSetProfileSupported(int32_t profile, bool supported)
{
    if (supported) {
        runtime().unsupportedProfiles.erase(profile);
    } else {
        runtime().unsupportedProfiles.insert(profile);
    }
}

// Refers to the live counters, so the numbers go on changing after the call.
const CgCounters& cgGetCounters()
{
    return runtime().counters;
}

void cgResetCounters()
{
    runtime().counters = CgCounters();
}

} // namespace Platform
