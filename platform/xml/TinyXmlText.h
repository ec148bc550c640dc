#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

// Zero bytes behind the text handed to TinyXML. Its parser steps a few bytes past a cut-off
// multi-byte character or entity before it looks for the end, so those steps must land on zeros.
constexpr size_t kTinyXmlPadding = 8;

// The document's bytes up to its first zero byte (where TinyXML's parse ends anyway), then
// kTinyXmlPadding zeros: safe to hand to TinyXML's Parse as a C string, whatever the bytes are.
std::string makeTinyXmlText(std::string_view bytes);

} // namespace Platform
