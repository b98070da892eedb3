#pragma once

#include "platform/math/types.h"
#include "platform/toolkit/sprite_batch.h"
#include "platform/toolkit/sprite_font.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vantor {

class GraphicsDevice;

// Texts queued during a frame and drawn over it at the end of the frame.
class TextOverlay {
public:
    struct QueuedText {
        std::string text;
        float2 position;
        float4 colour;
    };

    // Without a device: fonts are read but nothing is ever drawn.
    TextOverlay() = default;
    // Draws on the device's immediate context. Without its sprite batch (shaders missing) the
    // overlay logs that once and draws nothing.
    explicit TextOverlay(GraphicsDevice& device);
    ~TextOverlay();
    TextOverlay(const TextOverlay&) = delete;
    TextOverlay& operator=(const TextOverlay&) = delete;

    // Loads a sprite font once per path. False, with an error line in the log, when the file
    // cannot be read or is not a valid sprite font; nothing is drawn while no font is loaded.
    bool loadFont(const std::string& path);
    bool hasFont() const { return !fonts.empty(); }
    // The font queued texts are drawn with: the first one loaded, null while there is none.
    const SpriteFont* font() const { return fonts.empty() ? nullptr : fonts.front().second.get(); }
    void addText(std::string text, float2 position, float4 colour);
    // The texts queued since the last frame was drawn.
    const std::vector<QueuedText>& queuedTexts() const { return queue; }
    // Draws the queued texts in queue order onto the render target bound on the immediate
    // context, in one sprite batch, and empties the queue. Afterwards the context is cleared and
    // its shadow reset, since the batch bound its state behind the shadow's back.
    void drawQueued();

private:
    void drawTexts();

    GraphicsDevice* device = nullptr;
    std::unique_ptr<SpriteBatch> spriteBatch;
    // In load order, keyed by path.
    std::vector<std::pair<std::string, std::unique_ptr<SpriteFont>>> fonts;
    std::vector<QueuedText> queue;
};

} // namespace Vantor
