/*
 * Each input replaces one XML file under a temporary game root, and the reader is then asked for
 * the menu "fuzz". The root must be made and set before the first input, which the initialiser
 * does once per process. The callback keeps a stack of open elements and the name of one announced
 * element whose begin is still due. A call that fits neither aborts the process, and a last check
 * after reading requires both to be empty.
 */
#include "Menus/IMenuXmlReaderCallback.h"
#include "Menus/MenuXmlAttributes.h"
#include "Menus/MenuXmlReader.h"

#include "Foundation/RootDirectory.h"

#include "core/PRuviv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

// One input: the bytes of a menu layout document, read through the layout reader into a callback that
// checks what a menu relies on: every toggle and slider is opened and closed in pairs, properly
// nested, every other element is closed under its own name, and alignments stay 0, 1 or 2.

namespace {

// Global because the exit handler takes no arguments.
std::string fuzzRoot;

void removeFuzzRoot()
{
    // With an error code, a failed removal does not throw while the process exits.
    std::error_code error;
    std::filesystem::remove_all(fuzzRoot, error);
}

class CheckingCallback : public IMenuXmlReaderCallback
{
public:
    void onButton(const MenuXmlAttributes& a) override { check(a); }
    void onText(const MenuXmlAttributes& a) override { check(a); }
    void onCredit(const MenuXmlAttributes& a) override { check(a); }
    void onMusic(const MenuXmlAttributes& a) override { check(a); }
    void onModel(const MenuXmlAttributes& a) override { check(a); }
    void onToggle(const MenuXmlAttributes& a) override { open(a, "toggle"); }
    void onSprite(const MenuXmlAttributes& a) override { check(a); }
    void onToggleBegin() override { begin("toggle"); }
    void onToggleEnd() override { close("toggle"); }
    void onSlider(const MenuXmlAttributes& a) override { open(a, "slider"); }
    void onSliderBegin() override { begin("slider"); }
    void onSliderEnd() override { close("slider"); }
    void onTheme(const MenuXmlAttributes& a) override { check(a); }
    void onOtherElement(std::string value, const MenuXmlAttributes& a) override
    {
        check(a);
        // The prefix keeps an element that is merely named "toggle" apart from a real toggle's
        // entry.
        openKinds.push_back("other:" + value);
    }
    void onOtherElementEnd(std::string value, const MenuXmlAttributes& a) override
    {
        check(a);
        close("other:" + value);
    }

    void finish() const
    {
        // This holds for broken documents too: whatever was opened must be closed by the time
        // reading returns.
        if (!openKinds.empty() || !awaitingBegin.empty()) {
            std::abort();
        }
    }

private:
    void check(const MenuXmlAttributes& a) const
    {
        // Nothing may come between an element's attributes and its begin, so a text reported right
        // after onToggle aborts.
        if (!awaitingBegin.empty() || a.halign < 0 || a.halign > 2 || a.valign < 0 || a.valign > 2) {
            std::abort();
        }
    }
    void open(const MenuXmlAttributes& a, const std::string& kind)
    {
        check(a);
        awaitingBegin = kind;
    }
    void begin(const std::string& kind)
    {
        // A begin without an announcement fails here too, as the empty name differs from the kind.
        if (awaitingBegin != kind) {
            std::abort();
        }
        awaitingBegin.clear();
        openKinds.push_back(kind);
    }
    void close(const std::string& kind)
    {
        // With toggle and then slider begun, a toggle end finds slider on top and aborts.
        if (!awaitingBegin.empty() || openKinds.empty() || openKinds.back() != kind) {
            std::abort();
        }
        openKinds.pop_back();
    }

    std::vector<std::string> openKinds;
    std::string awaitingBegin;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzRoot = (std::filesystem::temp_directory_path() / "pimlox-fuzz-menus-XXXXXX").string();
    // mkdtemp replaces the six X characters in the string's own buffer.
    if (mkdtemp(fuzzRoot.data()) == nullptr || Ruviv::initialise() != Ruviv::PE_RESULT_NO_ERROR) {
        std::abort();
    }
    std::atexit(removeFuzzRoot);
    setenv("XDG_DATA_HOME", fuzzRoot.c_str(), 1);
    std::filesystem::create_directories(fuzzRoot + "/root/content/menus");
    setRootDirectory("file:" + fuzzRoot + "/root");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // The inner scope closes the file, so all bytes are written out before the reader opens
        // it.
        std::ofstream out(fuzzRoot + "/root/content/menus/fuzz.xml", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CheckingCallback callback;
    MenuXmlReader::read("fuzz", &callback);
    callback.finish();
    return 0;
}
