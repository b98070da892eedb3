#include "graphics/graphics_device.h"

#include "app/base_application.h"
#include "platform/window/window.h"

namespace Vantor {

bool GraphicsDevice::initialize(Platform::Window& target) {
    const Settings& settings = gApplication->settings;
    screenWidth = settings.screenWidth;
    screenHeight = settings.screenHeight;
    clientWidth = static_cast<uint32_t>(settings.clientWidth);
    clientHeight = static_cast<uint32_t>(settings.clientHeight);
    vsync = settings.vsync;
    windowed = settings.windowed;
    window = &target;
    return true;
}

void GraphicsDevice::onResize(uint32_t width, uint32_t height) {
    if (!window)
        return;
    clientWidth = width;
    clientHeight = height;
}

void GraphicsDevice::toggleFullScreen(uint32_t width, uint32_t height) {
    if (!window)
        return;
    windowed = !windowed;
    if (SDL_Window* sdl = window->sdlWindow()) {
        SDL_SetWindowFullscreen(sdl, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (windowed)
            SDL_SetWindowSize(sdl, static_cast<int>(width), static_cast<int>(height));
    }
}

void GraphicsDevice::present() {
    screenshotRequested = false;
}

void GraphicsDevice::shutdown() {
    window = nullptr;
}

} // namespace Vantor
