#pragma once

#include <string>
#include <string_view>

namespace TestSupport {

// The start and end of an XML database file as the engine writes them: the declaration and the
// "RUVVFILE" root element of this engine version.
constexpr std::string_view kXmlFileHead =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"yes\" ?>\n"
    "<RUVVFILE version=\"2.7.0.0\" >\n";
constexpr std::string_view kXmlFileTail = "</RUVVFILE>\n";

// An XML database file holding `body` inside its root element.
inline std::string xmlFile(std::string_view body)
{
    std::string file(kXmlFileHead);
    file += body;
    file += kXmlFileTail;
    return file;
}

// xmlFile of a plain "RUVVDATABASE" element around `body`.
inline std::string xmlDatabaseFile(std::string_view body)
{
    return xmlFile("<RUVVDATABASE >\n" + std::string(body) + "</RUVVDATABASE>\n");
}

// xmlDatabaseFile of a "LIBRARY" element of that type around `body`.
inline std::string xmlLibraryFile(std::string_view type, std::string_view body)
{
    return xmlDatabaseFile("<LIBRARY type=\"" + std::string(type) + "\" >\n" + std::string(body) +
                           "</LIBRARY>\n");
}

} // namespace TestSupport
