#pragma once

#include "graphics/pass_profiler.h"
#include "platform/math/types.h"
#include "platform/toolkit/sprite_batch.h"
#include "platform/toolkit/sprite_font.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vantor {

class GraphicsDevice;

// A line of screen text: position in pixels from the top-left corner, RGBA colour.
struct TextMessage {
    std::string text;
    float2 position;
    float4 colour;
};

// A queued message with the font it is drawn in.
struct TextEntry {
    std::string fontKey;
    std::string text;
    float2 position;
    float4 colour;
};

// The timings block of the statistics text: a title naming how the times were taken, then one
// line a pass with its milliseconds (and the process CPU time where it was measured).
std::string passTimingsText(const std::vector<PassTime>& averages, ProfilingMode mode);

// Texts queued during a frame and drawn over it at the end of the frame.
class TextOverlay {
public:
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
    // The font loaded under `path`, null when there is none.
    const SpriteFont* font(const std::string& path) const;
    // Queues the message in the first font loaded; ignored while no font is loaded.
    void queueText(TextMessage message);
    // The texts queued since the last frame was drawn.
    const std::vector<TextEntry>& queuedTexts() const { return entries; }
    // Draws the queued texts in queue order onto the render target bound on the immediate
    // context, in one sprite batch, and empties the queue. Afterwards the context is cleared and
    // its shadow reset, since the batch bound its state behind the shadow's back.
    void drawQueuedText();

private:
    void drawTexts();

    GraphicsDevice* device = nullptr;
    std::unique_ptr<SpriteBatch> spriteBatch;
    // In load order, keyed by path.
    std::vector<std::pair<std::string, std::unique_ptr<SpriteFont>>> fonts;
    std::vector<TextEntry> entries;
};

} // namespace Vantor
