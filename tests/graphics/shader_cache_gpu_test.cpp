#include "graphics/graphics_device.h"
#include "support/device_application.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Vantor::Testing {
namespace {

using Messages = std::vector<std::string>;
namespace fs = std::filesystem;

class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(application.start());
        fs::copy_file("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso", folder / "Pos1_VS.cso");
        fs::copy_file("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso",
                      folder / "PosHLoadTex_PS.cso");
    }

    std::string path(const std::string& name) { return (folder / name).string(); }

    DeviceTestApplication application;
    ShaderCache& cache = application.device.shaders;
    TempFolder folder;
};

TEST_F(ShaderCacheTest, SamePathGivesTheSameEntryAndReadsTheFileOnce) {
    VertexShaderEntry* first = cache.getVertexShader(path("Pos1_VS.cso"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->shader);
    EXPECT_EQ(first->bytecodeLength, fs::file_size(folder / "Pos1_VS.cso"));
    EXPECT_EQ(first->bytecode.size(), first->bytecodeLength);
    fs::remove(folder / "Pos1_VS.cso");
    EXPECT_EQ(cache.getVertexShader(path("Pos1_VS.cso")), first);
    PixelShaderEntry* pixel = cache.getPixelShader(path("PosHLoadTex_PS.cso"));
    ASSERT_NE(pixel, nullptr);
    EXPECT_TRUE(pixel->shader);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(ShaderCacheTest, PathsAreComparedExactly) {
    VertexShaderEntry* plain = cache.getVertexShader(path("Pos1_VS.cso"));
    VertexShaderEntry* doubledSeparator =
        cache.getVertexShader(folder.path().string() + "//Pos1_VS.cso");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(doubledSeparator, nullptr);
    EXPECT_NE(plain, doubledSeparator);
    EXPECT_EQ(cache.getVertexShader(path("POS1_VS.cso")), nullptr); // another file
}

TEST_F(ShaderCacheTest, MissingFileLogsTwoLinesOnceAndIsRemembered) {
    EXPECT_EQ(cache.getVertexShader(path("Missing_VS.cso")), nullptr);
    EXPECT_EQ(cache.getVertexShader(path("Missing_VS.cso")), nullptr);
    EXPECT_EQ(cache.getPixelShader(path("Missing_PS.cso")), nullptr);
    EXPECT_EQ(
        application.loggedErrors(),
        (Messages{"Failed to read compiled vertex shader data.", "Unable to get vertex shader.",
                  "Failed to read compiled pixel shader data.", "Unable to get pixel shader."}));
}

TEST_F(ShaderCacheTest, CorruptFileLogsItsLinesAndTheReasonOnceAndIsRemembered) {
    writeFile(folder / "Corrupt_VS.cso", "this is not a compiled shader");
    writeFile(folder / "Corrupt_PS.cso", std::string(64, '\0'));
    EXPECT_EQ(cache.getVertexShader(path("Corrupt_VS.cso")), nullptr);
    EXPECT_EQ(cache.getVertexShader(path("Corrupt_VS.cso")), nullptr);
    EXPECT_EQ(cache.getPixelShader(path("Corrupt_PS.cso")), nullptr);
    // A vertex shader asked for as a pixel shader is rejected by the device too.
    EXPECT_EQ(cache.getPixelShader(path("Pos1_VS.cso")), nullptr);
    const std::string vertexFailure = "Failed attempting to create vertex shader.";
    const std::string pixelFailure = "Failed attempting to create pixel shader.";
    // The device's line is followed by the graphics layer's reason.
    EXPECT_EQ(application.loggedErrors(),
              (Messages{vertexFailure,
                        "VertexShader: bytecode of 29 bytes is not a SPIR-V module (not a whole "
                        "number of 32-bit words)",
                        vertexFailure, "Unable to get vertex shader.", pixelFailure,
                        "PixelShader: bytecode of 64 bytes is not a SPIR-V module (no SPIR-V "
                        "magic number)",
                        pixelFailure, "Unable to get pixel shader.", pixelFailure,
                        "PixelShader: the module is a vertex shader, not a pixel shader",
                        pixelFailure, "Unable to get pixel shader."}));
}

TEST_F(ShaderCacheTest, ClearReleasesEverythingAndForgetsFailures) {
    EXPECT_EQ(cache.getVertexShader(path("Missing_VS.cso")), nullptr);
    ComPtr<ID3D11VertexShader> kept =
        ComPtr<ID3D11VertexShader>::share(cache.getVertexShader(path("Pos1_VS.cso"))->shader.get());
    EXPECT_EQ(kept->referenceCount(), 2u);
    cache.clear();
    EXPECT_EQ(kept->referenceCount(), 1u);
    EXPECT_EQ(cache.getVertexShader(path("Missing_VS.cso")), nullptr);
    EXPECT_EQ(application.loggedErrors().size(), 4u);
}

} // namespace
} // namespace Vantor::Testing
