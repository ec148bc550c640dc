/*
 * Finds, reads and creates the Cg programs of an effect's shaders and places them in the engine
 * passes. For each shader the program handler picks a code or include, derives the entry name and
 * stage, and either compiles the inline code or calls loadCgProgramFile, which also looks for a
 * companion file holding the source or compiled form. The binder runs later over the same shaders
 * and relies on the programs the handler left in the passes.
 */
#include "collada/import14/PCgFxPasses.h"

#include "base/PMemory.h"
#include "collada/dom/domBindings.h"
#include "collada/dom/domEffects.h"
#include "collada/dom/domParams.h"
#include "collada/dom/domShaderElements.h"
#include "collada/import14/colladaPrintf.h"
#include "collada/import14/PColladaLoader1_4.h"
#include "collada/loader/PColladaPaths.h"
#include "core/PDatabase.h"
#include "core/PLinkHandler.h"
#include "core/PSearchPath.h"
#include "core/PStream.h"
#include "core/PUniqueName.h"
#include "render/PCgProfile.h"
#include "render/PShaderGroup.h"
#include "render/PShaderGroupPass.h"
#include "render/PShaderProgram.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace Ruviv {

namespace {

// A program file larger than this is refused rather than read into memory.
constexpr size_t kMaxProgramFileBytes = 16u * 1024u * 1024u;

// Only the first six characters count and case matters, so "VERTEXPROGRAM" passes and "vertex"
// does not.
bool isVertexStage(const char* stage)
{
    return std::strncmp(stage, "VERTEX", 6) == 0;
}

// A prefix test like the one above: "FRAGMENT" and "FRAGMENTPROGRAM" both pass.
bool isFragmentStage(const char* stage)
{
    return std::strncmp(stage, "FRAGMEN", 7) == 0;
}

// An element with an empty sid is never returned, so an empty shader name cannot pick up an
// unnamed code by accident.
template <typename T> const T* findBySid(const daeElementList<T>& list, const char* sid)
{
    for (uint32_t i = 0; i < list.getCount(); ++i) {
        const T* element = list.get(i);
        if (element != nullptr && std::strcmp(element->getSid(), sid) == 0 && element->getSid()[0] != '\0') {
            return element;
        }
    }
    return nullptr;
}

// The entry name without the blanks and control characters before it and from the first one after
// it; the name unchanged when nothing is left.
std::string trimEntry(const std::string& entry)
{
    // Everything below 33 counts as blank: "  main \n" and "main extra" both give "main". The cast
    // to unsigned char keeps bytes from 128 up from turning negative and being taken for blanks.
    size_t start = 0;
    while (start < entry.size() && static_cast<unsigned char>(entry[start]) < 33) {
        ++start;
    }
    size_t end = start;
    while (end < entry.size() && static_cast<unsigned char>(entry[end]) >= 33) {
        ++end;
    }
    return end > start ? entry.substr(start, end - start) : entry;
}

// A missing compiler target and a name the profile table does not know both end as the unknown
// profile.
uint32_t cgProfileOf(const domShader& shader)
{
    if (shader.compilerTarget == nullptr) {
        return kCgProfileUnknown;
    }
    const PCgProfileInfo* info = findCgProfileInfoByName(shader.compilerTarget->getContent());
    return info != nullptr && info != getUnknownCgProfileInfo() ? info->profile : kCgProfileUnknown;
}

// The bytes of a program file: text ends in a 0 byte, a compiled program keeps its size.
struct ProgramCode
{
    // Each object owns its bytes and frees them when destroyed. Copying is ruled out because two
    // objects would then free the same block.
    ProgramCode() = default;
    ~ProgramCode() { PMemory::freeAligned(bytes); }
    ProgramCode(const ProgramCode&) = delete;
    ProgramCode& operator=(const ProgramCode&) = delete;

    // Exchanges ownership along with the size and kind, so each block still has exactly one owner.
    void swap(ProgramCode& other)
    {
        std::swap(bytes, other.bytes);
        std::swap(size, other.size);
        std::swap(compiled, other.compiled);
    }
    PShaderProgramCodeType* type() const
    {
        return compiled ? &PShaderProgramCodeType::cgPlatformBinary : &PShaderProgramCodeType::cgSource;
    }
    // The size createShaderProgram and addProgramCode take: 0 for text.
    uint32_t codeSize() const { return compiled ? static_cast<uint32_t>(size) : 0; }

    void* bytes = nullptr;
    size_t size = 0;
    bool compiled = false;
};

// Fills the code only on success. It must come in empty, since bytes it already held would be
// overwritten without being freed. Running out of memory is passed on as such; every other read
// failure becomes corrupt data.
PResult readProgram(PStream& stream, bool compiled, const char* path, ProgramCode& code)
{
    void* bytes = nullptr;
    size_t size = 0;
    const PResult result = stream.readAllAtMost(kMaxProgramFileBytes, !compiled, bytes, size);
    if (result != PE_RESULT_NO_ERROR) {
        colladaPrintf("Ruviv::loadCgProgramFile: the program file \"%s\" could not be read (%d)\n", path,
                      static_cast<int>(result));
        return result == PE_RESULT_OUT_OF_MEMORY ? result : PE_RESULT_CORRUPT_DATA;
    }
    code.bytes = bytes;
    code.size = size;
    code.compiled = compiled;
    return PE_RESULT_NO_ERROR;
}

// Reads the companion when it opens; a compiled companion without bytes counts as absent.
void readCompanion(const std::string& path, bool compiled, const PDatabase* database, ProgramCode& code)
{
    // The companion is optional: when it does not open or cannot be read the code stays empty and
    // the main file is used alone.
    const std::unique_ptr<PStream> stream(
        PSearchPath::openStream(path.c_str(), PSearchPath::kOpenRead, database));
    if (stream == nullptr) {
        return;
    }
    if (readProgram(*stream, compiled, path.c_str(), code) == PE_RESULT_NO_ERROR && compiled &&
        code.size == 0) {
        code.compiled = false;
        // The pointer is cleared after freeing, both to stop the destructor from freeing it again
        // and because the caller takes null bytes as "no companion".
        PMemory::freeAligned(code.bytes);
        code.bytes = nullptr;
    }
    stream->close();
}

// Where the companion of a program file is and what each holds.
struct CompanionRule
{
    std::string path;
    bool urlCompiled = false;
    bool companionCompiled = false;
};

// The last ".cg" in the path decides. For a vertex shader "a.cg" and "a.cgfx" lead to the compiled
// "a.cgvpo", while "a.cgvpo" leads back to the source "a.cg".
CompanionRule companionOf(const std::string& path, bool vertex)
{
    CompanionRule rule;
    const size_t cg = path.rfind(".cg");
    if (cg != std::string::npos) {
        const std::string rest = path.substr(cg + 3);
        if (rest.empty() || rest.compare(0, 2, "fx") == 0) {
            rule.path = path.substr(0, cg) + (vertex ? ".cgvpo" : ".cgfpo");
            rule.companionCompiled = true;
        } else if (rest.compare(0, 3, "vpo") == 0 || rest.compare(0, 3, "fpo") == 0) {
            // Keeps the three characters of ".cg" and drops the rest: "a.cgvpo" becomes "a.cg".
            rule.path = path.substr(0, cg + 3);
            rule.urlCompiled = true;
        } else {
            rule.path = path;
        }
        return rule;
    }
    // Names without ".cg" may carry a plain compiled extension, looked for by stage: for a vertex
    // shader "a.vpo" gives the source "a.cg".
    const size_t compiled = path.rfind(vertex ? ".vpo" : ".fpo");
    rule.path = path;
    if (compiled != std::string::npos) {
        rule.path.replace(compiled, 4, ".cg");
        rule.urlCompiled = true;
    }
    return rule;
}

} // namespace

PResult PCgPassCounter::visitPass(domPass&)
{
    ++count;
    return PE_RESULT_NO_ERROR;
}

PShaderProgram* loadCgProgramFile(PColladaLoader1_4& loader, const char* url, const char* name,
                                  const char* entry, uint32_t profile, bool vertex, PResult* result)
{
    PResult ignored = PE_RESULT_NO_ERROR;
    // The code below writes its result through this reference, so a caller that passes null needs
    // no further tests.
    PResult& out = result != nullptr ? *result : ignored;
    if (url == nullptr || name == nullptr) {
        out = PE_RESULT_NULL_POINTER_ARGUMENT;
        return nullptr;
    }
    PDatabase* database = loader.getDatabase();
    std::string path;
    const std::unique_ptr<PStream> stream(openColladaFile(url, database, nullptr));
    // Both the stream and its resolved path are needed, since the companion's name is built from
    // the path.
    if (stream == nullptr || makeColladaFilePath(url, path) != PE_RESULT_NO_ERROR) {
        colladaPrintf("Ruviv::loadCgProgramFile: the program file \"%s\" does not open\n", url);
        out = PE_RESULT_INVALID_ARGUMENT;
        return nullptr;
    }
    const CompanionRule rule = companionOf(path, vertex);
    // This block and the companion's are freed on return, so they last through both calls that
    // take their bytes.
    ProgramCode main;
    out = readProgram(*stream, rule.urlCompiled, path.c_str(), main);
    if (out != PE_RESULT_NO_ERROR) {
        stream->close();
        return nullptr;
    }
    ProgramCode second;
    readCompanion(rule.path, rule.companionCompiled, database, second);
    // Puts source first. With the url naming "a.cgvpo" and "a.cg" beside it, the swap makes the
    // source the main code and the compiled one the addition. A compiled companion is already in
    // second place.
    if (second.bytes != nullptr && !second.compiled) {
        main.swap(second);
    }
    const uint32_t stage = vertex ? kShaderProfileTypeVertex : kShaderProfileTypeFragment;
    PShaderProgram* program = nullptr;
    // An empty compiled program must stop here, because a code size of 0 tells createShaderProgram
    // that the bytes are text.
    if (main.compiled && main.size == 0) {
        colladaPrintf("Ruviv::loadCgProgramFile: the compiled program \"%s\" is empty\n", path.c_str());
        out = PE_RESULT_CORRUPT_DATA;
    } else {
        program = createShaderProgram(database, name, static_cast<const char*>(main.bytes), entry, profile,
                                      stage, main.type(), &out, main.codeSize());
    }
    // The program keeps its first code even if the companion cannot be added, as that result is
    // dropped.
    if (program != nullptr && second.bytes != nullptr) {
        (void)program->addProgramCode(static_cast<const char*>(second.bytes), entry, profile, stage,
                                      second.type(), second.codeSize());
    }
    if (program != nullptr) {
        // Both attributes describe the file the url named, even when its companion supplied the
        // first code. A directory "shaders" and file "a.cg" give "shaders/a.cg"; without a
        // directory the path is just the file name.
        const std::string fileName = stream->getFileName() != nullptr ? stream->getFileName() : "";
        std::string pathName = stream->getDirectory() != nullptr ? stream->getDirectory() : "";
        if (!pathName.empty() && pathName.back() != '/') {
            pathName += '/';
        }
        pathName += fileName;
        (void)loader.addUserAttribute(program, "CgSourceFileName", "string", fileName.c_str(), nullptr);
        (void)loader.addUserAttribute(program, "CgSourceFilePathName", "string", pathName.c_str(), nullptr);
    }
    stream->close();
    return program;
}

PResult PCgPassProgramHandler::visitShader(domShader& shader)
{
    const char* codeName = nullptr;
    std::string entry;
    bool hasEntry = false;
    if (shader.name != nullptr) {
        // With a source attribute, the attribute names the code or include and the content is the
        // entry point. Without one the content names the code, and may serve as the entry too.
        if (shader.name->source.present) {
            codeName = shader.name->source.get();
            entry = shader.name->getContent();
            hasEntry = true;
        } else {
            codeName = shader.name->getContent();
        }
    }
    const domCode* code = nullptr;
    const domInclude* include = nullptr;
    // The technique hides the profile among elements of one kind, but a code in either is
    // preferred to an include.
    if (codeName != nullptr) {
        code = findBySid(technique.code, codeName);
        code = code != nullptr ? code : findBySid(profile.code, codeName);
        if (code == nullptr) {
            include = findBySid(technique.include, codeName);
            include = include != nullptr ? include : findBySid(profile.include, codeName);
        }
    }
    if (code == nullptr && include == nullptr) {
        // An unmatched name is still accepted when the technique has exactly one code, as there is
        // then no doubt which is meant.
        if (technique.code.getCount() != 1 || technique.code.get(0) == nullptr) {
            colladaPrintf("PColladaLoader1_4::processEffects: no code or include named \"%s\" for a shader\n",
                          codeName != nullptr ? codeName : "");
            return PE_RESULT_NOT_FOUND;
        }
        code = technique.code.get(0);
    }
    // The shader's name doubles as the entry for inline code only. With a single code and the
    // unmatched name "mainVS", that code is compiled with entry "mainVS". An include without a
    // source attribute gets a null entry.
    if (code != nullptr && !hasEntry && codeName != nullptr) {
        entry = codeName;
        hasEntry = true;
    }
    entry = trimEntry(entry);
    const char* entryName = hasEntry ? entry.c_str() : nullptr;
    const uint32_t cgProfile = cgProfileOf(shader);

    const char* stage = shader.stage.get();
    const bool vertex = isVertexStage(stage);
    if (!vertex && !isFragmentStage(stage)) {
        colladaPrintf("PColladaLoader1_4::processEffects: a shader's stage \"%s\" is neither vertex nor "
                      "fragment\n",
                      stage);
        return PE_RESULT_CORRUPT_DATA;
    }
    PDatabase* database = loader.getDatabase();
    const PUniqueName name(database, "%s", vertex ? "vp" : "fp");
    PResult result = PE_RESULT_NO_ERROR;
    PShaderProgram* program = nullptr;
    if (code != nullptr) {
        program = createShaderProgram(database, name.c_str(), code->getContent(), entryName, cgProfile,
                                      vertex ? kShaderProfileTypeVertex : kShaderProfileTypeFragment,
                                      &PShaderProgramCodeType::cgSource, &result, 0);
    } else {
        // The include cannot be null here, since the lookup above returned unless it found one of
        // the two. Without a url, null is passed and loadCgProgramFile reports it.
        program = loadCgProgramFile(loader, include->hasUrl ? include->url.getText() : nullptr, name.c_str(),
                                    entryName, cgProfile, vertex, &result);
    }
    // The pass is handed the program even when creation failed and it is null. The shader's result
    // remains that of the creation.
    if (PShaderGroupPass* pass = group.getPass(passIndex)) {
        (void)(vertex ? pass->setVertexProgram(&group, program, getDefaultLinkHandler())
                      : pass->setFragmentProgram(&group, program, getDefaultLinkHandler()));
    }
    return result;
}

PResult PCgPassBinder::visitShader(domShader& shader)
{
    PShaderGroupPass* pass = group.getPass(passIndex);
    if (pass == nullptr) {
        return PE_RESULT_INSUFFICIENT_INFORMATION;
    }
    const char* stage = shader.stage.get();
    PShaderProgram* program = isVertexStage(stage)     ? pass->getVertexProgram()
                              : isFragmentStage(stage) ? pass->getFragmentProgram()
                                                       : nullptr;
    // Also the outcome when the handler could not make the program for this stage.
    if (program == nullptr) {
        return PE_RESULT_CORRUPT_DATA;
    }
    for (uint32_t b = 0; b < shader.bind.getCount(); ++b) {
        const domBind* bind = shader.bind.get(b);
        // A bind counts only with a symbol and a parameter reference; one that gives a literal
        // value is skipped. The reference need only be present, since the group parameter is
        // looked up by the symbol.
        if (bind == nullptr || !bind->symbol.present || bind->param == nullptr || !bind->param->ref.present) {
            continue;
        }
        const char* symbol = bind->symbol.get();
        const int32_t index = group.findParameter(symbol, 0);
        const PShaderParameterDefinition* definition =
            index >= 0 ? group.getParameterDefinition(static_cast<uint32_t>(index)) : nullptr;
        if (definition == nullptr) {
            continue;
        }
        // A program may hold both source and compiled code, and each has its own parameter list to
        // update.
        for (uint32_t c = 0; c < program->getCodeCount(); ++c) {
            PShaderProgramCode* code = program->getCode(c);
            for (uint32_t p = 0; p < code->getParameterCount(); ++p) {
                const PShaderParameterDefinition* declared = code->getParameter(p);
                // Only the data type is replaced, with the group parameter's format; the declared
                // name and type are written back unchanged.
                if (declared->name != nullptr && std::strcmp(declared->name, symbol) == 0) {
                    (void)code->setParameter(p, declared->name, declared->type, definition->format);
                }
            }
        }
    }
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
