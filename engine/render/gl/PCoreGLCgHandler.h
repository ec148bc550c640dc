#pragma once

#include "base/PError.h"
#include "render/PCgProfile.h"

#include <cstdint>

namespace Platform {
struct CgContextRecord;
struct CgProgramRecord;
} // namespace Platform

namespace Ruviv {

// The analyser of "CgSource" codes: compiles a code once in a throw-away program context to learn
// its vertex streams and uniforms and writes them into the code. It knows no profiles beyond the
// table. One static instance, registered by the CoreGL utility. Main thread, GL context current.
class PCoreGLCgHandler final : public PCgHandler
{
public:
    PCoreGLCgHandler() : PCgHandler("CoreGLCgHandler") {}

    bool canHandle(const PShaderProgramCode& code) override;
    // 9 when the code does not compile (the log goes to the print callback) or a runtime error
    // occurs, 7 for a stream whose render type or data type cannot be found, else 0.
    [[nodiscard]] PResult analyse(PShaderProgramCode& code) override;
    const PCgProfileInfo* resolveProfile(uint32_t) override { return nullptr; }

    static PCoreGLCgHandler& get();
};

// Compiles the code's source text (its length passed, so a text without terminator is safe) in
// the program context. An unsupported profile turns into the latest of the code's stage (and the
// code's own profile into 6145) unless keepProfile. 1 without code, 7 when no profile fits, else
// 0 with the program, which is null when compilation failed: the runtime's error state says why
// and the compiler's log has gone to the print callback.
[[nodiscard]] PResult createCgProgram(PShaderProgramCode& code, Platform::CgContextRecord* context,
                                      Platform::CgProgramRecord*& program, bool keepProfile);
// Reads the runtime's errors until none is left; true when there was none. The last error seen
// is kept (getLastCgError).
bool checkCgErrors();
int32_t getLastCgError();

} // namespace Ruviv
