#pragma once

#include "image.h"

#include <string>
#include <vector>

namespace AssetGen {

enum class DdsHeader {
    Legacy,   // the classic header with RGBA channel masks
    Extended, // the classic header followed by the extension block naming DXGI format 28
};

// Writes a 2D RGBA8 texture with the given mip chain (level 0 first). False when the file
// cannot be written.
bool writeDds(const std::string& path, const std::vector<Image>& mips, DdsHeader header);

} // namespace AssetGen
