#pragma once

#include "core/PEngineModule.h"
#include "core/PRuviv.h"
#include "core/PStream.h"
#include "scene/PSceneModule.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Bench {

// A stream over bytes in memory, or one that keeps what is written to it. Like a local file it knows
// the bytes it has left, so readAll reads them straight into their block.
class MemoryStream final : public Ruviv::PStream
{
public:
    explicit MemoryStream(const std::vector<uint8_t>* source)
        : PStream(nullptr, nullptr, 65536, 16), source(source)
    {
        setStatus(Ruviv::PE_RESULT_NO_ERROR);
    }
    size_t readRaw(void* buffer, size_t n) override
    {
        const size_t taken = std::min(n, source->size() - offset);
        std::memcpy(buffer, source->data() + offset, taken);
        offset += taken;
        return taken;
    }
    bool skipRaw(size_t n) override
    {
        const size_t taken = std::min(n, source->size() - offset);
        offset += taken;
        return taken == n;
    }
    bool writeRaw(const void* buffer, size_t n) override
    {
        written.insert(written.end(), static_cast<const uint8_t*>(buffer),
                       static_cast<const uint8_t*>(buffer) + n);
        return true;
    }
    bool getRemainingRawSize(uint64_t& count) const override
    {
        count = source != nullptr ? source->size() - offset : 0;
        return source != nullptr;
    }
    bool closeRaw() override { return true; }
    bool isOpen() const override { return true; }
    bool open(const char*, const char*, bool) override { return false; }

    std::vector<uint8_t> written;

private:
    const std::vector<uint8_t>* source;
    size_t offset = 0;
};

// The engine with the scene classes registered, started for one benchmark and stopped after it, so
// every benchmark of the program starts from the same state whatever ran before.
class ScopedEngine
{
public:
    ScopedEngine()
    {
        if (Ruviv::registerEngineModule(Ruviv::getSceneEngineModule()) != Ruviv::PE_RESULT_NO_ERROR ||
            Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
            std::abort();
        }
    }
    ~ScopedEngine() { Ruviv::terminate(); }
    ScopedEngine(const ScopedEngine&) = delete;
    ScopedEngine& operator=(const ScopedEngine&) = delete;
};

// Seconds the call takes, on the steady clock: for benchmarks that time several steps of one
// iteration apart and report how they compare.
template <typename Call>
double secondsOf(Call&& call)
{
    const auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace Bench
