#pragma once

#include "platform/math/types.h"
#include "platform/toolkit/sprite_font.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vantor {

// Texts queued during a frame and drawn over it at the end of the frame.
class TextOverlay {
public:
    struct QueuedText {
        std::string text;
        float2 position;
        float4 colour;
    };

    // Loads a sprite font once per path. False, with an error line in the log, when the file
    // cannot be read or is not a valid sprite font; nothing is drawn while no font is loaded.
    bool loadFont(const std::string& path);
    bool hasFont() const { return !fonts.empty(); }
    // The font queued texts are drawn with: the first one loaded, null while there is none.
    const SpriteFont* font() const { return fonts.empty() ? nullptr : fonts.front().second.get(); }
    void addText(std::string text, float2 position, float4 colour);
    // The texts queued since the last frame was drawn.
    const std::vector<QueuedText>& queuedTexts() const { return queue; }
    // Draws the queued texts and empties the queue.
    void drawQueued();

private:
    // In load order, keyed by path.
    std::vector<std::pair<std::string, std::unique_ptr<SpriteFont>>> fonts;
    std::vector<QueuedText> queue;
};

} // namespace Vantor
