#include "renderer/text_overlay.h"

#include <fstream>

namespace Vantor {

bool TextOverlay::loadFont(const std::string& path) {
    fontLoaded = std::ifstream(path, std::ios::binary).good();
    return fontLoaded;
}

void TextOverlay::addText(std::string text, float2 position, float4 colour) {
    if (fontLoaded)
        queue.push_back({std::move(text), position, colour});
}

void TextOverlay::drawQueued() {
    queue.clear();
}

} // namespace Vantor
