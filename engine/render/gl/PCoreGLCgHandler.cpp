/*
 * Compiles Cg source text with the Cg runtime and records in the code object which varying inputs
 * and uniforms the resulting program reads. Analysis works in a context of its own: it compiles,
 * walks the program's leaf parameters once to count them and again to store them, then destroys
 * program and context. Both walks must visit the same leaves in the same order, because the counts
 * size the records that the second walk fills by index. Creating a program is a separate step that
 * takes any context and leaves runtime errors pending, so the caller follows it with
 * checkCgErrors, which empties the error state and remembers the last error for the whole process.
 */
#include "render/gl/PCoreGLCgHandler.h"

#include "base/PPrint.h"
#include "core/PDataType.h"
#include "render/PUtilitySemantic.h"
#include "cg/Cg.h"

#include <cstdio>
#include <cstring>

// The runtime's names; the engine's own constants of the same names take precedence inside Ruviv.
using namespace Platform;

namespace Ruviv {

namespace {

// The classification constants of the semantics are the runtime's type numbers.
static_assert(Ruviv::kCgTypeStruct == Platform::kCgTypeStruct && Ruviv::kCgTypeArray == Platform::kCgTypeArray);
static_assert(Ruviv::kCgTypeFloat4x4 == Platform::kCgTypeFloat4x4 &&
              Ruviv::kCgTypeSampler1D == Platform::kCgTypeSampler1D &&
              Ruviv::kCgTypeSamplerCube == Platform::kCgTypeSamplerCube);

// Room for the compiler arguments: the four defines, the terminator, "-profileopts" and options.
constexpr uint32_t kMaximumArguments = 64;

// Written by checkCgErrors for each error it reads and not reset by a check that finds none, so it
// can still hold an error from before the latest successful call.
int32_t lastCgError = kCgNoError;

// A leaf that counts: live, used by the program and an input.
bool isInput(CGparameter parameter)
{
    // A declared parameter that the compiled program does not use fails the second test, so it
    // gets no stream or parameter record and takes no index.
    return cgIsParameter(parameter) && cgIsParameterReferenced(parameter) &&
           cgGetParameterDirection(parameter) == kCgDirectionIn;
}

// Calls visit on every counted leaf of the variability, the program's namespace first; visit
// returns false to end the walk of the current namespace.
template <typename Visit> void walkInputs(CGprogram program, int32_t variability, Visit visit)
{
    // The namespace order is part of the numbering: parameters of the program get the lower
    // indices and globals follow. With two program uniforms and one global, the global becomes
    // uniform 2.
    for (int32_t nameSpace : {kCgProgram, kCgGlobal}) {
        for (CGparameter p = cgGetFirstLeafParameter(program, nameSpace); p != nullptr;
             p = cgGetNextLeafParameter(p)) {
            if (isInput(p) && cgGetParameterVariability(p) == variability && !visit(p)) {
                break;
            }
        }
    }
}

const char* describe(const PShaderProgramCode& code)
{
    return code.profileType == kShaderProfileTypeFragment ? "fragment program" : "vertex program";
}

PResult storeStreams(PShaderProgramCode& code, CGprogram program)
{
    PResult result = PE_RESULT_NO_ERROR;
    uint32_t index = 0;
    walkInputs(program, kCgVariabilityVarying, [&](CGparameter p) {
        const char* name = cgGetParameterName(p);
        // The parameter's name is tried first and its semantic is the fallback, so an input with a
        // name of its own is still matched when its semantic is known.
        const PRenderType* renderType = findRenderTypeByStreamName(name);
        if (renderType == nullptr) {
            renderType = findRenderTypeBySemantic(cgGetParameterSemantic(p));
        }
        // The data type is looked up by the runtime's spelling of the type, such as "float4", not
        // by its number.
        const uint32_t dataType = findRenderDataTypeId(cgGetTypeString(cgGetParameterType(p)));
        if (renderType == nullptr || dataType == kDataTypeNotFound) {
            char message[512];
            std::snprintf(message, sizeof message,
                          "Ruviv::PCoreGLCgHandler::analyse: %s input \"%s\" has no %s\n", describe(code), name,
                          renderType == nullptr ? "stream semantic" : "vertex data type");
            printMessage(message);
            result = PE_RESULT_INSUFFICIENT_INFORMATION;
            return false;
        }
        result = code.setStream(index++, name, renderType, dataType);
        return result == PE_RESULT_NO_ERROR;
    });
    return result;
}

void storeUniforms(PShaderProgramCode& code, CGprogram program)
{
    uint32_t index = 0;
    walkInputs(program, kCgVariabilityUniform, [&](CGparameter p) {
        const char* name = cgGetParameterName(p);
        PShaderParameterType type = kShaderParameterUnknown;
        uint32_t dataType = kShaderParameterNoFormat;
        if (classifyCgParameter(name, cgGetParameterSemantic(p), cgGetParameterType(p), type, dataType) !=
            PE_RESULT_NO_ERROR) {
            return false;
        }
        return code.setParameter(index++, name, type, dataType) == PE_RESULT_NO_ERROR;
    });
}

} // namespace

bool PCoreGLCgHandler::canHandle(const PShaderProgramCode& code)
{
    // Compares addresses: the type must be the one static cgSource object, and an equal-looking
    // copy would not match.
    return code.codeType == &PShaderProgramCodeType::cgSource;
}

// Pending runtime errors are drained before anything is created, since the checks below would
// otherwise blame this code for an earlier call's error.
PResult PCoreGLCgHandler::analyse(PShaderProgramCode& code)
{
    (void)checkCgErrors();
    CGcontext context = cgCreateContext();
    if (!checkCgErrors()) {
        cgDestroyContext(context);
        return PE_RESULT_UNKNOWN_ERROR;
    }
    CGprogram program = nullptr;
    // With keepProfile true the code's own profile is never rewritten, so analysis leaves that
    // field as it found it even when this GL does not support the profile.
    const PResult created = createCgProgram(code, context, program, true);
    // The null test matters on its own, because createCgProgram reports no error for source that
    // failed to compile and merely leaves the program null.
    if (created != PE_RESULT_NO_ERROR || !checkCgErrors() || program == nullptr) {
        cgDestroyContext(context);
        return PE_RESULT_UNKNOWN_ERROR;
    }
    uint32_t streams = 0;
    uint32_t uniforms = 0;
    // The comma expression counts the leaf and then returns true, which keeps the walk going.
    walkInputs(program, kCgVariabilityVarying, [&](CGparameter) { return ++streams, true; });
    walkInputs(program, kCgVariabilityUniform, [&](CGparameter) { return ++uniforms, true; });
    PResult result = code.setStreamCount(streams);
    if (result == PE_RESULT_NO_ERROR) {
        result = code.setParameterCount(uniforms);
    }
    if (result == PE_RESULT_NO_ERROR) {
        result = storeStreams(code, program);
    }
    if (result == PE_RESULT_NO_ERROR) {
        storeUniforms(code, program);
    }
    if (result != PE_RESULT_NO_ERROR) {
        // A code whose analysis failed keeps no half-filled stream or parameter records.
        (void)code.setStreamCount(0);
        (void)code.setParameterCount(0);
    }
    (void)checkCgErrors();
    cgDestroyProgram(program);
    cgDestroyContext(context);
    return result;
}

PCoreGLCgHandler& PCoreGLCgHandler::get()
{
    static PCoreGLCgHandler handler;
    return handler;
}

PResult createCgProgram(PShaderProgramCode& code, CGcontext context, CGprogram& program, bool keepProfile)
{
    program = nullptr;
    if (code.code == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    uint32_t profile = code.profile;
    if (profile != kCgProfileUnknown && !cgGLIsProfileSupported(static_cast<int32_t>(profile)) && !keepProfile) {
        profile = kCgProfileUnknown;
        // The code is marked unknown rather than given the ARB profile chosen below, so a later
        // call picks by stage again without asking for the unsupported profile.
        code.profile = kCgProfileUnknown;
    }
    if (profile == kCgProfileUnknown) {
        if (code.profileType == kShaderProfileTypeVertex) {
            profile = kCgProfileARBVP1;
        } else if (code.profileType == kShaderProfileTypeFragment) {
            profile = kCgProfileARBFP1;
        } else {
            return PE_RESULT_INSUFFICIENT_INFORMATION;
        }
    }
    const uint32_t count = countCgCompilerArguments(profile);
    const char* arguments[kMaximumArguments];
    // Checked before the array is filled: 64 entries still fit, 65 are refused.
    if (count > kMaximumArguments) {
        return PE_RESULT_INSUFFICIENT_DATA;
    }
    const PResult built = buildCgCompilerArguments(profile, arguments, count);
    if (built != PE_RESULT_NO_ERROR) {
        return built;
    }
    // The code may or may not end in a zero byte: the text ends at its first zero or its size.
    const char* text = reinterpret_cast<const char*>(code.code);
    // With a codeSize of 100, a zero at offset 80 gives a length of 80, and no zero at all gives
    // 100.
    const size_t length = strnlen(text, code.codeSize);
    program = cgCreateProgram(context, kCgSource, text, length, static_cast<int32_t>(profile), code.entry,
                              arguments);
    // The listing belongs to the context, which a caller may destroy as soon as this returns, so
    // it is printed here. A listing longer than the buffer is cut off by snprintf.
    if (program == nullptr) {
        char message[16384];
        std::snprintf(message, sizeof message, "Ruviv::createCgProgram: the %s%s%s did not compile:\n%s",
                      describe(code), code.entry != nullptr ? " " : "", code.entry != nullptr ? code.entry : "",
                      cgGetLastListing(context));
        printMessage(message);
    }
    return PE_RESULT_NO_ERROR;
}

bool checkCgErrors()
{
    bool clean = true;
    // Reading an error also clears it, so the loop ends once the pending ones are used up, and the
    // last one read is the one kept.
    for (CgError error = cgGetError(); error != kCgNoError; error = cgGetError()) {
        lastCgError = error;
        clean = false;
    }
    return clean;
}

int32_t getLastCgError()
{
    return lastCgError;
}

} // namespace Ruviv
