/*
 * Collects screen messages during a frame and draws them in one sprite batch at its end, and
 * formats pass timings as text. Fonts must be loaded before messages are queued, because each
 * entry stores the key of the first font. Drawing looks the font up again by that key.
 */
#include "renderer/text_overlay.h"

#include "graphics/graphics_device.h"
#include "platform/system/log.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace Vantor {

std::string passTimingsText(const std::vector<PassTime>& averages, ProfilingMode mode) {
    const bool synchronous = mode == ProfilingMode::Synchronous;
    std::string text = synchronous ? "Pass times (waited for, last second):\n"
                                   : "Pass times (GPU timestamps, last second):\n";
    // snprintf stops at 159 characters plus the terminator, so a long pass name is cut short. In
    // synchronous mode a pass "sky" with 1.234 and 0.5 prints as "  sky:  1.23 ms (CPU 0.50 ms)".
    char line[160];
    for (const PassTime& pass : averages) {
        if (synchronous)
            std::snprintf(line, sizeof(line), "  %s:  %.2f ms (CPU %.2f ms)\n", pass.name.c_str(),
                          pass.milliseconds, pass.cpuMilliseconds);
        else
            std::snprintf(line, sizeof(line), "  %s:  %.2f ms\n", pass.name.c_str(),
                          pass.milliseconds);
        text += line;
    }
    return text;
}

TextOverlay::TextOverlay(GraphicsDevice& graphicsDevice) : device(&graphicsDevice) {
    if (!device->context.immediateContext)
        return;
    // A failure here is logged and swallowed, leaving spriteBatch null, which drawQueuedText tests
    // before drawing.
    try {
        spriteBatch = std::make_unique<SpriteBatch>(device->context.immediateContext.get());
    } catch (const std::exception& error) {
        logError(std::string("Unable to create the sprite batch:  ") + error.what());
    }
}

TextOverlay::~TextOverlay() = default;

bool TextOverlay::loadFont(const std::string& path) {
    if (font(path))
        return true;
    try {
        ID3D11Device* target = device ? device->device.get() : nullptr;
        // The font is constructed before emplace_back runs, so a throwing load leaves the list
        // unchanged.
        fonts.emplace_back(path, target ? std::make_unique<SpriteFont>(target, path)
                                        : std::make_unique<SpriteFont>(path));
    } catch (const std::exception&) {
        logError("Unable to load font:  " + path);
        return false;
    }
    return true;
}

const SpriteFont* TextOverlay::font(const std::string& path) const {
    const auto found =
        std::ranges::find_if(fonts, [&](const auto& entry) { return entry.first == path; });
    // The font is owned through a unique_ptr, so the returned pointer survives later growth of the
    // list.
    return found == fonts.end() ? nullptr : found->second.get();
}

void TextOverlay::queueText(TextMessage message) {
    if (hasFont())
        entries.push_back(
            {fonts.front().first, std::move(message.text), message.position, message.colour});
}

void TextOverlay::drawQueuedText() {
    if (spriteBatch && !entries.empty())
        drawTexts();
    // Cleared even when nothing could be drawn, or the queue would grow from frame to frame.
    entries.clear();
    if (device && device->context.immediateContext) {
        // This runs even with no text queued, so the next frame has to bind its targets and state
        // afresh.
        device->context.immediateContext->ClearState();
        device->context.resetShadow();
    }
}

void TextOverlay::drawTexts() {
    spriteBatch->setViewport(device->viewport);
    spriteBatch->begin();
    for (const TextEntry& entry : entries)
        if (const SpriteFont* drawingFont = font(entry.fontKey))
            drawingFont->drawString(*spriteBatch, entry.text, entry.position, entry.colour);
    spriteBatch->end();
}

} // namespace Vantor
