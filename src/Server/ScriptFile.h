#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Script;
class TextFileReader;

// A movement script file as read: comma-separated lines in lower case, first "name, value" parameter
// lines up to a line whose first field is "movement", then one movement line per step (a keyword
// and its argument expressions). The content catalogue keeps one per script name; every scriptable
// object builds its own Script from it. Main thread only.
class ScriptFile
{
public:
    using Parameters = std::map<std::string, float>;
    using Line = std::vector<std::string>;

    // The most text (the characters of the fields) a script file may hold; the evaluation of its
    // expressions grows with the square of the names they define. A script is a few lines.
    static constexpr size_t kMaxTextBytes = 16384;

    // Reads "content/scripts/<name>.csv" under the game root; a file that cannot be read, or one
    // holding more than kMaxTextBytes of text (logged), gives a file without parameters and lines.
    explicit ScriptFile(const std::string& name);
    // The file of that text, under name for its diagnostics.
    static std::unique_ptr<ScriptFile> fromText(const std::string& name, std::string_view text);

    // A new script: the file's parameters, then the overrides over them; every movement line's
    // arguments evaluated over those parameters, in file order, and each line of a known keyword
    // made its action. A line with fewer arguments than its keyword needs is skipped with a log line,
    // actions past Script::kMaxActions are dropped with one, and a script without actions is logged.
    std::unique_ptr<Script> buildScript(const Parameters& overrides) const;

    const std::string& getName() const { return name; }
    const Parameters& getParameters() const { return parameters; }
    const std::vector<Line>& getMovementLines() const { return movementLines; }

private:
    ScriptFile(const std::string& name, TextFileReader& reader);
    void read(TextFileReader& reader);
    void refuseAsTooLong();

    std::string name;
    Parameters parameters;
    std::vector<Line> movementLines;
};

// Puts the movement script files behind the content catalogue's script documents, so that getScript
// reads each file once. The program calls it once at start-up.
void registerScriptLoader();
