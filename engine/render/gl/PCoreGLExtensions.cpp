/*
 * Fills one process-wide table of OpenGL function pointers from the current context. load reads
 * the context's version and extensions once, then walks the entry list: for each entry, resolve
 * tries the sources in order and keeps the first address obtained from a source the context
 * offers. Only after that pass do fallbacks fill certain empty entries, and the framebuffer-object
 * flag is worked out last. Callers reach the table through get and must test the entries that have
 * no fallback for null before calling them.
 */
#include "render/gl/PCoreGLExtensions.h"

#include "render/gl/detail/PGLContextInfo.h"
#include "window/GLWindow.h"

#include <GL/gl.h>

#include <cstring>

namespace Ruviv {

namespace {

// Its members start out null, so before load has run a caller finds empty entries rather than
// stray addresses.
PCoreGLExtensions extensions;

// One way an entry can be had: the function of that name, trusted when the context's version is
// at least minVersion (major x 10 + minor; 0 = no version brings it) or the extension is listed.
struct Source
{
    // Null marks an unused slot: an entry with one or two sources leaves the rest of its array
    // zeroed.
    const char* name;
    int minVersion;
    // Null when no extension vouches for the name, so that only the version counts.
    const char* extension;
};

// The fields have different function-pointer types, so one list cannot hold typed pointers to
// them; a byte offset serves for all.
#define RUVIV_GL_ENTRY(field) offsetof(PCoreGLExtensions, field)

// An entry (by its offset in the record) and its sources, tried in order.
struct EntrySpec
{
    size_t offset;
    // The order decides which form wins when several are offered. Some entries put the core name
    // first, others the extension name, so a field named with a suffix may hold the core function.
    Source sources[3];
};

// Every entry, in the record's order. Core forms come first where a GL version brings the
// function; the extension forms answer for older drivers.
const EntrySpec kEntries[] = {
    {RUVIV_GL_ENTRY(glCopyTexSubImage3D),
     {{"glCopyTexSubImage3D", 12, nullptr}, {"glCopyTexSubImage3DEXT", 0, "GL_EXT_copy_texture"}}},
    {RUVIV_GL_ENTRY(glDrawRangeElements),
     {{"glDrawRangeElements", 12, nullptr}, {"glDrawRangeElementsEXT", 0, "GL_EXT_draw_range_elements"}}},
    {RUVIV_GL_ENTRY(glTexImage3D),
     {{"glTexImage3D", 12, nullptr}, {"glTexImage3DEXT", 0, "GL_EXT_texture3D"}}},
    {RUVIV_GL_ENTRY(glTexSubImage3D),
     {{"glTexSubImage3D", 12, nullptr}, {"glTexSubImage3DEXT", 0, "GL_EXT_texture3D"}}},
    {RUVIV_GL_ENTRY(glBlendEquation),
     {{"glBlendEquation", 14, "GL_ARB_imaging"}, {"glBlendEquationEXT", 0, "GL_EXT_blend_minmax"}}},
    {RUVIV_GL_ENTRY(glBlendColor),
     {{"glBlendColor", 14, "GL_ARB_imaging"}, {"glBlendColorEXT", 0, "GL_EXT_blend_color"}}},
    {RUVIV_GL_ENTRY(glActiveTexture), {{"glActiveTexture", 13, nullptr}}},
    {RUVIV_GL_ENTRY(glClientActiveTexture), {{"glClientActiveTexture", 13, nullptr}}},
    {RUVIV_GL_ENTRY(glCompressedTexImage2D),
     {{"glCompressedTexImage2D", 13, nullptr},
      {"glCompressedTexImage2DARB", 0, "GL_ARB_texture_compression"}}},
    {RUVIV_GL_ENTRY(glCompressedTexImage3D),
     {{"glCompressedTexImage3D", 13, nullptr},
      {"glCompressedTexImage3DARB", 0, "GL_ARB_texture_compression"}}},
    {RUVIV_GL_ENTRY(glCompressedTexSubImage2D),
     {{"glCompressedTexSubImage2D", 13, nullptr},
      {"glCompressedTexSubImage2DARB", 0, "GL_ARB_texture_compression"}}},
    {RUVIV_GL_ENTRY(glCompressedTexSubImage3D),
     {{"glCompressedTexSubImage3D", 13, nullptr},
      {"glCompressedTexSubImage3DARB", 0, "GL_ARB_texture_compression"}}},
    {RUVIV_GL_ENTRY(glMultiTexCoord4f),
     {{"glMultiTexCoord4f", 13, nullptr}, {"glMultiTexCoord4fARB", 0, "GL_ARB_multitexture"}}},
    {RUVIV_GL_ENTRY(glSampleCoverage),
     {{"glSampleCoverage", 13, nullptr}, {"glSampleCoverageARB", 0, "GL_ARB_multisample"}}},
    {RUVIV_GL_ENTRY(glBlendFuncSeparate),
     {{"glBlendFuncSeparate", 14, nullptr}, {"glBlendFuncSeparateEXT", 0, "GL_EXT_blend_func_separate"}}},
    {RUVIV_GL_ENTRY(glBindBuffer),
     {{"glBindBuffer", 15, nullptr}, {"glBindBufferARB", 0, "GL_ARB_vertex_buffer_object"}}},
    {RUVIV_GL_ENTRY(glBufferData),
     {{"glBufferData", 15, nullptr}, {"glBufferDataARB", 0, "GL_ARB_vertex_buffer_object"}}},
    {RUVIV_GL_ENTRY(glBufferSubData),
     {{"glBufferSubData", 15, nullptr}, {"glBufferSubDataARB", 0, "GL_ARB_vertex_buffer_object"}}},
    {RUVIV_GL_ENTRY(glDeleteBuffers),
     {{"glDeleteBuffers", 15, nullptr}, {"glDeleteBuffersARB", 0, "GL_ARB_vertex_buffer_object"}}},
    {RUVIV_GL_ENTRY(glGenBuffers),
     {{"glGenBuffers", 15, nullptr}, {"glGenBuffersARB", 0, "GL_ARB_vertex_buffer_object"}}},
    {RUVIV_GL_ENTRY(glMapBuffer),
     {{"glMapBuffer", 15, nullptr}, {"glMapBufferARB", 0, "GL_ARB_vertex_buffer_object"}}},
    {RUVIV_GL_ENTRY(glUnmapBuffer),
     {{"glUnmapBuffer", 15, nullptr}, {"glUnmapBufferARB", 0, "GL_ARB_vertex_buffer_object"}}},
    {RUVIV_GL_ENTRY(glBlendEquationSeparate),
     {{"glBlendEquationSeparate", 20, nullptr},
      {"glBlendEquationSeparateEXT", 0, "GL_EXT_blend_equation_separate"}}},
    {RUVIV_GL_ENTRY(glActiveTextureARB),
     {{"glActiveTextureARB", 0, "GL_ARB_multitexture"}, {"glActiveTexture", 13, nullptr}}},
    {RUVIV_GL_ENTRY(glClientActiveTextureARB),
     {{"glClientActiveTextureARB", 0, "GL_ARB_multitexture"}, {"glClientActiveTexture", 13, nullptr}}},
    {RUVIV_GL_ENTRY(glIsRenderbufferEXT),
     {{"glIsRenderbufferEXT", 0, "GL_EXT_framebuffer_object"},
      {"glIsRenderbuffer", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glBindRenderbufferEXT),
     {{"glBindRenderbufferEXT", 0, "GL_EXT_framebuffer_object"},
      {"glBindRenderbuffer", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glDeleteRenderbuffersEXT),
     {{"glDeleteRenderbuffersEXT", 0, "GL_EXT_framebuffer_object"},
      {"glDeleteRenderbuffers", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glGenRenderbuffersEXT),
     {{"glGenRenderbuffersEXT", 0, "GL_EXT_framebuffer_object"},
      {"glGenRenderbuffers", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glRenderbufferStorageEXT),
     {{"glRenderbufferStorageEXT", 0, "GL_EXT_framebuffer_object"},
      {"glRenderbufferStorage", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glGetRenderbufferParameterivEXT),
     {{"glGetRenderbufferParameterivEXT", 0, "GL_EXT_framebuffer_object"},
      {"glGetRenderbufferParameteriv", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glIsFramebufferEXT),
     {{"glIsFramebufferEXT", 0, "GL_EXT_framebuffer_object"},
      {"glIsFramebuffer", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glBindFramebufferEXT),
     {{"glBindFramebufferEXT", 0, "GL_EXT_framebuffer_object"},
      {"glBindFramebuffer", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glDeleteFramebuffersEXT),
     {{"glDeleteFramebuffersEXT", 0, "GL_EXT_framebuffer_object"},
      {"glDeleteFramebuffers", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glGenFramebuffersEXT),
     {{"glGenFramebuffersEXT", 0, "GL_EXT_framebuffer_object"},
      {"glGenFramebuffers", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glCheckFramebufferStatusEXT),
     {{"glCheckFramebufferStatusEXT", 0, "GL_EXT_framebuffer_object"},
      {"glCheckFramebufferStatus", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glFramebufferTexture1DEXT),
     {{"glFramebufferTexture1DEXT", 0, "GL_EXT_framebuffer_object"},
      {"glFramebufferTexture1D", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glFramebufferTexture2DEXT),
     {{"glFramebufferTexture2DEXT", 0, "GL_EXT_framebuffer_object"},
      {"glFramebufferTexture2D", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glFramebufferTexture3DEXT),
     {{"glFramebufferTexture3DEXT", 0, "GL_EXT_framebuffer_object"},
      {"glFramebufferTexture3D", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glFramebufferRenderbufferEXT),
     {{"glFramebufferRenderbufferEXT", 0, "GL_EXT_framebuffer_object"},
      {"glFramebufferRenderbuffer", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glGetFramebufferAttachmentParameterivEXT),
     {{"glGetFramebufferAttachmentParameterivEXT", 0, "GL_EXT_framebuffer_object"},
      {"glGetFramebufferAttachmentParameteriv", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glGenerateMipmapEXT),
     {{"glGenerateMipmapEXT", 0, "GL_EXT_framebuffer_object"},
      {"glGenerateMipmap", 30, "GL_ARB_framebuffer_object"}}},
    {RUVIV_GL_ENTRY(glDrawBuffersARB),
     {{"glDrawBuffersARB", 0, "GL_ARB_draw_buffers"}, {"glDrawBuffers", 20, nullptr}}},
    {RUVIV_GL_ENTRY(glActiveStencilFaceEXT), {{"glActiveStencilFaceEXT", 0, "GL_EXT_stencil_two_side"}}},
    {RUVIV_GL_ENTRY(glStencilOpSeparateATI), {{"glStencilOpSeparateATI", 0, "GL_ATI_separate_stencil"}}},
    {RUVIV_GL_ENTRY(glStencilFuncSeparateATI), {{"glStencilFuncSeparateATI", 0, "GL_ATI_separate_stencil"}}},
    {RUVIV_GL_ENTRY(glPrimitiveRestartIndexNV),
     {{"glPrimitiveRestartIndexNV", 0, "GL_NV_primitive_restart"}, {"glPrimitiveRestartIndex", 31, nullptr}}},
    {RUVIV_GL_ENTRY(glDepthBoundsEXT), {{"glDepthBoundsEXT", 0, "GL_EXT_depth_bounds_test"}}},
    {RUVIV_GL_ENTRY(glStringMarkerGREMEDY), {{"glStringMarkerGREMEDY", 0, "GL_GREMEDY_string_marker"}}},
};

#undef RUVIV_GL_ENTRY

// Says whether the context vouches for a source. With version 21 (GL 2.1), a source with
// minVersion 20 passes at once, while one with 30 passes only if its extension is listed.
bool offers(const Extra::PGLContextInfo& info, const Source& source)
{
    // The test for 0 matters: without it, every version would satisfy a source that no version
    // brings, and its extension would never be looked up.
    if (source.minVersion != 0 && info.version >= source.minVersion) {
        return true;
    }
    return source.extension != nullptr && info.hasExtension(source.extension);
}

// Takes the sources as a reference to an array of exactly three, which lets the range-for visit
// each slot. On GL 1.4 with GL_ARB_vertex_buffer_object, glBindBuffer is passed over because it
// needs 15, and glBindBufferARB is looked up instead.
void* resolve(const Extra::PGLContextInfo& info, const Source (&sources)[3],
              PCoreGLExtensions::ProcResolver resolver)
{
    for (const Source& source : sources) {
        if (source.name != nullptr && offers(info, source)) {
            // An offered function can still have no address; the search then goes on to the next
            // source instead of giving up.
            if (void* address = resolver(source.name)) {
                return address;
            }
        }
    }
    return nullptr;
}

// Does nothing, so GL's blend equation stays as it is. Callers can call the entry without a null
// test, but get no sign that the request had no effect.
void blendEquationFallback(uint32_t) {}

void blendColorFallback(float, float, float, float) {}

void drawRangeElementsFallback(uint32_t mode, uint32_t, uint32_t, int32_t count, uint32_t type,
                               const void* indices)
{
    // Dropping the two bounds is harmless, since they only tell the driver which vertices the
    // indices may reach.
    glDrawElements(mode, count, type, indices);
}

void blendFuncSeparateFallback(uint32_t sourceColour, uint32_t destinationColour, uint32_t, uint32_t)
{
    // glBlendFunc has a single pair of factors for colour and alpha, so the colour pair is used
    // for both and the alpha pair is ignored.
    glBlendFunc(sourceColour, destinationColour);
}

// Reads the table when called, so it uses whatever blend-equation entry is there at that moment.
void blendEquationSeparateFallback(uint32_t colour, uint32_t alpha)
{
    // One equation can stand for both only if they are equal. A call with two different equations
    // changes nothing, and the previous equation stays in force.
    if (colour == alpha) {
        extensions.glBlendEquation(colour);
    }
}

// Creates no mipmap levels. Because it is installed when the function is absent, a non-null entry
// does not show that mipmaps can be generated.
void generateMipmapFallback(uint32_t) {}

// Installs the fallback only in an empty entry, so a function found in the driver always wins. F
// is deduced from both arguments, so a fallback whose signature differs from its field does not
// compile.
template <typename F> void fillIn(F& entry, F fallback)
{
    if (entry == nullptr) {
        entry = fallback;
    }
}

} // namespace

PCoreGLExtensions& PCoreGLExtensions::get()
{
    // Everyone shares this one record, and a later load changes it in place; a pointer copied out
    // of it earlier does not follow.
    return extensions;
}

void* PCoreGLExtensions::getProcAddress(const char* name)
{
    // Has the signature of ProcResolver, so that load can use it as the default resolver.
    return Platform::GLWindow::getProcAddress(name);
}

bool PCoreGLExtensions::load(ProcResolver resolver)
{
    if (resolver == nullptr) {
        resolver = &getProcAddress;
    }
    // Queried once, so that all entries are judged by the same version and extension list.
    const Extra::PGLContextInfo info = Extra::PGLContextInfo::query();
    auto* base = reinterpret_cast<unsigned char*>(&extensions);
    // Each listed entry is written on every load, with null when nothing was found. Loading again
    // for another context therefore leaves no address from the previous one.
    for (const EntrySpec& entry : kEntries) {
        void* address = resolve(info, entry.sources, resolver);
        // Function pointers and object pointers have the same size and representation on the
        // platforms we build for; the copy keeps the conversion well defined.
        std::memcpy(base + entry.offset, &address, sizeof address);
    }
    // The fallbacks have to follow the loop, which would otherwise overwrite them with null.
    PCoreGLExtensions& e = extensions;
    fillIn(e.glBlendEquation, &blendEquationFallback);
    fillIn(e.glBlendColor, &blendColorFallback);
    fillIn(e.glDrawRangeElements, &drawRangeElementsFallback);
    fillIn(e.glBlendFuncSeparate, &blendFuncSeparateFallback);
    // This fallback calls through glBlendEquation, which is filled above either by the driver or
    // by its own fallback, so that call never meets a null pointer.
    fillIn(e.glBlendEquationSeparate, &blendEquationSeparateFallback);
    fillIn(e.glGenerateMipmapEXT, &generateMipmapFallback);
    // The mipmap entry is left out of the test, as its fallback means it is never null here. The
    // flag does not cover the 1D and 3D texture attachments or the query functions either; those
    // need null tests of their own.
    e.framebufferObjects = e.glBindRenderbufferEXT != nullptr && e.glDeleteRenderbuffersEXT != nullptr &&
                           e.glGenRenderbuffersEXT != nullptr && e.glRenderbufferStorageEXT != nullptr &&
                           e.glBindFramebufferEXT != nullptr && e.glDeleteFramebuffersEXT != nullptr &&
                           e.glGenFramebuffersEXT != nullptr && e.glCheckFramebufferStatusEXT != nullptr &&
                           e.glFramebufferTexture2DEXT != nullptr &&
                           e.glFramebufferRenderbufferEXT != nullptr;
    return true;
}

} // namespace Ruviv
