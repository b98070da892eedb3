#pragma once

#include "platform/math/types.h"

#include <string>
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

    // False when the font file cannot be read; nothing is drawn then.
    bool loadFont(const std::string& path);
    bool hasFont() const { return fontLoaded; }
    void addText(std::string text, float2 position, float4 colour);
    // The texts queued since the last frame was drawn.
    const std::vector<QueuedText>& queuedTexts() const { return queue; }
    // Draws the queued texts and empties the queue.
    void drawQueued();

private:
    bool fontLoaded = false;
    std::vector<QueuedText> queue;
};

} // namespace Vantor
