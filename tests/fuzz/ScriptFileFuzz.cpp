#include "Networking/NetworkBuffer.h"
#include "Server/Script.h"
#include "Server/ScriptFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

// One input read as a movement script file and built into two scripts, the second with an object's
// parameter over the file's. The first is walked round its actions twice, changing each action's run
// state, and its state after every step must read back into the second whole.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::unique_ptr<ScriptFile> file =
        ScriptFile::fromText("fuzz", std::string_view(reinterpret_cast<const char*>(data), size));
    std::unique_ptr<Script> script = file->buildScript({});
    std::unique_ptr<Script> copy = file->buildScript({{"speed", 2.0f}});
    if (script->getActionCount() > Script::kMaxActions ||
        script->getActionCount() != copy->getActionCount()) {
        std::abort();
    }
    for (size_t step = 0; step < 2 * script->getActionCount(); ++step) {
        ScriptAction* action = script->getCurrentAction();
        if (action == nullptr || action->getKind() < 0 || action->getKind() > 3) {
            std::abort();
        }
        if (auto* move = dynamic_cast<MoveAction*>(action)) {
            move->started = 1;
            move->direction = int32_t(step % 3) - 1;
        } else if (auto* wait = dynamic_cast<WaitAction*>(action)) {
            wait->elapsed = float(step);
        }
        NetworkBuffer state(64);
        script->writeState(state);
        NetworkBuffer received(state.getData(), state.size(), false);
        if (!copy->readState(received) || copy->getCurrentIndex() != script->getCurrentIndex()) {
            std::abort();
        }
        script->advance();
    }
    return 0;
}
