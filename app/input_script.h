#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vantor {

// A script of input events injected at given frames, so a run can be driven without a person.
// One event a line, "#" starts a comment:
//   FRAME down KEY | FRAME up KEY | FRAME move DX DY | FRAME button left|right|middle down|up
//   FRAME wheel DELTA | FRAME close
// KEY is a virtual-key code in hex (0x78) or one upper-case letter or digit.
struct ScriptedInput {
    enum class Kind { KeyDown, KeyUp, Move, ButtonDown, ButtonUp, Wheel, Close };
    uint64_t frame = 0;
    Kind kind = Kind::KeyDown;
    uint8_t key = 0;
    uint8_t button = 0; // SDL_BUTTON_LEFT, _MIDDLE or _RIGHT
    int32_t dx = 0, dy = 0;
    int32_t wheelDelta = 0;
};

struct InputScript {
    std::vector<ScriptedInput> events; // in frame order
};

// Parses a script; on failure `error` names the line and what is wrong with it.
bool parseInputScript(const std::string& text, InputScript& script, std::string& error);
bool loadInputScript(const std::string& path, InputScript& script, std::string& error);

// Plays a script into SDL's event queue, a frame at a time, so the events take the same path
// as a person's: translation into window messages and the application's message handling.
class InputScriptPlayer {
public:
    explicit InputScriptPlayer(InputScript script, int32_t cursorX = 0, int32_t cursorY = 0);
    // Pushes the events of `frame` (and of any earlier frame not yet played).
    void playFrame(uint64_t frame);
    bool finished() const { return next >= script.events.size(); }

private:
    SDL_Event toSdlEvent(const ScriptedInput& input);

    InputScript script;
    size_t next = 0;
    int32_t cursorX;
    int32_t cursorY;
};

} // namespace Vantor
