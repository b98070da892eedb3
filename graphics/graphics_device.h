#pragma once

#include <cstdint>

namespace Vantor {

namespace Platform {
class Window;
}

// The graphics device and swap chain of the application window. This first form has no GPU
// behind it yet: it keeps the sizes, the full-screen state and the screenshot request.
class GraphicsDevice {
public:
    GraphicsDevice() = default;
    ~GraphicsDevice() { shutdown(); }
    GraphicsDevice(const GraphicsDevice&) = delete;
    GraphicsDevice& operator=(const GraphicsDevice&) = delete;

    bool initialize(Platform::Window& window);
    void onResize(uint32_t width, uint32_t height);
    void toggleFullScreen(uint32_t width, uint32_t height);
    // Captures the frame when a screenshot is requested, then presents it.
    void present();
    void shutdown();

    bool isWindowed() const { return windowed; }

    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    bool vsync = false;
    bool windowed = true;
    bool screenshotRequested = false;

private:
    Platform::Window* window = nullptr;
};

} // namespace Vantor
