/*
 * Reads the current GL context's version and extension string, and searches that string for whole
 * names.
 */
#include "render/gl/detail/PGLContextInfo.h"

#include <GL/gl.h>

#include <cstring>

namespace Ruviv::Extra {

PGLContextInfo PGLContextInfo::query()
{
    PGLContextInfo info;
    const auto* versionText = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (versionText == nullptr) {
        return info;
    }
    // "4.5 (Compatibility Profile) Mesa 22.3.6": the leading major.minor is all that counts.
    int major = 0;
    int minor = 0;
    const char* p = versionText;
    while (*p >= '0' && *p <= '9') {
        major = major * 10 + (*p++ - '0');
    }
    if (*p == '.') {
        ++p;
        if (*p >= '0' && *p <= '9') {
            minor = *p - '0';
        }
    }
    // One digit at most is read after the dot, so minor stays below 10 and the combined numbers
    // compare in version order.
    info.version = major * 10 + minor;
    info.extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return info;
}

bool PGLContextInfo::hasToken(const char* extensions, const char* name)
{
    if (extensions == nullptr || name == nullptr || *name == '\0') {
        return false;
    }
    const size_t length = std::strlen(name);
    // A partial hit resumes one character on: in "GL_EXT_texture3D GL_EXT_texture", the first
    // match for "GL_EXT_texture" fails at the 3 and the second succeeds.
    for (const char* at = std::strstr(extensions, name); at != nullptr; at = std::strstr(at + 1, name)) {
        const bool startsToken = at == extensions || at[-1] == ' ';
        const bool endsToken = at[length] == ' ' || at[length] == '\0';
        if (startsToken && endsToken) {
            return true;
        }
    }
    return false;
}

} // namespace Ruviv::Extra
