#include "ReaderFuzz.h"

#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "framework/PFont.h"
#include "framework/PFrameworkUtilities.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

Ruviv::PFont* font()
{
    static Ruviv::PFont* instance = [] {
        Ruviv::registerFrameworkUtilities();
        Fuzz::initialiseOnce();
        uint32_t id = 0;
        Ruviv::PFont* made = nullptr;
        if (Ruviv::PDatabase::createDatabase("fuzzfonts", nullptr, id) == Ruviv::PE_RESULT_NO_ERROR &&
            Ruviv::PDatabaseRegistry::getDatabase(id)->createObject("font", made) ==
                Ruviv::PE_RESULT_NO_ERROR) {
            (void)made->setTypeFace("arial.ttf", 11);
        }
        return made;
    }();
    return instance;
}

} // namespace

// One input as text given to the rasteriser: the first byte picks tracking and size, the rest is
// UTF-8 (cut at 256 bytes, as text instances keep it).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ruviv::PFont* target = font();
    if (target == nullptr || size == 0) {
        return 0;
    }
    target->setTracking(static_cast<int8_t>(data[0]) * 8);
    (void)target->setSize(4 + data[0] % 40);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1 < 256 ? size - 1 : 256);
    (void)target->render(text.c_str());
    return 0;
}
