#pragma once

#include "collada/dom/daeElement.h"
#include "collada/dom/daeElementLink.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Ruviv {

// The state of a number token split between two pieces of character data: its first part and where
// its value goes in a fixed-count holder. One per parse; it belongs to the element being read (the
// owner) and is cleared at every end tag.
struct daeCarry
{
    // Forgets the token and the position; keeps the buffer.
    void clear();
    // Frees the buffer.
    void release();

    const daeElement* owner = nullptr;
    void* position = nullptr;
    char* text = nullptr;
    size_t length = 0;
    size_t capacity = 0;
};

// Value kinds of the content parsers: a complete token (not terminated) converts as the C library
// would convert it on its own: float as atof narrowed to float, int as atoi, unsigned int as atoi
// stored unsigned, bool true when it begins with 't' or 'T', name a string-pool copy.
struct daeFloatKind
{
    using Value = float;
};
struct daeIntKind
{
    using Value = int32_t;
};
struct daeUintKind
{
    using Value = uint32_t;
};
struct daeBoolKind
{
    using Value = bool;
};
struct daeNameKind
{
    using Value = const char*;
};

template <typename V> struct daeKindOf;
template <> struct daeKindOf<float>
{
    using Kind = daeFloatKind;
};
template <> struct daeKindOf<int32_t>
{
    using Kind = daeIntKind;
};
template <> struct daeKindOf<uint32_t>
{
    using Kind = daeUintKind;
};
template <> struct daeKindOf<bool>
{
    using Kind = daeBoolKind;
};

// A byte that separates tokens: 32 or less read as a signed byte, so every byte from 128 up too.
constexpr bool isColladaSeparator(char c)
{
    return static_cast<signed char>(c) <= 32;
}

// Converts one complete token of n bytes (n > 0).
template <typename Kind> typename Kind::Value convertColladaToken(const char* token, size_t n);

// A float of the document's text: a decimal number read exactly (as strtod reads it); a number
// written with a decimal comma ("10,964745", as some exporters write under some locales) read as
// the exporter meant, the first of a document reported once; anything else as atof reads it.
float colladaFloat(const char* token, size_t n);
// The same for a terminated text (0 for null).
float colladaFloat(const char* text);
// Forgets that the document being read reported a decimal comma: called as a parse starts.
void resetDecimalCommaReport();

// The fixed-count parser: one piece of content (a null text ends the content) into the slots
// [first, end), in order, through the element's carry; tokens beyond the last slot are ignored.
template <typename Kind>
void parseStaticValues(daeElement* element, const char* text, size_t length, typename Kind::Value* first,
                       typename Kind::Value* end);
// The growable-list parser: every token of the piece appended to the list, at most `limit` values.
template <typename Kind>
void parseValueList(daeElement* element, const char* text, size_t length,
                    std::vector<typename Kind::Value>& list, uint64_t limit = UINT64_MAX);

// Appends n bytes to a terminated text from the small-block pool that grows as pieces arrive; false
// (text unchanged) without memory.
bool appendText(char*& text, size_t& length, size_t& capacity, const char* piece, size_t n);

// The most values a list reserves before they arrive: a count attribute is a claim of the file.
constexpr uint64_t kMaxReservedValues = uint64_t{1} << 20;

// Content kept as text.
class daeElementWithStringContent : public daeElement
{
public:
    using daeElement::daeElement;
    ~daeElementWithStringContent() override;

    void appendContent(const char* text, size_t length) override;
    // The content, or the empty text.
    const char* getContent() const { return content != nullptr ? content : ""; }

private:
    char* content = nullptr;
    size_t contentLength = 0;
    size_t contentCapacity = 0;
};

// Content kept as N values (zero until they arrive; values beyond N are ignored).
template <typename V, int N> class daeElementWithStaticContent : public daeElement
{
public:
    using daeElement::daeElement;

    void appendContent(const char* text, size_t length) override
    {
        parseStaticValues<typename daeKindOf<V>::Kind>(this, text, length, values, values + N);
    }
    const V* getValues() const { return values; }
    static constexpr int kValueCount = N;

protected:
    V values[N] = {};
};

// Content kept as a growable list of values, reserved once, before the first value, to the count the
// element expects (at most kMaxReservedValues).
template <typename V> class daeElementWithDynamicContent : public daeElement
{
public:
    using daeElement::daeElement;

    void appendContent(const char* text, size_t length) override
    {
        if (values.capacity() == 0) {
            const uint64_t expected = getExpectedCount();
            if (expected > 0) {
                values.reserve(expected < kMaxReservedValues ? expected : kMaxReservedValues);
            }
        }
        parseValueList<typename daeKindOf<V>::Kind>(this, text, length, values);
    }
    // The number of values the element expects, used only to reserve storage.
    virtual uint64_t getExpectedCount() const = 0;
    const std::vector<V>& getValues() const { return values; }

private:
    std::vector<V> values;
};

// Content that is a reference to another element.
class daeElementWithLinkContent : public daeElement
{
public:
    using daeElement::daeElement;

    void appendContent(const char* text, size_t length) override;
    const daeElementLinkContent& getLink() const { return link; }

private:
    daeElementLinkContent link;
};

} // namespace Ruviv
