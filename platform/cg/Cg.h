#pragma once

#include "cg/CgDeclarations.h"

#include <cstddef>
#include <cstdint>

// The vertex and fragment program runtime over OpenGL program objects. Programs are GLSL 1.20
// source whose attribute, varying and uniform declarations may carry Cg-style semantics
// ("attribute vec4 position : POSITION;"): the semantics are stripped before GL compiles the text,
// and the parameters are reflected from the declarations and the linked program. A vertex and a
// fragment program bound together are linked into one GL program when the pair is first bound;
// uniform values are kept per program and sent to whichever linked program holds it. Every call
// needs the OpenGL context current on the calling thread: main (rendering) thread only.
namespace Platform {

struct CgContextRecord;
struct CgProgramRecord;
struct CgParameterRecord;
// Handles; null is "no object". A parameter handle is valid while its program lives.
using CGcontext = CgContextRecord*;
using CGprogram = CgProgramRecord*;
using CGparameter = CgParameterRecord*;

// Error values: cgGetError hands out the last one and clears it.
enum CgError : int32_t {
    kCgNoError = 0,
    kCgCompilerError = 1,
    kCgInvalidParameterError = 2,
    kCgInvalidProfileError = 3,
    kCgInvalidContextError = 4,
    kCgInvalidProgramError = 5,
    kCgNoGLContextError = 6,
    kCgInvalidProgramTypeError = 7,
    kCgLinkError = 8,
    kCgNotArrayError = 9,
    kCgArrayIndexError = 10,
};

// Program kinds, namespaces of the leaf walk and profile classes, by the runtime's numbers.
constexpr int32_t kCgSource = 4112;
constexpr int32_t kCgCompiledProgram = 4106;
constexpr int32_t kCgGlobal = 4108;
constexpr int32_t kCgProgram = 4109;
constexpr int32_t kCgGLVertex = 8;
constexpr int32_t kCgGLFragment = 9;
// Resources: the normal input, and the generic attribute of location n at kCgResourceAttr0 + n.
constexpr int32_t kCgResourceNormal0 = 3092;
constexpr int32_t kCgResourceAttr0 = 2113;
constexpr int32_t kCgResourceUndefined = 3256;

// Profiles this layer compiles for (vertex: vp20, vp30, arbvp1, vp40 and the console vertex
// profile 7005; fragment: fp20, fp30, arbfp1, fp40 and 7006).
constexpr int32_t kCgProfileUnknown = 6145;
constexpr int32_t kCgProfileVP20 = 6146;
constexpr int32_t kCgProfileFP20 = 6147;
constexpr int32_t kCgProfileVP30 = 6148;
constexpr int32_t kCgProfileFP30 = 6149;
constexpr int32_t kCgProfileARBVP1 = 6150;
constexpr int32_t kCgProfileFP40 = 6151;
constexpr int32_t kCgProfileARBFP1 = 7000;
constexpr int32_t kCgProfileVP40 = 7001;

// Contexts own programs; destroying a context destroys its programs.
CGcontext cgCreateContext();
void cgDestroyContext(CGcontext context);

// Compiles length bytes of text (no terminating zero needed) for a profile. entry names the main
// function (null or "main" for the usual one). args is a null-terminated list: "-Dname=value"
// defines name where the text uses it, "-profileopts" and the option after it are accepted and
// have no effect here. Null on failure with the error set (kCgCompilerError with the compiler's
// log in cgGetLastListing, kCgInvalidProfileError, kCgNoGLContextError without an OpenGL 2.0
// context).
CGprogram cgCreateProgram(CGcontext context, int32_t programType, const char* text, size_t length,
                          int32_t profile, const char* entry, const char* const* args);
void cgDestroyProgram(CGprogram program);
CgError cgGetError();
const char* cgGetErrorString(CgError error);
// The log of the context's last compilation ("" when it said nothing); valid until the next one.
const char* cgGetLastListing(CGcontext context);
int32_t cgGetProgramProfile(CGprogram program);

// Reflection. Leaves of kCgProgram are the attribute and varying declarations, of kCgGlobal the
// uniforms (structure members one by one, arrays whole), both in declaration order.
CGparameter cgGetFirstLeafParameter(CGprogram program, int32_t nameSpace);
CGparameter cgGetNextLeafParameter(CGparameter parameter);
// Whether the handle is a live parameter (null and destroyed ones are not).
bool cgIsParameter(CGparameter parameter);
// Whether the linked program uses the parameter (a fragment program's varyings always count).
bool cgIsParameterReferenced(CGparameter parameter);
int32_t cgGetParameterDirection(CGparameter parameter);
int32_t cgGetParameterVariability(CGparameter parameter);
const char* cgGetParameterName(CGparameter parameter);
// The semantic as written, "" for none.
const char* cgGetParameterSemantic(CGparameter parameter);
CgType cgGetParameterType(CGparameter parameter);
const char* cgGetTypeString(CgType type);
// A leaf by its full name ("light.color", "colors"); null when there is none.
CGparameter cgGetNamedParameter(CGprogram program, const char* name);
// Element index of an array leaf; null with an error for other parameters or an index out of range.
CGparameter cgGetArrayParameter(CGparameter array, int32_t index);
int32_t cgGetParameterResource(CGparameter parameter);
uint32_t cgGetParameterResourceIndex(CGparameter parameter);

// Profiles and binding.
bool cgGLIsProfileSupported(int32_t profile);
// vp40 or arbvp1 for kCgGLVertex, fp40 or arbfp1 for kCgGLFragment, whichever is supported.
int32_t cgGLGetLatestProfile(int32_t profileClass);
void cgGLEnableProfile(int32_t profile);
void cgGLDisableProfile(int32_t profile);
void cgGLLoadProgram(CGprogram program);
bool cgGLIsProgramLoaded(CGprogram program);
// Binds a loaded program for its stage; the stage's enabled programs are then linked and used.
void cgGLBindProgram(CGprogram program);
void cgGLUnbindProgram(int32_t profile);
// Between a hold and its release, enabling, disabling, binding and unbinding only record the
// stages; the last release uses the programs they leave, linking that pair on first use. A caller
// that switches both stages holds around the switch, so neither stage is linked alone on the way.
// Holds nest.
void cgGLHoldBinding();
void cgGLReleaseBinding();

// Uniform values (kept in the program, sent at once when its linked program is in use). A vector
// is cut to the uniform's width; a 4x4 matrix gives a 3x3 or 2x2 uniform its upper-left part.
void cgGLSetParameter1f(CGparameter parameter, float value);
void cgGLSetParameter4fv(CGparameter parameter, const float* values);
void cgGLSetMatrixParameterfc(CGparameter parameter, const float* columnMajor);
void cgGLSetMatrixParameterfr(CGparameter parameter, const float* rowMajor);
// Samplers: each has a texture unit of its own; enabling binds the texture there.
void cgGLSetTextureParameter(CGparameter parameter, uint32_t textureName);
void cgGLEnableTextureParameter(CGparameter parameter);
void cgGLDisableTextureParameter(CGparameter parameter);
// Vertex inputs: the attribute array of the parameter (unsigned bytes are normalised).
void cgGLSetParameterPointer(CGparameter parameter, int32_t components, uint32_t glType, int32_t stride,
                             const void* pointer);
void cgGLEnableClientState(CGparameter parameter);
void cgGLDisableClientState(CGparameter parameter);

// Takes a profile out of (or back into) what cgGLIsProfileSupported answers, for running as a
// device without it would.
void cgSetProfileSupported(int32_t profile, bool supported);

// What the runtime did since the last reset: uniform value calls taken, GL uniform uploads made,
// program pairs linked.
struct CgCounters
{
    uint64_t parameterSets = 0;
    uint64_t uniformUploads = 0;
    uint64_t pairLinks = 0;
};
const CgCounters& cgGetCounters();
void cgResetCounters();

} // namespace Platform
