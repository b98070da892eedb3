// The texture cache on a real device: names, ids, the default and one-pixel textures, files
// through the DDS and image readers, failures logged once, and use from two threads.

#include "graphics/graphics_device.h"
#include "graphics/texture_cache.h"
#include "support/device_application.h"
#include "support/gpu_support.h"

#include <stb/stb_image_write.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace Vantor::Testing {
namespace {

using Messages = std::vector<std::string>;

// Googletest builds a new fixture object for each test, so every test gets its own application,
// device and cache. The exact cache.size() values and empty error logs expected below rely on
// nothing else having used that cache.
class TextureCacheTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so no test touches a device
    // that did not start.
    void SetUp() override { ASSERT_TRUE(application.start()); }

    // GetResource hands out a reference of its own, which `resource` releases on return, so the
    // result has to take another through share. The cast is unchecked and holds only for views of
    // 2D textures. The view must not be null, which is why the tests assert on it first.
    static ComPtr<ID3D11Texture2D> textureOf(ID3D11ShaderResourceView* view) {
        ComPtr<ID3D11Resource> resource;
        view->GetResource(resource.put());
        return ComPtr<ID3D11Texture2D>::share(static_cast<ID3D11Texture2D*>(resource.get()));
    }
    static D3D11_TEXTURE2D_DESC describe(ID3D11ShaderResourceView* view) {
        D3D11_TEXTURE2D_DESC desc{};
        textureOf(view)->GetDesc(&desc);
        return desc;
    }
    // The b, g, r bytes of a one-pixel texture.
    std::array<uint8_t, 3> bgr(ID3D11ShaderResourceView* view) {
        // The bytes are read back through the immediate context, so this belongs on the thread
        // that uses the context. at() throws on a short read, which fails the test instead of
        // reading past the end.
        const std::vector<uint8_t> bytes = readTexture(
            device.device.get(), device.context.immediateContext.get(), textureOf(view).get());
        return {bytes.at(0), bytes.at(1), bytes.at(2)};
    }

    // Members are initialised in the order they are declared, so application must stay first: the
    // two references below it point into it. They are bound before SetUp calls start(), so start()
    // must keep the same device and cache objects.
    DeviceTestApplication application;
    GraphicsDevice& device = application.device;
    TextureCache& cache = device.textureCache();
};

TEST_F(TextureCacheTest, DefaultTexturesHaveTheirColourAndColourSpace) {
    // The expected bytes are blue first: the normal map's {255, 128, 128} is r 128, g 128, b 255,
    // which decodes to about (0, 0, 1), a normal that leaves the surface unbent.
    const struct {
        const std::wstring& name;
        std::array<uint8_t, 3> bgr;
        DXGI_FORMAT format;
    } defaults[] = {
        {DefaultTextures::diffuse, {240, 240, 240}, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB},
        {DefaultTextures::specular, {59, 59, 59}, DXGI_FORMAT_B8G8R8X8_UNORM_SRGB},
        {DefaultTextures::roughness, {217, 217, 217}, DXGI_FORMAT_B8G8R8X8_UNORM},
        {DefaultTextures::normal, {255, 128, 128}, DXGI_FORMAT_B8G8R8X8_UNORM},
    };
    std::set<uint16_t> ids;
    for (const auto& expected : defaults) {
        SCOPED_TRACE(narrowBytes(expected.name));
        // The caller's sRGB choice does not matter for defaults.
        const bool linear = expected.format == DXGI_FORMAT_B8G8R8X8_UNORM;
        // The flag asks for sRGB, so passing `linear` requests the opposite of the expected
        // format: roughness expects a linear texture and is asked for with true.
        const TextureBinding binding = cache.getTexture(expected.name, linear);
        ASSERT_TRUE(binding.view);
        EXPECT_EQ(describe(binding.view).Format, expected.format);
        EXPECT_EQ(bgr(binding.view), expected.bgr);
        EXPECT_EQ(cache.getTexture(expected.name, true), binding);
        EXPECT_EQ(cache.nameOf(binding.view), expected.name);
        ids.insert(binding.textureId);
    }
    // Each name was requested twice, so four ids and four entries show that the second request
    // added nothing.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(cache.size(), 4u);
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(TextureCacheTest, SolidColoursAreNamedByTheirBytesAndShared) {
    // The textures are made while this array is initialised, so all of them exist before the first
    // check. Float channels are clamped to 0..1, scaled by 255 and truncated: 0.5 gives 127.5 and
    // so 127, 0.25 gives 63.75 and so 63, 1.5 gives 255, and -1 and NaN give 0. An alpha of 255
    // selects the X8 format, the alpha of 4 the A8 one.
    const struct {
        TextureBinding binding;
        std::wstring name;
        DXGI_FORMAT format;
        std::array<uint8_t, 3> bgr;
    } cases[] = {
        {cache.getColorTexture(255, 0, 0),
         L"_vn_generated_texture_map_r255_g0_b0_a255_srgb1",
         DXGI_FORMAT_B8G8R8X8_UNORM_SRGB,
         {0, 0, 255}},
        {cache.getSolidColorTexture(1, 2, 3, 4, true),
         L"_vn_generated_texture_map_r1_g2_b3_a4_srgb1",
         DXGI_FORMAT_B8G8R8A8_UNORM_SRGB,
         {3, 2, 1}},
        {cache.getSolidColorTexture(1, 2, 3, 4, false),
         L"_vn_generated_texture_map_r1_g2_b3_a4_srgb0",
         DXGI_FORMAT_B8G8R8A8_UNORM,
         {3, 2, 1}},
        {cache.getGreyTexture(1.5f),
         L"_vn_generated_texture_map_r255_g255_b255_a255_srgb0",
         DXGI_FORMAT_B8G8R8X8_UNORM,
         {255, 255, 255}},
        {cache.getGreyTexture(0.5f),
         L"_vn_generated_texture_map_r127_g127_b127_a255_srgb0",
         DXGI_FORMAT_B8G8R8X8_UNORM,
         {127, 127, 127}},
        {cache.getGreyTexture(std::nanf("")),
         L"_vn_generated_texture_map_r0_g0_b0_a255_srgb0",
         DXGI_FORMAT_B8G8R8X8_UNORM,
         {0, 0, 0}},
        {cache.getLinearColorTexture(-1.0f, 0.25f, 2.0f),
         L"_vn_generated_texture_map_r0_g63_b255_a255_srgb0",
         DXGI_FORMAT_B8G8R8X8_UNORM,
         {255, 63, 0}},
        {cache.getWhiteTexture(),
         L"_vn_generated_texture_map_r255_g255_b255_a255_srgb1",
         DXGI_FORMAT_B8G8R8X8_UNORM_SRGB,
         {255, 255, 255}},
    };
    std::set<uint16_t> ids;
    for (const auto& c : cases) {
        SCOPED_TRACE(narrowBytes(c.name));
        ASSERT_TRUE(c.binding.view);
        EXPECT_EQ(cache.nameOf(c.binding.view), c.name);
        EXPECT_EQ(describe(c.binding.view).Format, c.format);
        EXPECT_EQ(describe(c.binding.view).MipLevels, 1u);
        EXPECT_EQ(bgr(c.binding.view), c.bgr);
        ids.insert(c.binding.textureId);
    }
    // The colour space is part of the name, so white in sRGB and grey 1.5 in linear hold the same
    // bytes and still count as two textures.
    EXPECT_EQ(ids.size(), std::size(cases));
    EXPECT_EQ(cache.getColorTexture(255, 0, 0), cases[0].binding);
    // A generated name is found like a file name, and the stored sRGB entry is returned although
    // the flag asks for linear.
    EXPECT_EQ(cache.getTexture(cases[0].name, false), cases[0].binding);
    EXPECT_EQ(cache.size(), std::size(cases));
    EXPECT_EQ(cache.nameOf(nullptr), L"");
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(TextureCacheTest, FilesLoadOnceUnderTheirName) {
    const std::wstring white = L"Assets/Textures/white.dds";
    const TextureBinding first = cache.getTexture(white, true);
    ASSERT_TRUE(first.view);
    EXPECT_EQ(describe(first.view).Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    // A second request with the other colour space still gets the first result.
    EXPECT_EQ(cache.getTexture(white, false), first);

    // The extension picks the reader whatever its letter case.
    const std::filesystem::path folder = application.folder.path();
    // The copies have paths the cache has not seen, so each is a real load and not a hit on the
    // entry for white.dds.
    for (const char* name : {"a.Dds", "b.DDS"})
        std::filesystem::copy_file("Assets/Textures/white.dds", folder / name);
    const uint8_t pixels[2 * 2 * 4] = {255, 0, 0,   255, 0,   255, 0,   255,
                                       0,   0, 255, 255, 255, 255, 255, 128};
    // The last argument is the row stride: 2 pixels of 4 bytes are 8.
    ASSERT_TRUE(stbi_write_png((folder / "c.png").string().c_str(), 2, 2, 4, pixels, 8));
    for (const char* name : {"a.Dds", "b.DDS", "c.png"}) {
        SCOPED_TRACE(name);
        const TextureBinding loaded = cache.getTexture(widenBytes((folder / name).string()), false);
        ASSERT_TRUE(loaded.view);
        EXPECT_EQ(describe(loaded.view).Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    }
    // The loop already cached this name as linear, so asking for sRGB here returns that same
    // texture.
    const TextureBinding png = cache.getTexture(widenBytes((folder / "c.png").string()), true);
    const std::vector<uint8_t> read = readTexture(
        device.device.get(), device.context.immediateContext.get(), textureOf(png.view).get());
    // Only the first 2 * 2 * 4 = 16 bytes are compared, so the read must return at least that
    // many. The alpha of 128 in the last pixel shows that alpha comes through unchanged.
    EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 16),
              std::vector<uint8_t>(pixels, pixels + 16));
    EXPECT_TRUE(application.loggedErrors().empty());
}

TEST_F(TextureCacheTest, UnreadableFilesAreReportedOnceAndCachedEmpty) {
    const std::filesystem::path folder = application.folder.path();
    // The file has the right magic and, at 204 bytes, is longer than the magic and header (4 +
    // 124), so it has to be refused for the nonsense in its header fields.
    writeFile(folder / "lying.dds", std::string("DDS ") + std::string(200, '\x7f'));
    writeFile(folder / "noise.png", "not an image");
    const std::string names[] = {"Assets/Textures/missing.dds", (folder / "lying.dds").string(),
                                 (folder / "noise.png").string()};
    Messages expected;
    for (const std::string& name : names) {
        const TextureBinding first = cache.getTexture(widenBytes(name), true);
        EXPECT_FALSE(first.view);
        EXPECT_NE(first.textureId, 0) << name; // a failed load still takes an id
        EXPECT_EQ(cache.getTexture(widenBytes(name), false), first);
        // loadTextureFile does not consult the cache, so it tries the file again and logs a second
        // line, while the repeated getTexture above stays silent. That makes two equal lines per
        // name.
        EXPECT_FALSE(cache.loadTextureFile(widenBytes(name), true));
        expected.push_back("Unable to open texture file '" + name + "'");
        expected.push_back(expected.back());
    }
    EXPECT_EQ(application.loggedErrors(), expected);
}

TEST_F(TextureCacheTest, ClearReleasesEveryTexture) {
    const TextureBinding red = cache.getColorTexture(255, 0, 0);
    // This second reference keeps the view alive through clear(), so its count can still be read.
    // The count of 2 is the cache's and this one: a TextureBinding holds no reference, so a
    // binding kept past clear() needs one taken like this.
    const ComPtr<ID3D11ShaderResourceView> kept = ComPtr<ID3D11ShaderResourceView>::share(red.view);
    EXPECT_EQ(kept->referenceCount(), 2u);
    cache.clear();
    EXPECT_EQ(kept->referenceCount(), 1u);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_NE(cache.getColorTexture(255, 0, 0).textureId, red.textureId);
}

// Two threads asking for the same names get one texture per name.
TEST_F(TextureCacheTest, ConcurrentRequestsShareOneTexturePerName) {
    // Each thread fills its own vector in the same order, so the cache is the only shared object
    // and the two results can be compared element by element.
    const auto request = [this](std::vector<TextureBinding>& out) {
        for (int round = 0; round < 20; ++round) {
            out.push_back(cache.getTexture(DefaultTextures::normal, false));
            out.push_back(cache.getGreyTexture(static_cast<float>(round) / 19.0f));
            out.push_back(cache.getTexture(L"Assets/Textures/red.dds", true));
        }
    };
    std::vector<TextureBinding> first, second;
    std::thread other([&] { request(first); });
    request(second);
    // The join must come before `first` is read, since the other thread writes it until then.
    other.join();
    EXPECT_EQ(first, second);
    std::set<uint16_t> ids;
    for (const TextureBinding& binding : first) {
        EXPECT_TRUE(binding.view);
        ids.insert(binding.textureId);
    }
    // The 20 grey levels lie about 13.4 byte steps apart (255 / 19), so none fall together; with
    // the normal and red textures that makes 22.
    EXPECT_EQ(ids.size(), 22u);
    EXPECT_EQ(cache.size(), 22u);
    EXPECT_TRUE(application.loggedErrors().empty());
}

// Counts the halvings down to 1, rounding down, plus the top level: 256 gives 9, and 5 goes to 2
// and 1 and gives 3.
uint32_t fullMipCount(uint32_t size) {
    uint32_t levels = 1;
    for (; size > 1; size /= 2)
        ++levels;
    return levels;
}

TEST_F(TextureCacheTest, EveryGeneratedTextureLoadsWithItsFullMipChain) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("Assets/Textures")) {
        if (entry.path().extension() != ".dds")
            continue;
        SCOPED_TRACE(entry.path().string());
        const TextureBinding binding = cache.getTexture(widenBytes(entry.path().string()), true);
        ASSERT_TRUE(binding.view);
        const D3D11_TEXTURE2D_DESC desc = describe(binding.view);
        EXPECT_EQ(desc.MipLevels, fullMipCount(std::max(desc.Width, desc.Height)));
        EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
        ++count;
    }
    // Without a lower bound, a folder with no .dds files would pass without checking anything.
    EXPECT_GE(count, 18u);
    EXPECT_TRUE(application.loggedErrors().empty());
}

} // namespace
} // namespace Vantor::Testing
