/*
 * Loads compiled vertex and pixel shaders through a cache keyed by path, and checks what it
 * returns, logs and remembers. Working copies sit in a temporary folder, so tests can delete or
 * damage files without touching the real ones. Both successes and failures are kept until clear is
 * called, so the order of calls matters: the first request for a path does the work and logs, and
 * a repeat gives the stored answer silently. The error log is never emptied within a test, so
 * expected counts add up over the calls.
 */
#include "graphics/graphics_device.h"
#include "support/device_application.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace Vantor::Testing {
namespace {

using Messages = std::vector<std::string>;
namespace fs = std::filesystem;

class ShaderCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(application.start());
        // The source paths are relative, so the tests must run from the directory that holds
        // Shaders. A missing source makes copy_file throw and fails the test here.
        fs::copy_file("Shaders/Core/Passthrough/Vertex/Pos1_VS.cso", folder / "Pos1_VS.cso");
        fs::copy_file("Shaders/Core/Passthrough/Pixel/PosHLoadTex_PS.cso",
                      folder / "PosHLoadTex_PS.cso");
    }

    // The resulting string is both the cache key and the text after "File: " in the log, so the
    // tests build their expectations with it too.
    std::string path(const std::string& name) { return (folder / name).string(); }

    DeviceTestApplication application;
    // Bound to a member of application, so it has to be declared after it.
    ShaderCache& cache = application.device.shaders;
    TempFolder folder;
};

TEST_F(ShaderCacheTest, SamePathGivesTheSameEntryAndReadsTheFileOnce) {
    VertexShaderEntry* first = cache.getVertexShader(path("Pos1_VS.cso"));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->shader);
    // The bytecode is kept beside the shader because D3D11 needs it to create a matching input
    // layout.
    EXPECT_EQ(first->bytecodeLength, fs::file_size(folder / "Pos1_VS.cso"));
    EXPECT_EQ(first->bytecode.size(), first->bytecodeLength);
    // With the file gone, the next request can succeed only from memory.
    fs::remove(folder / "Pos1_VS.cso");
    EXPECT_EQ(cache.getVertexShader(path("Pos1_VS.cso")), first);
    PixelShaderEntry* pixel = cache.getPixelShader(path("PosHLoadTex_PS.cso"));
    ASSERT_NE(pixel, nullptr);
    EXPECT_TRUE(pixel->shader);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(ShaderCacheTest, PathsAreComparedExactly) {
    VertexShaderEntry* plain = cache.getVertexShader(path("Pos1_VS.cso"));
    // Both spellings lead to the same file, but paths are not normalised, so it is loaded twice
    // and gets two entries.
    VertexShaderEntry* doubledSeparator =
        cache.getVertexShader(folder.path().string() + "//Pos1_VS.cso");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(doubledSeparator, nullptr);
    EXPECT_NE(plain, doubledSeparator);
    // Depends on a case-sensitive file system, where this name does not exist.
    EXPECT_EQ(cache.getVertexShader(path("POS1_VS.cso")), nullptr); // another file
}

TEST_F(ShaderCacheTest, MissingFileLogsTwoLinesOnceAndIsRemembered) {
    EXPECT_EQ(cache.getVertexShader(path("Missing_VS.cso")), nullptr);
    // The repeat adds nothing to the log. Each missing file accounts for three lines, six in
    // total.
    EXPECT_EQ(cache.getVertexShader(path("Missing_VS.cso")), nullptr);
    EXPECT_EQ(cache.getPixelShader(path("Missing_PS.cso")), nullptr);
    EXPECT_EQ(
        application.loggedErrors(),
        (Messages{"Failed to read compiled vertex shader data.", "File: " + path("Missing_VS.cso"),
                  "Unable to get vertex shader.", "Failed to read compiled pixel shader data.",
                  "File: " + path("Missing_PS.cso"), "Unable to get pixel shader."}));
}

TEST_F(ShaderCacheTest, CorruptFileLogsItsLinesAndTheReasonOnceAndIsRemembered) {
    // 29 bytes is not a multiple of four, so the size check rejects it before the content matters.
    writeFile(folder / "Corrupt_VS.cso", "this is not a compiled shader");
    // 64 bytes is 16 whole words, which passes the size check and fails on the magic number
    // instead.
    writeFile(folder / "Corrupt_PS.cso", std::string(64, '\0'));
    EXPECT_EQ(cache.getVertexShader(path("Corrupt_VS.cso")), nullptr);
    EXPECT_EQ(cache.getVertexShader(path("Corrupt_VS.cso")), nullptr);
    EXPECT_EQ(cache.getPixelShader(path("Corrupt_PS.cso")), nullptr);
    // A vertex shader asked for as a pixel shader is rejected by the device too.
    EXPECT_EQ(cache.getPixelShader(path("Pos1_VS.cso")), nullptr);
    // Appears twice for each bad file: the device logs it with its reason, then the cache logs it
    // again with the path. That makes five lines a file.
    const std::string vertexFailure = "Failed attempting to create vertex shader.";
    const std::string pixelFailure = "Failed attempting to create pixel shader.";
    // The device's line is followed by the graphics layer's reason.
    EXPECT_EQ(
        application.loggedErrors(),
        (Messages{vertexFailure,
                  "VertexShader: bytecode of 29 bytes is not a SPIR-V module (not a whole "
                  "number of 32-bit words)",
                  vertexFailure, "File: " + path("Corrupt_VS.cso"), "Unable to get vertex shader.",
                  pixelFailure,
                  "PixelShader: bytecode of 64 bytes is not a SPIR-V module (no SPIR-V "
                  "magic number)",
                  pixelFailure, "File: " + path("Corrupt_PS.cso"), "Unable to get pixel shader.",
                  pixelFailure, "PixelShader: the module is a vertex shader, not a pixel shader",
                  pixelFailure, "File: " + path("Pos1_VS.cso"), "Unable to get pixel shader."}));
}

TEST_F(ShaderCacheTest, ClearReleasesEverythingAndForgetsFailures) {
    EXPECT_EQ(cache.getVertexShader(path("Missing_VS.cso")), nullptr);
    // Sharing adds a reference without taking the cache's, hence a count of 2. The test holds the
    // shader itself, not its entry, so it can look at it after the clear.
    ComPtr<ID3D11VertexShader> kept =
        ComPtr<ID3D11VertexShader>::share(cache.getVertexShader(path("Pos1_VS.cso"))->shader.get());
    EXPECT_EQ(kept->referenceCount(), 2u);
    cache.clear();
    EXPECT_EQ(kept->referenceCount(), 1u);
    // The failure was forgotten, so the file is looked for again and logs three more lines, which
    // makes six.
    EXPECT_EQ(cache.getVertexShader(path("Missing_VS.cso")), nullptr);
    EXPECT_EQ(application.loggedErrors().size(), 6u);
}

// Binary mode keeps the bytes from being translated. A file that cannot be opened gives an empty
// vector, so callers check the size.
std::vector<uint8_t> readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& file, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the data is on file before
    // the cache reads it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Offsets of the module's instructions, in bytes, after its five-word header.
std::vector<size_t> instructionStarts(const std::vector<uint8_t>& module) {
    std::vector<size_t> starts;
    // Starts after the header: 5 words of 4 bytes. An instruction's first word holds its length in
    // words in the high 16 bits and its opcode in the low 16. A word of 0x00040015 is opcode 0x15
    // with length 4, so the next start is 16 bytes on.
    for (size_t at = 20; at + 4 <= module.size();) {
        uint32_t word;
        std::memcpy(&word, &module[at], 4);
        starts.push_back(at);
        // A zero length would leave the position unchanged and loop forever.
        if (word >> 16 == 0)
            break;
        at += 4 * (word >> 16);
    }
    return starts;
}

// Damaged copies of a real pixel shader that still pass the quick structural check: cut after a
// whole instruction, or with bytes flipped inside instructions. The validator stops each one
// before the driver sees it, with the engine's lines, the reason and the file; the engine then
// goes on creating what it needs.
TEST_F(ShaderCacheTest, DamagedModulesAreStoppedBeforeTheDriver) {
    const auto pixel = readAll("Shaders/Core/AntiAliasing/FXAA/FXAAUltra_PS.cso");
    ASSERT_GT(pixel.size(), 100u);
    const auto starts = instructionStarts(pixel);
    // Cutting at an instruction start keeps the remaining instructions whole, so only a deeper
    // check notices the missing rest.
    auto halved = std::vector<uint8_t>(pixel.begin(), pixel.begin() + starts[starts.size() / 2]);
    auto flipped = pixel;
    // Words are stored low byte first, so the lengths in the high halves survive and a walk over
    // the instructions still lands on every start. Opcode byte 0x15, for example, becomes 0xEA.
    for (size_t i = 0; i < 4; ++i)
        flipped[starts[starts.size() / 2 + i]] ^= 0xFF; // the low byte of each opcode
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {{"Halved_PS.cso", halved},
                                                                  {"Flipped_PS.cso", flipped}};
    for (const auto& [name, bytes] : cases) {
        writeAll(folder / name, bytes);
        // Marks where this case's lines begin, since the log still holds those of the case before.
        const size_t before = application.loggedErrors().size();
        EXPECT_EQ(cache.getPixelShader(path(name)), nullptr) << name;
        const Messages all = application.loggedErrors();
        // Fatal, because the checks below index five lines.
        ASSERT_EQ(all.size(), before + 5) << name;
        const Messages lines(all.begin() + long(before), all.end());
        EXPECT_EQ(lines[0], "Failed attempting to create pixel shader.");
        // Searching from position 0 only tests for a prefix. The validator's own wording follows
        // it and is left uncompared.
        EXPECT_EQ(lines[1].rfind("PixelShader: the SPIR-V validator rejected the module (", 0), 0u)
            << lines[1];
        EXPECT_EQ(lines[2], "Failed attempting to create pixel shader.");
        EXPECT_EQ(lines[3], "File: " + path(name));
        EXPECT_EQ(lines[4], "Unable to get pixel shader.");
    }
    // An intact shader and a buffer still succeed, so the rejected modules left the cache and the
    // device usable.
    EXPECT_TRUE(cache.getPixelShader(path("PosHLoadTex_PS.cso")));
    EXPECT_TRUE(application.device.createConstantBuffer(64));
}

} // namespace
} // namespace Vantor::Testing
