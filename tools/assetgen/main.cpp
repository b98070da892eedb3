// Writes every asset the demonstration loads: textures into <folder>/Textures, models into
// <folder>/Models. Usage: vantor_assetgen <folder>
#include "scenery.h"
#include "textures.h"

#include <filesystem>
#include <iostream>

// Exits with 2 for a wrong argument count, 1 when an asset could not be written and 0 on success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vantor_assetgen <assets folder>\n";
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    const std::string textures = (root / "Textures").string();
    const std::string models = (root / "Models").string();
    // With an error_code, create_directories does not throw, and folders that already exist are no
    // error.
    std::error_code error;
    std::filesystem::create_directories(textures, error);
    std::filesystem::create_directories(models, error);

    // The first failure stops the chain; files written before it stay on disk.
    const bool written = AssetGen::writeTextures(textures) && AssetGen::writeScenery(models) &&
                         AssetGen::writeSwatFigure(models) && AssetGen::writeSoldier(models);
    if (!written) {
        std::cerr << "vantor_assetgen: could not write the assets under " << root << "\n";
        return 1;
    }
    return 0;
}
