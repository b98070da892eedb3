#include "renderer/text_overlay.h"

#include "app/base_application.h"

#include <algorithm>
#include <exception>

namespace Vantor {

bool TextOverlay::loadFont(const std::string& path) {
    if (std::ranges::any_of(fonts, [&](const auto& entry) { return entry.first == path; }))
        return true;
    try {
        fonts.emplace_back(path, std::make_unique<SpriteFont>(path));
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
    queue.clear();
}

} // namespace Vantor
