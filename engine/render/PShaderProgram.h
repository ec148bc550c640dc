#pragma once

#include "base/PError.h"
#include "base/PSimpleList.h"
#include "core/PObject.h"
#include "render/PShaderParameter.h"

#include <cstdint>

namespace Ruviv {

class PRenderType;
struct PShaderProgramCode;

// Cg's "no profile": the back-end takes the latest profile of the code's kind.
constexpr uint32_t kCgProfileUnknown = 6145;
// Profile types.
constexpr uint32_t kShaderProfileTypeNone = 0;
constexpr uint32_t kShaderProfileTypeVertex = 1;
constexpr uint32_t kShaderProfileTypeFragment = 2;

// A kind of program code, registered by name while it lives ("CgSource", "CgPlatformBinary",
// "CgPlatformBinaryPacked" are built in). Any thread may look one up.
class PShaderProgramCodeType : public PNamedListEntry<PShaderProgramCodeType>
{
public:
    // Registers itself (a null or registered name is left out of the list).
    explicit PShaderProgramCodeType(const char* name);
    ~PShaderProgramCodeType();
    PShaderProgramCodeType(const PShaderProgramCodeType&) = delete;
    PShaderProgramCodeType& operator=(const PShaderProgramCodeType&) = delete;

    // 17 without name, 18 when the name is registered; else listed first.
    [[nodiscard]] PResult registerCodeType();
    // Exact comparison; null for a null or unknown name.
    static PShaderProgramCodeType* findCodeType(const char* name);

    static PShaderProgramCodeType cgSource;
    static PShaderProgramCodeType cgPlatformBinary;
    static PShaderProgramCodeType cgPlatformBinaryPacked;
};

// What a render back-end compiled from a code for one of its contexts; the code record owns it.
class PShaderProgramCodeBinding : public PSimpleListElement<PShaderProgramCodeBinding>
{
public:
    explicit PShaderProgramCodeBinding(uintptr_t contextKey) : contextKey(contextKey) {}
    virtual ~PShaderProgramCodeBinding() = default;
    PShaderProgramCodeBinding(const PShaderProgramCodeBinding&) = delete;
    PShaderProgramCodeBinding& operator=(const PShaderProgramCodeBinding&) = delete;

    uintptr_t getContextKey() const { return contextKey; }

private:
    uintptr_t contextKey;
};

// An analyser of program code (it fills a code's streams and parameters from the code itself).
// Handlers are asked in list order when a code is added; registered on the main thread.
class PShaderProgramCodeHandler : public PNamedListEntry<PShaderProgramCodeHandler>
{
public:
    explicit PShaderProgramCodeHandler(const char* name) : PNamedListEntry(name) {}
    virtual ~PShaderProgramCodeHandler() = default;
    PShaderProgramCodeHandler(const PShaderProgramCodeHandler&) = delete;
    PShaderProgramCodeHandler& operator=(const PShaderProgramCodeHandler&) = delete;

    virtual bool canHandle(const PShaderProgramCode& code) = 0;
    // PE_RESULT_NO_ERROR once the code's streams and parameters are filled.
    [[nodiscard]] virtual PResult analyse(PShaderProgramCode& code) = 0;

    // 17 without name, 18 for a registered name.
    [[nodiscard]] static PResult registerHandler(PShaderProgramCodeHandler& handler);
    static void unregisterHandler(PShaderProgramCodeHandler& handler);
    // Runs the handlers on the code until one succeeds; true when one did.
    static bool runHandlers(PShaderProgramCode& code);
};

// A vertex-stream input: the owned name, a data type id (37 none) and the render type.
struct PShaderStreamInput
{
    char* name = nullptr;
    uint32_t dataType = kShaderParameterNoFormat;
    const PRenderType* renderType = nullptr;
};

// One code of a program: the bytes (kept with a terminating zero after codeSize bytes, so text
// code can be read as a C string without passing its end), its type, Cg profile, entry point, and
// the streams and parameters it declares. Plain record owned by its program's array.
struct PShaderProgramCode
{
    // Set on load when the record lists neither streams nor parameters: they are still to be taken
    // from the code.
    static constexpr uint32_t kStreamsFromCode = 1;

    uint8_t* code = nullptr;
    uint32_t codeSize = 0;
    PShaderProgramCodeType* codeType = nullptr;
    uint32_t profile = kCgProfileUnknown;
    uint32_t profileType = kShaderProfileTypeNone;
    uint32_t flags = 0;
    char* entry = nullptr;
    uint32_t streamCount = 0;
    PShaderStreamInput* streams = nullptr;
    uint32_t parameterCount = 0;
    PShaderParameterDefinition* parameters = nullptr;
    PShaderProgramCodeBinding* bindings = nullptr;

    // Deletes the bindings first; copies size bytes (none when code or size is 0). 13 without memory.
    [[nodiscard]] PResult setCode(const void* bytes, uint32_t size, PShaderProgramCodeType* type,
                                  uint32_t newProfileType, uint32_t newProfile);
    // Null clears; 13 without memory.
    [[nodiscard]] PResult setEntry(const char* text);
    uint32_t getStreamCount() const { return streamCount; }
    [[nodiscard]] PResult setStreamCount(uint32_t count);
    // 3 out of range, 1 null name, 13 without memory.
    [[nodiscard]] PResult setStream(uint32_t index, const char* name, const PRenderType* renderType,
                                    uint32_t dataType);
    const char* getStreamName(uint32_t index) const
    {
        return index < streamCount ? streams[index].name : nullptr;
    }
    const PRenderType* getStreamRenderType(uint32_t index) const
    {
        return index < streamCount ? streams[index].renderType : nullptr;
    }
    uint32_t getStreamDataType(uint32_t index) const
    {
        return index < streamCount ? streams[index].dataType : kShaderParameterNoFormat;
    }
    uint32_t getParameterCount() const { return parameterCount; }
    [[nodiscard]] PResult setParameterCount(uint32_t count);
    [[nodiscard]] PResult setParameter(uint32_t index, const char* name, PShaderParameterType type,
                                       uint32_t format);
    const PShaderParameterDefinition* getParameter(uint32_t index) const
    {
        return index < parameterCount ? &parameters[index] : nullptr;
    }
    // Orders the parameters by type, ascending.
    void sortParametersByType();

    PShaderProgramCodeBinding* findBinding(uintptr_t contextKey) const;
    // 5 when the binding is listed already.
    [[nodiscard]] PResult addBinding(PShaderProgramCodeBinding* binding);
    void removeBinding(uintptr_t contextKey);
    // Frees everything the record owns and leaves it empty.
    void release();

    [[nodiscard]] PResult load(PParser& parser, const char* programName);
    [[nodiscard]] PResult save(PParser& parser) const;

private:
    [[nodiscard]] PResult loadStreams(PParser& parser, uint32_t count, const char* programName);
    [[nodiscard]] PResult loadParameters(PParser& parser, uint32_t count);
};

// One vertex or fragment program as a database object ("SHADERPROGRAM"): its code records.
// Main thread, or the loading thread of its database.
class PShaderProgram : public PObject
{
public:
    static PClassDescriptor classDescriptor;
    static PClassDescriptor codeClass;
    static PClassDescriptor codeBlockClass;
    static PClassDescriptor streamClass;

    PShaderProgram(PDatabase* database, const char* name);
    ~PShaderProgram() override;

    const PClassDescriptor* getType() const override { return &classDescriptor; }

    uint32_t getCodeCount() const { return codeCount; }
    PShaderProgramCode* getCode(uint32_t index) const { return index < codeCount ? &codes[index] : nullptr; }
    [[nodiscard]] PResult setCodeCount(uint32_t count);
    // The new last record, null when it cannot be made (the result says why).
    PShaderProgramCode* appendCode(PResult* result);
    PShaderProgramCode* findCodeByType(const PShaderProgramCodeType* type) const;
    // Adds a code and runs the code handlers on it. 5 for profile 6145 without a profile type, 1 for
    // null code, 13 without memory. size 0 takes a text with its terminating zero.
    [[nodiscard]] PResult addProgramCode(const char* code, const char* entry, uint32_t profile,
                                         uint32_t profileType, PShaderProgramCodeType* codeType,
                                         uint32_t size);

    // 6 for a missing "codeCount" or a malformed code record.
    [[nodiscard]] PResult load(PParser& parser) override;
    [[nodiscard]] PResult save(PParser& parser) override;
    [[nodiscard]] PResult cloneUserData(PObject* clone, PLinkHandler& handler) override;

    // Fills a code record as addProgramCode steps 4 to 6 do.
    [[nodiscard]] static PResult fillCode(PShaderProgramCode& record, const char* code, const char* entry,
                                          uint32_t profile, uint32_t profileType,
                                          PShaderProgramCodeType* codeType, uint32_t size);

private:
    PShaderProgramCode* codes = nullptr;
    uint32_t codeCount = 0;
};

// Creates a program with one code in the database: 1 for a null name or code, 18 for a name in
// use, 13 without memory; null on failure, leaving nothing behind. result may be null.
PShaderProgram* createShaderProgram(PDatabase* database, const char* name, const char* code,
                                    const char* entry, uint32_t profile, uint32_t profileType,
                                    PShaderProgramCodeType* codeType, PResult* result, uint32_t size);

} // namespace Ruviv
