/*
 * Copies a document up to its first zero byte and pads it.
 */
#include "xml/TinyXmlText.h"

namespace Platform {

std::string makeTinyXmlText(std::string_view bytes)
{
    // Without a zero byte find gives npos, and substr keeps everything.
    std::string text(bytes.substr(0, bytes.find('\0')));
    text.append(kTinyXmlPadding, '\0');
    return text;
}

} // namespace Platform
