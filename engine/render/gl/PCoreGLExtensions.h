#pragma once

#include <cstddef>
#include <cstdint>

namespace Ruviv {

// The OpenGL entry points beyond 1.1 that the OpenGL render back-end calls, fetched at run time
// from the current context. An entry is fetched only when the context's version or its extension
// string says the function exists (a driver may hand out addresses of functions it does not
// support); otherwise it is null, or one of the fallbacks load installs. The parameter types are
// the GL types spelt out (GLenum and GLbitfield are 32-bit unsigned, GLsizei 32-bit signed,
// GLsizeiptr and GLintptr pointer-sized signed), so this header needs no GL header. One
// process-wide record; main thread only, before and between draws.
struct PCoreGLExtensions
{
    using Enum = uint32_t;
    using Size = int32_t;
    using SizePtr = ptrdiff_t;

    void (*glCopyTexSubImage3D)(Enum, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, Size,
                                Size) = nullptr;
    void (*glDrawRangeElements)(Enum, uint32_t, uint32_t, Size, Enum, const void*) = nullptr;
    void (*glTexImage3D)(Enum, int32_t, int32_t, Size, Size, Size, int32_t, Enum, Enum,
                         const void*) = nullptr;
    void (*glTexSubImage3D)(Enum, int32_t, int32_t, int32_t, int32_t, Size, Size, Size, Enum, Enum,
                            const void*) = nullptr;
    void (*glBlendEquation)(Enum) = nullptr;
    void (*glBlendColor)(float, float, float, float) = nullptr;
    void (*glActiveTexture)(Enum) = nullptr;
    void (*glClientActiveTexture)(Enum) = nullptr;
    void (*glCompressedTexImage2D)(Enum, int32_t, Enum, Size, Size, int32_t, Size, const void*) = nullptr;
    void (*glCompressedTexImage3D)(Enum, int32_t, Enum, Size, Size, Size, int32_t, Size,
                                   const void*) = nullptr;
    void (*glCompressedTexSubImage2D)(Enum, int32_t, int32_t, int32_t, Size, Size, Enum, Size,
                                      const void*) = nullptr;
    void (*glCompressedTexSubImage3D)(Enum, int32_t, int32_t, int32_t, int32_t, Size, Size, Size, Enum, Size,
                                      const void*) = nullptr;
    void (*glMultiTexCoord4f)(Enum, float, float, float, float) = nullptr;
    void (*glSampleCoverage)(float, uint8_t) = nullptr;
    void (*glBlendFuncSeparate)(Enum, Enum, Enum, Enum) = nullptr;
    void (*glBindBuffer)(Enum, uint32_t) = nullptr;
    void (*glBufferData)(Enum, SizePtr, const void*, Enum) = nullptr;
    void (*glBufferSubData)(Enum, SizePtr, SizePtr, const void*) = nullptr;
    void (*glDeleteBuffers)(Size, const uint32_t*) = nullptr;
    void (*glGenBuffers)(Size, uint32_t*) = nullptr;
    void* (*glMapBuffer)(Enum, Enum) = nullptr;
    uint8_t (*glUnmapBuffer)(Enum) = nullptr;
    void (*glBlendEquationSeparate)(Enum, Enum) = nullptr;
    void (*glActiveTextureARB)(Enum) = nullptr;
    void (*glClientActiveTextureARB)(Enum) = nullptr;
    uint8_t (*glIsRenderbufferEXT)(uint32_t) = nullptr;
    void (*glBindRenderbufferEXT)(Enum, uint32_t) = nullptr;
    void (*glDeleteRenderbuffersEXT)(Size, const uint32_t*) = nullptr;
    void (*glGenRenderbuffersEXT)(Size, uint32_t*) = nullptr;
    void (*glRenderbufferStorageEXT)(Enum, Enum, Size, Size) = nullptr;
    void (*glGetRenderbufferParameterivEXT)(Enum, Enum, int32_t*) = nullptr;
    uint8_t (*glIsFramebufferEXT)(uint32_t) = nullptr;
    void (*glBindFramebufferEXT)(Enum, uint32_t) = nullptr;
    void (*glDeleteFramebuffersEXT)(Size, const uint32_t*) = nullptr;
    void (*glGenFramebuffersEXT)(Size, uint32_t*) = nullptr;
    Enum (*glCheckFramebufferStatusEXT)(Enum) = nullptr;
    void (*glFramebufferTexture1DEXT)(Enum, Enum, Enum, uint32_t, int32_t) = nullptr;
    void (*glFramebufferTexture2DEXT)(Enum, Enum, Enum, uint32_t, int32_t) = nullptr;
    void (*glFramebufferTexture3DEXT)(Enum, Enum, Enum, uint32_t, int32_t, int32_t) = nullptr;
    void (*glFramebufferRenderbufferEXT)(Enum, Enum, Enum, uint32_t) = nullptr;
    void (*glGetFramebufferAttachmentParameterivEXT)(Enum, Enum, Enum, int32_t*) = nullptr;
    void (*glGenerateMipmapEXT)(Enum) = nullptr;
    void (*glDrawBuffersARB)(Size, const Enum*) = nullptr;
    void (*glActiveStencilFaceEXT)(Enum) = nullptr;
    void (*glStencilOpSeparateATI)(Enum, Enum, Enum, Enum) = nullptr;
    void (*glStencilFuncSeparateATI)(Enum, Enum, int32_t, uint32_t) = nullptr;
    // The vendor form, or the GL 3.1 core function of the same signature where it is absent.
    void (*glPrimitiveRestartIndexNV)(uint32_t) = nullptr;
    void (*glDepthBoundsEXT)(double, double) = nullptr;
    void (*glStringMarkerGREMEDY)(Size, const void*) = nullptr;

    // All ten framebuffer-object functions the render targets need are present.
    bool framebufferObjects = false;

    // Finds an entry point by name; null when there is none.
    using ProcResolver = void* (*)(const char* name);

    // The process-wide record.
    static PCoreGLExtensions& get();
    // The address the platform's GL library gives for the name, or null.
    static void* getProcAddress(const char* name);
    // Fills the record from the context current on this thread: every entry the context's version
    // or extension string offers is looked up with the resolver (getProcAddress when null), the
    // rest stay null, then the fallbacks go in and the framebuffer-objects flag is set. Always true,
    // also when functions are missing or no context is current (then every entry not covered by a
    // fallback is null).
    static bool load(ProcResolver resolver = nullptr);
};

} // namespace Ruviv
