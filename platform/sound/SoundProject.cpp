#include "sound/SoundProject.h"

#include "xml/TinyXmlText.h"
#include "xml/XMLNesting.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace Platform {

namespace {

// One manifest read: the project filled in and the first failure.
class ProjectReader
{
public:
    explicit ProjectReader(SoundProjectInfo& project) : project(project) {}

    bool read(const TiXmlElement* root);
    const std::string& getError() const { return error; }

private:
    bool fail(const std::string& where, const std::string& what)
    {
        error = where + ": " + what;
        return false;
    }
    bool readName(const TiXmlElement* element, const std::string& where, std::string& name);
    bool readFloat(const TiXmlElement* element, const char* attribute, float fallback, float minimum,
                   float maximum, const std::string& where, float& value);
    bool readBool(const TiXmlElement* element, const char* attribute, const std::string& where, bool& value);
    bool readReverb(const TiXmlElement* element);
    bool readGroup(const TiXmlElement* element);
    bool readEvent(const TiXmlElement* element, SoundGroupInfo& group, const std::string& where);
    bool readParameter(const TiXmlElement* element, SoundEventInfo& event, const std::string& where);
    bool readLayer(const TiXmlElement* element, SoundEventInfo& event, SoundGroupInfo& group,
                   const std::string& where);
    int findParameter(const SoundEventInfo& event, const char* name) const;

    SoundProjectInfo& project;
    std::map<std::string, int> sampleIndexes;
    size_t eventCount = 0;
    std::string error;
};

bool ProjectReader::readName(const TiXmlElement* element, const std::string& where, std::string& name)
{
    const char* text = element->Attribute("name");
    if (text == nullptr || *text == '\0')
        return fail(where, "has no name");
    if (std::strlen(text) > kMaxProjectNameLength)
        return fail(where, "has a name longer than 128 characters");
    name = text;
    return true;
}

bool ProjectReader::readFloat(const TiXmlElement* element, const char* attribute, float fallback, float minimum,
                              float maximum, const std::string& where, float& value)
{
    const char* text = element->Attribute(attribute);
    if (text == nullptr) {
        value = fallback;
        return true;
    }
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(parsed) || parsed < minimum || parsed > maximum)
        return fail(where, std::string("has a bad ") + attribute + " \"" + text + "\"");
    value = static_cast<float>(parsed);
    return true;
}

bool ProjectReader::readBool(const TiXmlElement* element, const char* attribute, const std::string& where,
                             bool& value)
{
    const char* text = element->Attribute(attribute);
    if (text == nullptr || std::strcmp(text, "false") == 0) {
        value = false;
        return true;
    }
    if (std::strcmp(text, "true") == 0) {
        value = true;
        return true;
    }
    return fail(where, std::string("has a ") + attribute + " that is neither true nor false");
}

bool ProjectReader::read(const TiXmlElement* root)
{
    if (root == nullptr || std::strcmp(root->Value(), "project") != 0)
        return fail("document", "is not a sound project");
    if (!readName(root, "project", project.name))
        return false;
    for (const TiXmlElement* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string kind = child->Value();
        if (kind == "reverb") {
            if (!readReverb(child))
                return false;
        } else if (kind == "group") {
            if (!readGroup(child))
                return false;
        } else {
            return fail("project", "has an unknown element <" + kind + ">");
        }
    }
    return true;
}

bool ProjectReader::readReverb(const TiXmlElement* element)
{
    SoundReverbInfo reverb;
    if (!readName(element, "reverb", reverb.name))
        return false;
    const std::string where = "reverb \"" + reverb.name + "\"";
    if (!readFloat(element, "delay", 0.1f, 0.001f, 2.0f, where, reverb.delay) ||
        !readFloat(element, "feedback", 0.0f, 0.0f, 0.95f, where, reverb.feedback) ||
        !readFloat(element, "wet", 0.0f, 0.0f, 1.0f, where, reverb.wet))
        return false;
    project.reverbs.push_back(std::move(reverb));
    return true;
}

bool ProjectReader::readGroup(const TiXmlElement* element)
{
    SoundGroupInfo group;
    if (!readName(element, "group", group.name))
        return false;
    const std::string where = "group \"" + group.name + "\"";
    for (const SoundGroupInfo& other : project.groups) {
        if (other.name == group.name)
            return fail(where, "is given twice");
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Value(), "event") != 0)
            return fail(where, std::string("has an unknown element <") + child->Value() + ">");
        if (++eventCount > kMaxProjectEvents)
            return fail(where, "takes the project past 4096 events");
        if (!readEvent(child, group, where))
            return false;
    }
    project.groups.push_back(std::move(group));
    return true;
}

bool ProjectReader::readEvent(const TiXmlElement* element, SoundGroupInfo& group, const std::string& where)
{
    SoundEventInfo event;
    if (!readName(element, where + " event", event.name))
        return false;
    const std::string here = where + " event \"" + event.name + "\"";
    for (const SoundEventInfo& other : group.events) {
        if (other.name == event.name)
            return fail(here, "is given twice");
    }
    if (!readFloat(element, "volume", 1.0f, 0.0f, 4.0f, here, event.volume))
        return false;
    // Parameters first, so layers and the pan may name any of them.
    for (const TiXmlElement* child = element->FirstChildElement("parameter"); child;
         child = child->NextSiblingElement("parameter")) {
        if (!readParameter(child, event, here))
            return false;
    }
    if (const char* pan = element->Attribute("pan")) {
        event.panParameter = findParameter(event, pan);
        if (event.panParameter < 0)
            return fail(here, std::string("pans by an unknown parameter \"") + pan + "\"");
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        const std::string kind = child->Value();
        if (kind == "layer") {
            if (!readLayer(child, event, group, here))
                return false;
        } else if (kind != "parameter") {
            return fail(here, "has an unknown element <" + kind + ">");
        }
    }
    group.events.push_back(std::move(event));
    return true;
}

bool ProjectReader::readParameter(const TiXmlElement* element, SoundEventInfo& event, const std::string& where)
{
    if (event.parameters.size() >= kMaxEventParameters)
        return fail(where, "has more than 32 parameters");
    SoundParameterInfo parameter;
    if (!readName(element, where + " parameter", parameter.name))
        return false;
    const std::string here = where + " parameter \"" + parameter.name + "\"";
    if (findParameter(event, parameter.name.c_str()) >= 0)
        return fail(here, "is given twice");
    constexpr float kLimit = 1.0e6f;
    if (!readFloat(element, "min", 0.0f, -kLimit, kLimit, here, parameter.minimum) ||
        !readFloat(element, "max", 1.0f, -kLimit, kLimit, here, parameter.maximum))
        return false;
    if (!(parameter.minimum < parameter.maximum))
        return fail(here, "has a minimum that is not below its maximum");
    if (!readFloat(element, "value", parameter.minimum, parameter.minimum, parameter.maximum, here,
                   parameter.initial) ||
        !readFloat(element, "keyoff", 0.0f, 0.0f, kLimit, here, parameter.keyOffSpeed))
        return false;
    event.parameters.push_back(std::move(parameter));
    return true;
}

bool ProjectReader::readLayer(const TiXmlElement* element, SoundEventInfo& event, SoundGroupInfo& group,
                              const std::string& where)
{
    if (event.layers.size() >= kMaxEventLayers)
        return fail(where, "has more than 16 layers");
    const std::string here = where + " layer";
    const char* sample = element->Attribute("sample");
    if (sample == nullptr || !isBareSoundFileName(sample))
        return fail(here, "does not name its sample by a bare file name");
    SoundLayerInfo layer;
    if (!readBool(element, "loop", here, layer.loop) ||
        !readFloat(element, "volume", 1.0f, 0.0f, 4.0f, here, layer.volume))
        return false;
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Value(), "follow") != 0)
            return fail(here, std::string("has an unknown element <") + child->Value() + ">");
        if (layer.follows.size() >= kMaxLayerFollows)
            return fail(here, "follows more than 8 parameters");
        const char* name = child->Attribute("parameter");
        SoundFollowInfo follow;
        follow.parameter = name ? findParameter(event, name) : -1;
        if (follow.parameter < 0)
            return fail(here, "follows an unknown parameter");
        if (!readBool(child, "invert", here, follow.inverted))
            return false;
        layer.follows.push_back(follow);
    }
    const auto [entry, added] = sampleIndexes.emplace(sample, static_cast<int>(project.samples.size()));
    if (added)
        project.samples.emplace_back(sample);
    layer.sample = entry->second;
    bool listed = false;
    for (int index : group.samples)
        listed = listed || index == layer.sample;
    if (!listed)
        group.samples.push_back(layer.sample);
    event.layers.push_back(std::move(layer));
    return true;
}

int ProjectReader::findParameter(const SoundEventInfo& event, const char* name) const
{
    for (size_t i = 0; i < event.parameters.size(); ++i) {
        if (event.parameters[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

bool isBareSoundFileName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxProjectNameLength || name == "." || name == "..")
        return false;
    for (char c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '.' || c == ' ' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

bool readSoundProject(std::string_view bytes, SoundProjectInfo& project, std::string& error)
{
    project = SoundProjectInfo();
    if (bytes.size() > kMaxProjectBytes) {
        error = "document: larger than 4 MiB";
        return false;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        error = "document: holds a NUL byte";
        return false;
    }
    const std::string text = Platform::makeTinyXmlText(bytes);
    // The manifest nests five levels; a deeper document would only spend the parser's stack.
    constexpr int kMaxNesting = 16;
    if (Platform::measureXmlNesting(text.c_str(), kMaxNesting) > kMaxNesting) {
        error = "document: elements nested deeper than 16 levels";
        return false;
    }
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error()) {
        error = std::string("document: ") + document.ErrorDesc();
        return false;
    }
    ProjectReader reader(project);
    if (!reader.read(document.RootElement())) {
        error = reader.getError();
        project = SoundProjectInfo();
        return false;
    }
    return true;
}

} // namespace Platform
