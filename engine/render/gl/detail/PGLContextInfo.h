#pragma once

namespace Ruviv::Extra {

// The version and extensions of the OpenGL context current on this thread.
struct PGLContextInfo
{
    // Major x 10 + minor (4.5 -> 45); 0 without a current context.
    int version = 0;
    // The extension string; null without a current context.
    const char* extensions = nullptr;

    // Reads both from the current context.
    static PGLContextInfo query();
    // Whether the extension string holds the name as a whole space-separated token (a plain
    // substring search would take "GL_EXT_texture" for present whenever "GL_EXT_texture3D" is).
    static bool hasToken(const char* extensions, const char* name);
    bool hasExtension(const char* name) const { return hasToken(extensions, name); }
};

} // namespace Ruviv::Extra
