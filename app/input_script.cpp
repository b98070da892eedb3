/*
 * Turns a text script into SDL events. The text is split into lines and words, parseLine fills one
 * event per line, and the events are sorted by frame so that the player can walk them with a
 * single forward index. Parsing stops at the first bad line and reports its number. The player
 * keeps its own cursor position, because the script gives mouse moves as distances while SDL
 * events also carry absolute coordinates.
 */
#include "app/input_script.h"

#include "platform/window/window.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace Vantor {
namespace {

// The whole word must be a number that fits 64 bits: from_chars stops at the first character it
// can't use, so "12x" fails the end test, and too large a number fails on the error code. A
// leading plus sign is refused too.
bool parseInteger(const std::string& word, int64_t& value) {
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

bool parseKey(const std::string& word, uint8_t& key) {
    // For upper-case letters and digits the virtual-key code equals the ASCII code, so "A" becomes
    // 0x41.
    if (word.size() == 1 && (std::isupper(static_cast<unsigned char>(word[0])) ||
                             std::isdigit(static_cast<unsigned char>(word[0])))) {
        key = static_cast<uint8_t>(word[0]);
        return true;
    }
    // Leaves room for one or two hex digits after the prefix. from_chars takes no "0x" itself, so
    // parsing starts behind it.
    if (word.size() < 3 || word.size() > 4 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X'))
        return false;
    unsigned value = 0;
    const char* end = word.data() + word.size();
    const auto result = std::from_chars(word.data() + 2, end, value, 16);
    if (result.ec != std::errc() || result.ptr != end || value == 0 || value > 0xFF)
        return false;
    key = static_cast<uint8_t>(value);
    return true;
}

// Distances and wheel deltas stay within what a 16-bit device field carries; written as a range
// test rather than with abs, which has no answer for the most negative 64-bit value.
bool withinDeviceRange(int64_t value) {
    return value >= -32767 && value <= 32767;
}

int32_t saturatedSum(int32_t position, int32_t distance) {
    // Summed in 64 bits because a 32-bit sum could overflow; at 2147483647 a move of 10 leaves the
    // cursor where it is.
    const int64_t sum = int64_t{position} + distance;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

bool parseButton(const std::string& word, uint8_t& button) {
    if (word == "left")
        button = SDL_BUTTON_LEFT;
    else if (word == "right")
        button = SDL_BUTTON_RIGHT;
    else if (word == "middle")
        button = SDL_BUTTON_MIDDLE;
    else
        return false;
    return true;
}

// Parses one event line (comment removed, not blank); returns an error text or "".
std::string parseLine(const std::vector<std::string>& words, ScriptedInput& event) {
    using Kind = ScriptedInput::Kind;
    int64_t frame = 0;
    // words[0] exists because the caller skips blank lines.
    if (!parseInteger(words[0], frame) || frame < 0)
        return "the frame must be a whole number from 0 up";
    event.frame = static_cast<uint64_t>(frame);
    if (words.size() < 2)
        return "an event is missing after the frame";
    const std::string& verb = words[1];
    const size_t arguments = words.size() - 2;
    auto expect = [&](size_t count) { return arguments == count; };
    if (verb == "down" || verb == "up") {
        event.kind = verb == "down" ? Kind::KeyDown : Kind::KeyUp;
        // The word count is tested first, here and in the branches below, so a short line never
        // gets as far as reading a missing word.
        if (!expect(1) || !parseKey(words[2], event.key))
            return "expected a key: a code such as 0x78, or one upper-case letter or digit";
        // Refused while parsing, where the line can still be named, since playback has no way to
        // report it.
        if (Platform::sdlKeyFromVirtualKey(event.key) == SDLK_UNKNOWN)
            return "the key " + words[2] + " has no key on this platform";
    } else if (verb == "move") {
        int64_t dx = 0, dy = 0;
        if (!expect(2) || !parseInteger(words[2], dx) || !parseInteger(words[3], dy) ||
            !withinDeviceRange(dx) || !withinDeviceRange(dy))
            return "expected two whole-number distances: move DX DY";
        event.kind = Kind::Move;
        event.dx = static_cast<int32_t>(dx);
        event.dy = static_cast<int32_t>(dy);
    } else if (verb == "button") {
        if (!expect(2) || !parseButton(words[2], event.button) ||
            (words[3] != "down" && words[3] != "up"))
            return "expected: button left|right|middle down|up";
        event.kind = words[3] == "down" ? Kind::ButtonDown : Kind::ButtonUp;
    } else if (verb == "wheel") {
        int64_t delta = 0;
        if (!expect(1) || !parseInteger(words[2], delta) || !withinDeviceRange(delta))
            return "expected a whole-number wheel delta";
        event.kind = Kind::Wheel;
        event.wheelDelta = static_cast<int32_t>(delta);
    } else if (verb == "close") {
        if (!expect(0))
            return "close takes nothing after it";
        event.kind = Kind::Close;
    } else {
        return "unknown event '" + verb + "' (down, up, move, button, wheel or close)";
    }
    return {};
}

} // namespace

bool parseInputScript(const std::string& text, InputScript& script, std::string& error) {
    script.events.clear();
    // Editors may begin a UTF-8 file with a byte-order mark; it is no part of the first line.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    std::istringstream lines(text.starts_with(byteOrderMark) ? text.substr(byteOrderMark.size())
                                                             : text);
    std::string line;
    // Blank and comment lines count too, so the number in an error matches what an editor shows.
    for (int number = 1; std::getline(lines, line); ++number) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        // Extraction skips white space, including the '\r' that a Windows line end can leave
        // behind getline.
        for (std::string word; wordStream >> word;)
            words.push_back(word);
        if (words.empty())
            continue;
        ScriptedInput event;
        const std::string problem = parseLine(words, event);
        if (!problem.empty()) {
            error = "line " + std::to_string(number) + ": " + problem;
            return false;
        }
        script.events.push_back(event);
    }
    // Stable, so events of one frame keep the order of their lines: a press written before its
    // release stays before it.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const auto& a, const auto& b) { return a.frame < b.frame; });
    return true;
}

bool loadInputScript(const std::string& path, InputScript& script, std::string& error) {
    std::error_code ignored;
    // Tested first because some platforms open a folder as a stream without an error. The error
    // code overload keeps a failed query from throwing.
    if (std::filesystem::is_directory(path, ignored)) {
        error = "the input script '" + path + "' is a folder, not a file";
        return false;
    }
    std::ifstream file(path);
    if (!file) {
        error = "cannot read the input script '" + path + "'";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    if (!parseInputScript(text.str(), script, error)) {
        error = path + ", " + error;
        return false;
    }
    return true;
}

InputScriptPlayer::InputScriptPlayer(InputScript script, int32_t cursorX, int32_t cursorY)
    : script(std::move(script)), cursorX(cursorX), cursorY(cursorY) {}

void InputScriptPlayer::playFrame(uint64_t frame) {
    // next only moves forward, so an event is pushed once. If frames are skipped, say from 3 to 6,
    // the events of 4 and 5 go out with those of 6.
    for (; next < script.events.size() && script.events[next].frame <= frame; ++next) {
        SDL_Event event = toSdlEvent(script.events[next]);
        SDL_PushEvent(&event);
    }
}

SDL_Event InputScriptPlayer::toSdlEvent(const ScriptedInput& input) {
    using Kind = ScriptedInput::Kind;
    SDL_Event event{};
    switch (input.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
        event.type = input.kind == Kind::KeyDown ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = input.kind == Kind::KeyDown ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = Platform::sdlKeyFromVirtualKey(input.key);
        break;
    case Kind::Move:
        // Later button events report this position, so a click lands where the moves before it
        // led.
        cursorX = saturatedSum(cursorX, input.dx);
        cursorY = saturatedSum(cursorY, input.dy);
        event.type = SDL_MOUSEMOTION;
        event.motion.x = cursorX;
        event.motion.y = cursorY;
        event.motion.xrel = input.dx;
        event.motion.yrel = input.dy;
        break;
    case Kind::ButtonDown:
    case Kind::ButtonUp:
        event.type = input.kind == Kind::ButtonDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = input.button;
        event.button.state = input.kind == Kind::ButtonDown ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = cursorX;
        event.button.y = cursorY;
        break;
    case Kind::Wheel:
        event.type = SDL_MOUSEWHEEL;
        // wheel.y holds whole notches only; a delta smaller than one notch becomes 0 there and
        // survives in preciseY.
        event.wheel.preciseY = static_cast<float>(input.wheelDelta) / Platform::WHEEL_DELTA;
        event.wheel.y = input.wheelDelta / Platform::WHEEL_DELTA;
        break;
    case Kind::Close:
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        break;
    }
    return event;
}

} // namespace Vantor
