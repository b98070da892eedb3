#pragma once

#include <cstdint>

// Window messages in the shape of the desktop platform the engine was designed for, so the
// message handler reads as written: message numbers, wParam/lParam packing and raw-input
// packets keep their classic values and layouts.
namespace Vantor::Platform {

enum MessageId : uint32_t {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_INPUT = 0x00FF,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,
    WM_DEVICECHANGE = 0x0219,
};

inline constexpr uint64_t SIZE_RESTORED = 0;
inline constexpr uint64_t SIZE_MINIMIZED = 1;
inline constexpr uint64_t SIZE_MAXIMIZED = 2;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr int64_t KEY_REPEAT_BIT = int64_t{1} << 30;

struct Message {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

inline constexpr int64_t makeLParam(int32_t low, int32_t high) {
    return static_cast<int64_t>((static_cast<uint32_t>(high & 0xFFFF) << 16) |
                                static_cast<uint32_t>(low & 0xFFFF));
}
inline constexpr uint16_t lowWord(uint64_t value) {
    return static_cast<uint16_t>(value & 0xFFFF);
}
inline constexpr uint16_t highWord(uint64_t value) {
    return static_cast<uint16_t>((value >> 16) & 0xFFFF);
}

// Raw-input packet layout: a 24-byte header followed by the mouse record.
enum RawInputType : uint32_t { RIM_TYPEMOUSE = 0, RIM_TYPEKEYBOARD = 1, RIM_TYPEHID = 2 };

struct RawInputHeader {
    uint32_t dwType = RIM_TYPEMOUSE;
    uint32_t dwSize = 0;
    uint64_t hDevice = 0;
    uint64_t wParam = 0;
};
static_assert(sizeof(RawInputHeader) == 24);

enum RawMouseButtonFlags : uint16_t {
    RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001,
    RI_MOUSE_LEFT_BUTTON_UP = 0x0002,
    RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004,
    RI_MOUSE_RIGHT_BUTTON_UP = 0x0008,
    RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010,
    RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020,
};

struct RawMouse {
    uint16_t usFlags = 0;
    uint16_t padding = 0;
    uint16_t usButtonFlags = 0;
    uint16_t usButtonData = 0;
    uint32_t ulRawButtons = 0;
    int32_t lLastX = 0;
    int32_t lLastY = 0;
    uint32_t ulExtraInformation = 0;
};

struct RawInput {
    RawInputHeader header;
    RawMouse mouse;
};
static_assert(sizeof(RawInput) == 48);

} // namespace Vantor::Platform
