/*
 * Feeds raw input bytes to the engine's parsers through a stream over memory. runInput makes sure
 * the engine is started, then gives one call of the target's function a database that lasts only
 * for that call. Such a function can hand a parser to walk, which pulls elements until the parser
 * stops, a data read fails or the step limit is reached. The optional trace lets two walks over
 * the same bytes be compared within one process.
 */
#include "ReaderFuzz.h"

#include "Presentation/PAnimationTransitionController.h"

#include "animation/PAnimationModule.h"
#include "core/PBufferStream.h"
#include "core/PClassDescriptor.h"
#include "core/PDatabase.h"
#include "core/PDatabaseRegistry.h"
#include "core/PDataType.h"
#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "framework/PFrameworkModule.h"
#include "render/gl/PUtilityCoreGL.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Fuzz {

void initialiseOnce()
{
    static bool initialised = false;
    if (!initialised) {
        // The render back-end's utility registers the scene and render modules and the GL classes;
        // the framework's module adds its element classes (fonts, texts, sky boxes) on top of the
        // animation module's.
        Ruviv::registerCoreGLUtility();
        // The game's own animation class, as the game registers it.
        PAnimationTransitionController::registerClass();
        // Both modules are registered before the engine is initialised; the first step that fails
        // ends the process, since no input could be read without them.
        if (Ruviv::registerEngineModule(Ruviv::getAnimationEngineModule()) != Ruviv::PE_RESULT_NO_ERROR ||
            Ruviv::registerEngineModule(Ruviv::getFrameworkEngineModule()) != Ruviv::PE_RESULT_NO_ERROR ||
            Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
        initialised = true;
    }
}

int runInput(const uint8_t* data, size_t size, InputFunction input)
{
    initialiseOnce();
    uint32_t id = 0;
    if (Ruviv::PDatabase::createDatabase("fuzz", nullptr, id) != Ruviv::PE_RESULT_NO_ERROR) {
        return 0;
    }
    {
        // The inner scope destroys the stream before the database is removed.
        Ruviv::PBufferStream stream(data, size);
        input(Ruviv::PDatabaseRegistry::getDatabase(id), stream, data, size);
    }
    (void)Ruviv::PDatabaseRegistry::removeDatabase(id);
    return 0;
}

void walk(Ruviv::PParser& parser, const uint8_t* data, size_t size, std::string* trace)
{
    static const Ruviv::PDataType kTypes[] = {
        {"uchar", Ruviv::PDataType::packShape(1, 1), 1, 16, 16},
        {"ushort", Ruviv::PDataType::packShape(1, 2), 2, 12, 12},
        {"float4", Ruviv::PDataType::packShape(4, 4), 16, 0, 3},
        {"half", Ruviv::PDataType::packShape(1, 2), 2, 24, 24},
        {"char", Ruviv::PDataType::packShape(1, 1), 1, 28, 28},
    };
    alignas(16) uint8_t value[4096];
    alignas(16) uint8_t array[4096];
    auto record = [trace](const void* bytes, size_t n) {
        if (trace != nullptr) {
            trace->append(static_cast<const char*>(bytes), n);
        }
    };
    const Ruviv::PResult header = parser.readHeader();
    record(&header, sizeof(header));
    if (header != Ruviv::PE_RESULT_NO_ERROR) {
        return;
    }
    for (uint32_t step = 0; step < 100000 && parser.nextElement(true); ++step) {
        // The trace takes the descriptor's address, so it is only comparable with traces of the
        // same process.
        const Ruviv::PClassDescriptor* current = parser.getCurrentElement();
        record(&current, sizeof(current));
        for (uint32_t id = 1; id <= parser.getAttributeCount(); ++id) {
            // A string's value is the address of its text: the trace takes the text.
            const char* text = nullptr;
            if (trace != nullptr && parser.readStringAttribute(id, text)) {
                record(&id, sizeof(id));
                record(text, std::strlen(text));
                continue;
            }
            // Cleared so that a value shorter than 16 bytes leaves nothing of the previous
            // attribute in the trace.
            std::memset(value, 0, 16);
            if (parser.getAttribute(id, value)) {
                record(&id, sizeof(id));
                record(value, 16);
            }
        }
        // An empty input has no byte to pick from, and the modulo by size would divide by zero.
        if (current != nullptr && current != Ruviv::PParser::getEndMarker() && size > 0 && step % 3 == 0) {
            const uint8_t pick = data[step % size];
            const Ruviv::PDataType& type = kTypes[pick % 5];
            // The modulus keeps the elements within the array: pick 7 selects float4, 4096 / 16 +
            // 1 is 257, so 7 elements or 112 bytes are asked for.
            const uint32_t count = pick % (sizeof(array) / type.getSize() + 1);
            const Ruviv::PResult read = parser.readData(&type, array, count);
            record(&read, sizeof(read));
            // A failed read ends the trace with its result; neither the array nor the parser's
            // final status follows.
            if (read != Ruviv::PE_RESULT_NO_ERROR) {
                return;
            }
            record(array, count * type.getSize());
        }
    }
    const Ruviv::PResult status = parser.getStatus();
    record(&status, sizeof(status));
}

std::string writeInputFile(const char* stem, const uint8_t* data, size_t size)
{
    const std::string path = std::string("/tmp/pimlox_fuzz_") + stem + "_" + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return {};
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // fclose is evaluated first, so the file is closed even after a short write, and an error
    // while closing also gives the empty path.
    return std::fclose(file) == 0 && written ? path : std::string();
}

} // namespace Fuzz
