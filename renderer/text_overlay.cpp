#include "renderer/text_overlay.h"

#include "app/base_application.h"
#include "graphics/graphics_device.h"

#include <algorithm>
#include <exception>

namespace Vantor {

TextOverlay::TextOverlay(GraphicsDevice& graphicsDevice) : device(&graphicsDevice) {
    if (!device->context.immediateContext)
        return;
    try {
        spriteBatch = std::make_unique<SpriteBatch>(device->context.immediateContext.get());
    } catch (const std::exception& error) {
        logError(std::string("Unable to create the sprite batch:  ") + error.what());
    }
}

TextOverlay::~TextOverlay() = default;

bool TextOverlay::loadFont(const std::string& path) {
    if (std::ranges::any_of(fonts, [&](const auto& entry) { return entry.first == path; }))
        return true;
    try {
        ID3D11Device* target = device ? device->device.get() : nullptr;
        fonts.emplace_back(path, target ? std::make_unique<SpriteFont>(target, path)
                                        : std::make_unique<SpriteFont>(path));
    } catch (const std::exception&) {
        logError("Unable to load font:  " + path);
        return false;
    }
    return true;
}

void TextOverlay::addText(std::string text, float2 position, float4 colour) {
    if (hasFont())
        queue.push_back({std::move(text), position, colour});
}

void TextOverlay::drawQueued() {
    if (spriteBatch && !queue.empty())
        drawTexts();
    queue.clear();
    if (device && device->context.immediateContext) {
        device->context.immediateContext->ClearState();
        device->context.resetShadow();
    }
}

void TextOverlay::drawTexts() {
    const SpriteFont& drawingFont = *font();
    spriteBatch->setViewport(device->viewport);
    spriteBatch->begin();
    for (const QueuedText& entry : queue)
        drawingFont.drawString(*spriteBatch, entry.text, entry.position, entry.colour);
    spriteBatch->end();
}

} // namespace Vantor
