/*
 * Reads a movement script as comma-separated text and makes runnable Script objects from it. The
 * reading step fills the parameter map and then the list of movement lines, which stay as
 * unevaluated text; buildScript evaluates them anew for each script, so the same file can give
 * different actions under different overrides. The keyword table links a line's first field to the
 * action class. registerScriptLoader hands the content catalogue the functions that create and
 * destroy the files.
 */
#include "Server/ScriptFile.h"

#include "Foundation/ContentPaths.h"
#include "Foundation/ExpressionParser.h"
#include "Foundation/Log.h"
#include "Foundation/StringUtils.h"
#include "Foundation/TextFileReader.h"
#include "Presentation/ContentManager.h"
#include "Server/Script.h"

namespace {

using Arguments = std::vector<float>;

// The keywords of the movement lines, how many arguments each needs and the action it makes of them.
struct Keyword
{
    // Lower case, since read has the text lowered before findKeyword compares it exactly.
    const char* word;
    // The least number that make may be called with: it indexes args without a check, and
    // buildScript tests the size first.
    size_t arguments;
    std::unique_ptr<ScriptAction> (*make)(const Arguments& args);
};
constexpr Keyword kKeywords[] = {
    {"jump", 2,
     [](const Arguments& args) -> std::unique_ptr<ScriptAction> {
         return std::make_unique<JumpAction>(args[0], args[1]);
     }},
    {"wait", 1,
     [](const Arguments& args) -> std::unique_ptr<ScriptAction> {
         return std::make_unique<WaitAction>(args[0]);
     }},
    {"recenter", 0,
     [](const Arguments&) -> std::unique_ptr<ScriptAction> { return std::make_unique<RecenterAction>(); }},
    {"move", 2,
     [](const Arguments& args) -> std::unique_ptr<ScriptAction> {
         return std::make_unique<MoveAction>(args[0], args[1]);
     }},
};

const Keyword* findKeyword(const std::string& word)
{
    for (const Keyword& keyword : kKeywords) {
        if (word == keyword.word) {
            return &keyword;
        }
    }
    return nullptr;
}

ScriptFile* loadScriptFile(const std::string& name)
{
    return new ScriptFile(name);
}

void destroyScriptFile(ScriptFile* file)
{
    delete file;
}

} // namespace

ScriptFile::ScriptFile(const std::string& name) : name(name)
{
    TextFileReader reader(getScriptPath(name));
    read(reader);
}

ScriptFile::ScriptFile(const std::string& name, TextFileReader& reader) : name(name)
{
    read(reader);
}

std::unique_ptr<ScriptFile> ScriptFile::fromText(const std::string& name, std::string_view text)
{
    TextFileReader reader = TextFileReader::fromText(text);
    // The constructor that takes a reader is private, so std::make_unique could not call it.
    return std::unique_ptr<ScriptFile>(new ScriptFile(name, reader));
}

void ScriptFile::read(TextFileReader& reader)
{
    reader.setLowerCase();
    // Counts over both loops, so the limit holds for the parameter and movement parts together.
    size_t text = 0;
    // The fields' characters and one for each separator.
    auto tooLong = [&text](const Line& fields) {
        for (const std::string& field : fields) {
            // The fields "wait" and "2" count (4 + 1) + (1 + 1) = 7.
            text += field.size() + 1;
        }
        return text > kMaxTextBytes;
    };
    while (!reader.isEof()) {
        const Line fields = reader.readCsvLine();
        if (tooLong(fields)) {
            refuseAsTooLong();
            return;
        }
        if (fields.empty()) {
            continue;
        }
        // The line itself is used up here, so the second loop starts with the one after it;
        // without such a line the first loop runs to the end and there are no movement lines.
        if (fields[0] == "movement") {
            break;
        }
        if (!fields[0].empty() && fields.size() >= 2) {
            // A name given twice keeps its last value.
            parameters[fields[0]] = stringToFloat(fields[1]);
        }
    }
    while (!reader.isEof()) {
        Line fields = reader.readCsvLine();
        if (tooLong(fields)) {
            refuseAsTooLong();
            return;
        }
        // Lines without fields are left out, so buildScript may read line[0] without a test.
        if (!fields.empty()) {
            movementLines.push_back(std::move(fields));
        }
    }
}

void ScriptFile::refuseAsTooLong()
{
    // What was read before the limit goes too; otherwise buildScript would work from half a
    // script.
    parameters.clear();
    movementLines.clear();
    Log::write("SCRIPT: " + name + " holds more than " + std::to_string(kMaxTextBytes) +
               " bytes of text; refused");
}

// Every argument is evaluated, also on lines that make no action: an expression may assign a variable
// that later lines read.
std::unique_ptr<Script> ScriptFile::buildScript(const Parameters& overrides) const
{
    auto script = std::make_unique<Script>();
    for (const auto& [key, value] : parameters) {
        script->setParameter(key, value);
    }
    for (const auto& [key, value] : overrides) {
        script->setParameter(key, value);
    }
    ExpressionParser parser;
    // Defined only after the overrides are in, so expressions see the final values: with speed 2
    // in the file and 5 in the overrides, the argument "speed" evaluates to 5.
    for (const auto& [key, value] : script->getParameters()) {
        parser.defineVariable(key, value);
    }
    bool droppedLogged = false;
    Arguments args;
    for (size_t i = 0; i < movementLines.size(); ++i) {
        const Line& line = movementLines[i];
        args.clear();
        for (size_t f = 1; f < line.size(); ++f) {
            args.push_back(float(parser.parse(line[f])));
        }
        const Keyword* keyword = findKeyword(line[0]);
        if (keyword == nullptr) {
            continue;
        }
        if (args.size() < keyword->arguments) {
            // The number counts the kept movement lines from 1, not the lines of the file.
            Log::write("SCRIPT: " + name + ": movement line " + std::to_string(i + 1) + " (\"" +
                       keyword->word + "\") has " + std::to_string(args.size()) + " of its " +
                       std::to_string(keyword->arguments) + " arguments; skipped");
            continue;
        }
        if (script->getActionCount() >= Script::kMaxActions) {
            if (!droppedLogged) {
                droppedLogged = true;
                Log::write("SCRIPT: " + name + ": actions past the " + std::to_string(Script::kMaxActions) +
                           "th dropped");
            }
            continue;
        }
        script->addAction(keyword->make(args));
    }
    if (script->getActionCount() == 0) {
        Log::write("SCRIPT: " + name + " has no actions; its objects stand still");
    }
    return script;
}

void registerScriptLoader()
{
    DocumentLoader<ScriptFile> loader;
    loader.load = loadScriptFile;
    loader.destroy = destroyScriptFile;
    ContentManager::getInstance().setScriptLoader(loader);
}
