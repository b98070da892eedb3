/*
 * Turns the argument list into run options in one pass from left to right. An option that takes a
 * value consumes the next argument whatever it looks like, so "--input --headless" names a file
 * called "--headless". The first error or help request ends the pass, and what earlier arguments
 * stored in the options stays there. A repeated option overwrites its earlier value.
 */
#include "demo/command_line.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>

const char* const commandLineHelp =
    "Usage: vantor_demo [options]\n"
    "Runs the Vantor demonstration from a directory holding its data (Shaders/, Assets/).\n"
    "\n"
    "Options:\n"
    "  --headless       run without a window, rendering offscreen; the scene finishes\n"
    "                   loading before the first frame\n"
    "  --frames N       stop after N frames (exit code 0)\n"
    "  --fixed-dt S     make every frame time S seconds and show the measured stage\n"
    "                   times as 0, for reproducible runs\n"
    "  --input FILE     inject the input events of FILE at their frames, one a line:\n"
    "                     FRAME down KEY | FRAME up KEY | FRAME move DX DY\n"
    "                     FRAME button left|right|middle down|up | FRAME wheel DELTA\n"
    "                     FRAME close\n"
    "                   KEY is a virtual-key code in hex (0x78) or one upper-case letter\n"
    "                   or digit; '#' starts a comment\n"
    "  --profile FILE   write the milliseconds of every pass of every frame to FILE as CSV,\n"
    "                   one row a frame (each pass waited for, so the frame runs slower)\n"
    "  --help           show this text\n"
    "\n"
    "Keys: Escape quits, F3 shows the time of each pass, F5 toggles full screen, F9 takes a\n"
    "screenshot, W/S/A/D and the mouse fly the camera, the left button throws a ball.\n";

namespace {

// from_chars takes no leading blank or plus sign, and the whole text must be used up: "12" passes,
// "12x" stops before the end and fails, "0" fails the last test. The value may already have been
// written when this returns false.
bool parseCount(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && value > 0;
}

bool parseSeconds(const std::string& text, float& value) {
    const char* end = text.data() + text.size();
    // from_chars also reads "inf" and "nan" as numbers, which is why the result is tested for
    // being finite before its range.
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value) && value > 0 &&
           value <= 10.0f;
}

// Creates (or empties) the file, so that a run does not find out at its end that it cannot.
bool canWrite(const std::string& path, std::string& message) {
    if (std::ofstream(path, std::ios::trunc))
        return true;
    message = "cannot write the profile file '" + path + "': " + std::strerror(errno);
    return false;
}

} // namespace

// The options are only usable after Run. Help wins over a mistake to its right but not over one to
// its left, since nothing after the deciding argument is read.
CommandLineResult parseCommandLine(const std::vector<std::string>& arguments,
                                   DemoRunOptions& options, std::string& message) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--help" || option == "-h")
            return CommandLineResult::Help;
        if (option == "--headless") {
            options.launch.headless = true;
        } else if (option == "--frames") {
            // hasValue is tested first, so ++i never steps past the last argument; the increment
            // also makes the loop skip the value.
            if (!hasValue || !parseCount(arguments[++i], options.frameLimit)) {
                message = "--frames needs a whole number of frames above 0";
                return CommandLineResult::Error;
            }
        } else if (option == "--fixed-dt") {
            float seconds = 0;
            if (!hasValue || !parseSeconds(arguments[++i], seconds)) {
                message = "--fixed-dt needs a number of seconds above 0 and at most 10";
                return CommandLineResult::Error;
            }
            options.fixedFrameTime = seconds;
        } else if (option == "--input") {
            if (!hasValue) {
                message = "--input needs a file";
                return CommandLineResult::Error;
            }
            // Loaded into a local first, so a script that fails to load leaves the options' script
            // as it was.
            Vantor::InputScript script;
            if (!Vantor::loadInputScript(arguments[++i], script, message))
                return CommandLineResult::Error;
            options.inputScript = std::move(script);
        } else if (option == "--profile") {
            if (!hasValue) {
                message = "--profile needs a file";
                return CommandLineResult::Error;
            }
            // This empties an existing file at once, even if a later argument turns out to be
            // wrong. The increment happens here, so arguments[i] below is already the path.
            if (!canWrite(arguments[++i], message))
                return CommandLineResult::Error;
            options.profilePath = arguments[i];
        } else {
            message = "unknown option '" + option + "'";
            return CommandLineResult::Error;
        }
    }
    return CommandLineResult::Run;
}
