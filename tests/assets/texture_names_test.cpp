// Texture names as models made on Windows write them: backslashes, and another letter case than
// the files on disk.

#include "assets/model_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

TEST(TextureNames, BackslashesAndLetterCaseFindTheFileOnDisk) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vantor_texture_names_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "textures");
    for (const char* file : {"test.png", "textures/wall.png", "SpiderTex.jpg"})
        std::ofstream(folder / file) << "x";
    const std::string directory = folder.string() + "/";

    struct Case {
        const char* written;
        const char* found;
    };
    const Case cases[] = {
        {"test.png", "test.png"},
        {".\\SpiderTex.jpg", "./SpiderTex.jpg"},
        {"textures\\wall.png", "textures/wall.png"},
        {"TEST.PNG", "test.png"},
        {"Textures\\WALL.png", "textures/wall.png"},
        {".\\spidertex.JPG", "./SpiderTex.jpg"},
        // Nothing matches: the name comes back with its slashes turned, for the texture
        // cache's own error line.
        {"missing\\none.png", "missing/none.png"},
        {"textures\\none.png", "textures/none.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Vantor::textureFileIn(directory, c.written), c.found) << c.written;
    std::filesystem::remove_all(folder);
}

} // namespace
