#include "cg/CgDeclarations.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// One input read as program source of either stage: the declaration scan and the semantic
// stripping, which the program runtime runs on every program text before GL sees it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    for (bool fragment : {false, true}) {
        Platform::CgDeclarations declarations;
        std::string error;
        const bool read = Platform::parseCgDeclarations(text, size, fragment, declarations, error);
        // Stripping blanks semantics in place: the text keeps its length whatever the outcome.
        if (declarations.strippedSource.size() != size || (!read && error.empty())) {
            std::abort();
        }
        for (const Platform::CgDeclaration& leaf : declarations.leaves) {
            if (leaf.name.empty() || (leaf.type == Platform::kCgTypeArray) != (leaf.elementCount != 0)) {
                std::abort();
            }
        }
    }
    return 0;
}
