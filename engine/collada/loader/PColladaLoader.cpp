#include "collada/loader/PColladaLoader.h"

#include "core/PDatabase.h"
#include "scene/PRootNode.h"

namespace Ruviv {

namespace {

template <typename T> T* createNamedNode(PDatabase* database, const char* name)
{
    if (database == nullptr || name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    T* node = nullptr;
    return database->createObject(name, node) == PE_RESULT_NO_ERROR ? node : nullptr;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

PRootNode* PColladaLoader::createRootNode(PDatabase* database, const char* name)
{
    return createNamedNode<PRootNode>(database, name);
}

PResult unescapeColladaPath(const char* text, char* output)
{
    if (text == nullptr || output == nullptr) {
        return PE_RESULT_NULL_POINTER_ARGUMENT;
    }
    while (*text != '\0') {
        const char c = *text;
        if (c == '|') {
            *output++ = ':';
            ++text;
            continue;
        }
        if (c == '%' && text[1] != '\0' && text[2] != '\0') {
            const int high = hexDigit(text[1]);
            const int low = hexDigit(text[2]);
            const int byte = high * 16 + low;
            if (high >= 0 && low >= 0 && byte != 0) {
                *output++ = static_cast<char>(byte);
                text += 3;
                continue;
            }
        }
        *output++ = c;
        ++text;
    }
    *output = '\0';
    return PE_RESULT_NO_ERROR;
}

} // namespace Ruviv
