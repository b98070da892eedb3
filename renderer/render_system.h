#pragma once

#include "renderer/text_overlay.h"

#include <cstdint>

namespace Vantor {

class GraphicsDevice;
class Scene;
struct Settings;

// Renders every camera view of a scene, then the queued texts, and presents the frame.
class RenderSystem {
public:
    RenderSystem(GraphicsDevice& device, const Settings& settings);

    void renderFrame(Scene& scene, float dt);
    void resize(uint32_t width, uint32_t height);

    TextOverlay textOverlay;

private:
    GraphicsDevice& device;
    const Settings& settings;
    uint32_t width;
    uint32_t height;
};

} // namespace Vantor
