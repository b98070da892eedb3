// Writes small seed files for the fuzz targets: one DDS file per layout the reader knows and
// a few well-formed model texts. Usage: vantor_fuzz_seeds <dds folder> <m3d folder>
#include "assets/m3d_text.h"
#include "platform/toolkit/dds_builder.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

using namespace Vantor::Testing;

namespace {

// Creates or overwrites one file; binary mode keeps newline bytes unchanged on platforms that
// translate them. The folder has to exist beforehand, because ofstream makes no directories.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The data lengths follow from the mip chains, so a changed size needs a new length. For example,
// rgba8_mips has 16 + 4 + 1 = 21 texels of 4 bytes, 84 in total; dxt1_mips has 4 + 1 + 1 + 1 = 7
// blocks of 8 bytes, 56 in total, since a level smaller than 4x4 still takes a whole block.
std::vector<std::pair<const char*, Dds>> ddsSeeds() {
    Dds bgra;
    bgra.masks[0] = 0xFF0000, bgra.masks[2] = 0xFF;
    Dds cubeArray = Dds().dx10(99);
    // Two array elements of six faces give the 12 blocks of 16 bytes passed as data below.
    cubeArray.misc = 4, cubeArray.arraySize = 2;
    Dds line = Dds().dx10(10).size(8, 1, 4);
    line.dimension = 2;
    return {
        {"rgba8_mips", Dds().size(4, 4, 3).data(84)},
        {"bgra8", bgra.data(64)},
        {"dxt1_mips", Dds().fourCcFormat(fourCc("DXT1")).size(8, 8, 4).data(56)},
        {"dxt5", Dds().fourCcFormat(fourCc("DXT5")).data(16)},
        {"ati2", Dds().fourCcFormat(fourCc("ATI2")).data(16)},
        {"half_float", Dds().fourCcFormat(113).data(128)},
        {"cube", cube().size(4, 4, 2).data(480)},
        {"volume", volume(4).size(4, 4, 3).data(292)},
        {"bc7_cube_array", cubeArray.data(12 * 16)},
        {"bc6h", Dds().dx10(95).size(8, 8, 2).data(80)},
        {"rgba32f_odd", Dds().dx10(2).size(3, 5, 3).data(15 * 16 + 2 * 16 + 16)},
        {"line_1d", line.data(120)},
    };
}

std::vector<std::pair<const char*, M3dText>> modelSeeds() {
    M3dText plain;
    M3dText twoClips;
    twoClips.clips.push_back({"Run", {{{"0"}, {"0.5", "1 0 0"}}, {{"0"}}}});
    M3dText bigIndices;
    // 257 and 300 do not fit in one byte and -1 is negative, so the index parser meets values
    // outside the range of a byte.
    bigIndices.vertices[1].bones = "257 -1 300 0";
    bigIndices.triangles = {"0 1 2", "2 1 0"};
    return {{"plain", plain}, {"two_clips", twoClips}, {"bone_indices", bigIndices}};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vantor_fuzz_seeds <dds folder> <m3d folder>\n";
        return 2;
    }
    // Each seed's name becomes its file name, so names must stay unique within a list or a later
    // seed replaces an earlier one.
    const std::filesystem::path ddsFolder(argv[1]), m3dFolder(argv[2]);
    for (const auto& [name, file] : ddsSeeds()) {
        const std::vector<uint8_t> bytes = file.bytes();
        write(ddsFolder / (std::string(name) + ".dds"), std::string(bytes.begin(), bytes.end()));
    }
    for (const auto& [name, file] : modelSeeds())
        write(m3dFolder / (std::string(name) + ".m3d"), file.text());
    return 0;
}
