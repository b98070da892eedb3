// Feeds arbitrary bytes to the DDS reader. Besides the sanitizers' checks, every accepted file
// must describe a consistent texture whose subresources lie inside the input: the first and
// last byte of each are read, so a range past the end is caught as an overflow.
#include "platform/toolkit/dds.h"

#include <cstdint>
#include <cstdlib>

using namespace Vantor::Platform;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void checkDescription(const TextureDescription& d, const uint8_t* data) {
    require(bitsPerTexel(d.format) != 0);
    require(d.width >= 1 && d.height >= 1 && d.depth >= 1 && d.mipLevels >= 1);
    require(d.subresources.size() == size_t{d.mipLevels} * d.arraySize);
    require(!d.isCube || d.arraySize % 6 == 0);
    volatile uint8_t touched = 0;
    for (const TextureSubresource& s : d.subresources) {
        require(s.size > 0 && s.size == s.slicePitch * s.depth);
        touched = touched ^ data[s.offset] ^ data[s.offset + s.size - 1];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (bool forceSrgb : {false, true}) {
        std::string problem;
        const std::optional<TextureDescription> d = parseDds(bytes, forceSrgb, &problem);
        require(d.has_value() == problem.empty());
        if (d)
            checkDescription(*d, data);
    }
    return 0;
}
