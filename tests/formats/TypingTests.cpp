// Typing a value into the editor as a person does, with real pointer and key events on the
// virtual display (xdotool), in two hosts that are not our code: jalv, Debian's LV2 host, on
// JACK's dummy backend, and the Standalone application. What reached the plug-in is read from
// the host: the parameter messages jalv dumps, the state the Standalone saves when it closes.

#include "XWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace pxformats;

namespace
{
// The editor's window at scale 1 (828 x 598), and where the Attack knob's value sits in it.
constexpr int editorWidth = 828, editorHeight = 598;
constexpr int attackValueX = 364, attackValueY = 447;

bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

/** A double-click or a click at (x, y), then `text` typed and a key pressed, as a person does
    it: a quick double-click, a little time to read, typing, Return or Escape. */
void typeAt (int x, int y, int clicks, const std::string& text, const char* key)
{
    run ("xdotool mousemove " + std::to_string (x) + " " + std::to_string (y) + " click --repeat " + std::to_string (clicks)
         + " --delay 80 1");
    pause (600);
    if (! text.empty())
        run ("xdotool type --delay 30 '" + text + "'");
    run (std::string ("xdotool key ") + key + " mousemove 1 1"); // no pop-up help left under the pointer
    pause (600);
}

const struct TypingCase
{
    const char* name;
    int clicks;
    const char* typed;
    const char* key;
} typingCases[] = {
    { "double-click, 300, Return", 2, "300", "Return" },
    { "double-click, 600, Escape", 2, "600", "Escape" },
    { "double-click, not a value", 2, "fast", "Return" },
    { "click, 0.45 ms, Return", 1, "0.45 ms", "Return" },
};
// What the cases leave: 300 from the first, unchanged by the next two, 450 from the last.
const std::vector<double> attackValuesSent { 300.0, 450.0 };

/** JUCE's own base-64 text of a block of bytes ("SIZE.CHARS"): six bits a character from a
    table of its own, least significant bits first. */
std::string juceBase64Decode (const std::string& text)
{
    static const std::string table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto dot = text.find ('.');
    if (dot == std::string::npos)
        return {};
    const size_t size = (size_t) std::stoul (text.substr (0, dot));
    std::string bytes (size, '\0');
    size_t bit = 0;
    for (size_t i = dot + 1; i < text.size() && bit < size * 8; ++i)
    {
        const auto value = table.find (text[i]);
        for (int b = 0; b < 6 && bit < size * 8; ++b, ++bit)
            if (value != std::string::npos && (value >> b) & 1)
                bytes[bit / 8] = (char) (bytes[bit / 8] | (1 << (bit % 8)));
    }
    return bytes;
}
} // namespace

TEST (TypingInHosts, JalvPassesWhatIsTypedInTheLv2EditorToThePlugIn)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs under xvfb-run)";

    // A JACK server of this run's own on the dummy backend, and jalv with the plug-in's editor,
    // dumping what passes between the plug-in and its editor.
    const std::string server = "pxtyping" + std::to_string (getpid());
    const auto log = scratch / "jalv.log";
    const auto env = startJackServer (server, scratch / "jackd.pid");
    run (env + "jalv.gtk3 -d -x --jack-name " + server + "-jalv " + pluginUri + " > " + quoted (log) + " 2>&1 & echo $! > "
         + quoted (scratch / "jalv.pid"));

    // JUCE's window inside jalv's: the only one of exactly the editor's size.
    const auto editor = waitForSettledWindow ("\\(has no name\\): \\(\\)(?=\\s+" + std::to_string (editorWidth) + "x"
                                              + std::to_string (editorHeight) + ")");
    if (editor.found())
    {
        for (const auto& c : typingCases)
            typeAt (editor.x + attackValueX, editor.y + attackValueY, c.clicks, c.typed, c.key);
    }
    // jalv writes its dump when it ends on an interrupt.
    run ("kill -INT $(cat " + quoted (scratch / "jalv.pid") + "); sleep 1.5; kill $(cat " + quoted (scratch / "jackd.pid")
         + ")");
    ASSERT_TRUE (editor.found()) << "no editor window in jalv";

    std::ifstream file (log);
    std::stringstream dump;
    dump << file.rdbuf();
    // Every value the plug-in reported for Attack, in order.
    const std::regex set (pluginUri + ":attack> ;\\s+patch:value \"([0-9.]+)\"");
    std::vector<double> sent;
    const auto text = dump.str();
    for (std::sregex_iterator it (text.begin(), text.end(), set), end; it != end; ++it)
        sent.push_back (std::stod ((*it)[1]));
    EXPECT_EQ (sent, attackValuesSent) << text.substr (0, 2000);
}

TEST (TypingInHosts, TheStandaloneKeepsWhatIsTyped)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (ctest runs under xvfb-run)";

    const auto settings = scratch / "home" / ".config" / "PX FET Comp.settings";
    fs::remove (settings);
    run (quoted (standaloneApp) + " > /dev/null 2>&1 & echo $! > " + quoted (scratch / "standalone-typing.pid"));
    const auto window = waitForSettledWindow ("\"PX FET Comp\": \\(\"PX FET Comp\"");
    ASSERT_TRUE (window.found()) << "no Standalone window";

    // The editor fills the window below the title bar and the notice about the muted input,
    // inside a border as wide at the sides as at the bottom.
    const int border = (window.width - editorWidth) / 2;
    const int left = window.x + border, top = window.y + window.height - border - editorHeight;
    for (const auto& c : typingCases)
        typeAt (left + attackValueX, top + attackValueY, c.clicks, c.typed, c.key);

    // Closed with its own close button (top right of its title bar), it saves the plug-in's
    // state in its settings file, the way it reopens.
    // A click that arrives while the window is still busy with the last key may go unanswered:
    // the button is pressed again (up to three times, five seconds apart) while the app runs.
    const auto running = [&] { return run ("kill -0 $(cat " + quoted (scratch / "standalone-typing.pid") + ")").status == 0; };
    for (int press = 0; press < 3 && running(); ++press)
    {
        run ("xdotool mousemove " + std::to_string (window.x + window.width - 21) + " " + std::to_string (window.y + 16)
             + " click 1");
        for (int attempt = 0; attempt < 50 && running(); ++attempt)
            pause (100);
    }
    run ("kill $(cat " + quoted (scratch / "standalone-typing.pid") + ") 2> /dev/null");

    std::ifstream file (settings);
    std::stringstream xml;
    xml << file.rdbuf();
    std::smatch state;
    const auto text = xml.str();
    ASSERT_TRUE (std::regex_search (text, state, std::regex ("name=\"filterState\" val=\"([^\"]+)\""))) << text;
    const auto saved = juceBase64Decode (state[1]);
    std::smatch attack;
    ASSERT_TRUE (std::regex_search (saved, attack, std::regex ("id=\"attack\" value=\"([0-9.]+)\""))) << saved;
    EXPECT_EQ (std::stod (attack[1]), attackValuesSent.back());
}
