/*
 * Hands out shader views for textures by name, making each on first request from an image file, a
 * table of default colours or a generated one-pixel colour. Files and colours share one map, and
 * colours get a name built from their channel values. Public lookups take the lock and then call
 * the private creators, which expect it to be held. Bindings carry raw view pointers, so they
 * depend on the cache keeping its entry.
 */
#include "graphics/texture_cache.h"

#include "graphics/graphics_device.h"
#include "platform/system/log.h"
#include "platform/toolkit/dds.h"
#include "platform/toolkit/image_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

namespace Vantor {

namespace {

std::atomic<uint16_t> textureIds{0};

struct DefaultColour {
    const std::wstring* name;
    uint8_t r, g, b;
    bool sRGB;
};

// The table stores the addresses of the names, so it does not depend on those strings having been
// constructed first.
const DefaultColour defaultColours[] = {
    {&DefaultTextures::diffuse, 240, 240, 240, true},
    {&DefaultTextures::specular, 59, 59, 59, true},
    {&DefaultTextures::roughness, 217, 217, 217, false},
    {&DefaultTextures::normal, 128, 128, 255, false},
};

// [0, 1] to a byte, truncating; not-a-number counts as 0.
uint8_t unitToByte(float value) {
    // Clamping leaves not-a-number unchanged, and converting that to an integer is undefined,
    // hence the early return. As an example of the truncation, 0.5 gives 127.5 and so 127.
    if (std::isnan(value))
        return 0;
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// An opaque colour takes the X8 layout, whose fourth byte is ignored and whose alpha reads as 1.
// Both layouts use four bytes per pixel in the order blue, green, red.
DXGI_FORMAT onePixelFormat(uint8_t a, bool sRGB) {
    if (sRGB)
        return a == 255 ? DXGI_FORMAT_B8G8R8X8_UNORM_SRGB : DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    return a == 255 ? DXGI_FORMAT_B8G8R8X8_UNORM : DXGI_FORMAT_B8G8R8A8_UNORM;
}

bool hasDdsExtension(const std::wstring& path) {
    // Without this check the subtraction below would wrap around for a short name and substr would
    // throw.
    if (path.size() < 4)
        return false;
    std::string extension = narrowBytes(path.substr(path.size() - 4));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".dds";
}

// The entries point into bytes rather than copying it, so that memory must live until the device
// has created the texture. Direct3D expects all mips of the first array slice, then those of the
// next.
std::vector<D3D11_SUBRESOURCE_DATA> subresourceData(const Platform::TextureDescription& texture,
                                                    const uint8_t* bytes) {
    std::vector<D3D11_SUBRESOURCE_DATA> data;
    data.reserve(texture.subresources.size());
    for (const Platform::TextureSubresource& s : texture.subresources)
        data.push_back(
            {bytes + s.offset, static_cast<UINT>(s.rowPitch), static_cast<UINT>(s.slicePitch)});
    return data;
}

// The texture of a description over `bytes`, with a full shader resource view; null when the
// device refuses either. Goes to the device directly: the caller reports the failure itself.
ComPtr<ID3D11ShaderResourceView> createTexture(ID3D11Device* device,
                                               const Platform::TextureDescription& texture,
                                               const uint8_t* bytes) {
    if (!device)
        return nullptr;
    const std::vector<D3D11_SUBRESOURCE_DATA> data = subresourceData(texture, bytes);
    ComPtr<ID3D11Resource> resource;
    if (texture.dimension == Platform::TextureDimension::Texture3D) {
        D3D11_TEXTURE3D_DESC desc;
        desc.Width = texture.width;
        desc.Height = texture.height;
        desc.Depth = texture.depth;
        desc.MipLevels = texture.mipLevels;
        desc.Format = static_cast<DXGI_FORMAT>(texture.format);
        // An immutable texture takes its content at creation and cannot be updated later, so the
        // initial data is mandatory.
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        ComPtr<ID3D11Texture3D> volume;
        if (FAILED(device->CreateTexture3D(&desc, data.data(), volume.put())))
            return nullptr;
        // Passes the one reference on to the base interface pointer without changing the count.
        resource = ComPtr<ID3D11Resource>::attach(volume.detach());
    } else {
        // One-dimensional textures become 2D textures one texel high.
        D3D11_TEXTURE2D_DESC desc;
        desc.Width = texture.width;
        desc.Height = texture.height;
        desc.MipLevels = texture.mipLevels;
        desc.ArraySize = texture.arraySize;
        desc.Format = static_cast<DXGI_FORMAT>(texture.format);
        desc.Usage = D3D11_USAGE_IMMUTABLE;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        // With the cube flag the default view created below becomes a cube view, not an array
        // view.
        desc.MiscFlags = texture.isCube ? UINT{D3D11_RESOURCE_MISC_TEXTURECUBE} : 0u;
        ComPtr<ID3D11Texture2D> surface;
        if (FAILED(device->CreateTexture2D(&desc, data.data(), surface.put())))
            return nullptr;
        resource = ComPtr<ID3D11Resource>::attach(surface.detach());
    }
    ComPtr<ID3D11ShaderResourceView> view;
    // A null description gives a view of the entire resource in its own format. The view holds a
    // reference, so the texture outlives the local pointer.
    if (FAILED(device->CreateShaderResourceView(resource.get(), nullptr, view.put())))
        return nullptr;
    return view;
}

} // namespace

uint16_t nextTextureId() {
    return ++textureIds;
}

std::wstring widenBytes(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text)
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string narrowBytes(const std::wstring& text) {
    std::string narrow;
    narrow.reserve(text.size());
    for (const wchar_t c : text)
        narrow.push_back(static_cast<char>(static_cast<unsigned char>(c & 0xFF)));
    return narrow;
}

TextureCache::TextureCache(GraphicsDevice& owner) : device(owner) {}

TextureBinding TextureCache::getTexture(const std::wstring& name, bool sRGB) {
    std::lock_guard lock(mutex);
    // The name alone is the key, so the sRGB flag of the first request decides the format that
    // later callers get.
    if (const auto found = entries.find(name); found != entries.end())
        return binding(found->second);
    // An empty binding comes back both for a name outside the table and for a default texture that
    // could not be made; either way the name is then tried as a file.
    if (const TextureBinding made = createDefaultTexture(name); made.textureId != 0)
        return made;
    Entry entry{loadTextureFile(name, sRGB), nextTextureId()};
    return binding(entries.emplace(name, std::move(entry)).first->second);
}

// The colour space comes from the table, so the flag passed to getTexture has no effect on default
// textures. The caller must hold the lock.
TextureBinding TextureCache::createDefaultTexture(const std::wstring& name) {
    for (const DefaultColour& colour : defaultColours)
        if (*colour.name == name)
            return createOnePixelTexture(name, colour.r, colour.g, colour.b, 255, colour.sRGB);
    return {};
}

TextureBinding TextureCache::getSolidColorTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                                                  bool sRGB) {
    const std::wstring name = solidColorName(r, g, b, a, sRGB);
    std::lock_guard lock(mutex);
    if (const auto found = entries.find(name); found != entries.end())
        return binding(found->second);
    return createOnePixelTexture(name, r, g, b, a, sRGB);
}

TextureBinding TextureCache::getColorTexture(uint8_t r, uint8_t g, uint8_t b) {
    return getSolidColorTexture(r, g, b, 255, true);
}

// Stored without sRGB conversion, so shaders read back the given values to within the 8-bit
// truncation.
TextureBinding TextureCache::getLinearColorTexture(float r, float g, float b) {
    return getSolidColorTexture(unitToByte(r), unitToByte(g), unitToByte(b), 255, false);
}

TextureBinding TextureCache::getWhiteTexture() {
    return getSolidColorTexture(255, 255, 255, 255, true);
}

TextureBinding TextureCache::getGreyTexture(float x) {
    const uint8_t v = unitToByte(x);
    return getSolidColorTexture(v, v, v, 255, false);
}

std::wstring TextureCache::nameOf(const ID3D11ShaderResourceView* view) const {
    // Files that failed to load are cached with a null view, so a null argument would otherwise
    // match one of them.
    if (!view)
        return {};
    std::lock_guard lock(mutex);
    for (const auto& [name, entry] : entries)
        if (entry.view.get() == view)
            return name;
    return {};
}

// Releases the cache's references; earlier bindings may then point to destroyed views. The id
// counter is not reset.
void TextureCache::clear() {
    std::lock_guard lock(mutex);
    entries.clear();
}

// Includes entries whose view is null.
size_t TextureCache::size() const {
    std::lock_guard lock(mutex);
    return entries.size();
}

// Opaque white in sRGB becomes _vn_generated_texture_map_r255_g255_b255_a255_srgb1. Having the
// flag in the name keeps the sRGB and linear versions of a colour apart.
std::wstring TextureCache::solidColorName(uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool sRGB) {
    return L"_vn_generated_texture_map_r" + std::to_wstring(r) + L"_g" + std::to_wstring(g) +
           L"_b" + std::to_wstring(b) + L"_a" + std::to_wstring(a) + L"_srgb" +
           (sRGB ? L"1" : L"0");
}

// Neither locks nor caches, which lets getTexture call it with the lock held. Reading, decoding
// and device failures all end in the same null view and one error line.
ComPtr<ID3D11ShaderResourceView> TextureCache::loadTextureFile(const std::wstring& path,
                                                               bool sRGB) {
    const std::string file = narrowBytes(path);
    ComPtr<ID3D11ShaderResourceView> view;
    if (hasDdsExtension(path)) {
        if (const std::optional<Platform::DdsFile> dds = Platform::loadDdsFile(file, sRGB))
            view = createTexture(device.device.get(), dds->description, dds->bytes.data());
    } else if (const std::optional<Platform::ImageFile> image =
                   Platform::loadImageFile(file, sRGB)) {
        view = createTexture(device.device.get(), image->description(), image->pixels.data());
    }
    if (!view)
        logError("Unable to open texture file '" + file + "'");
    return view;
}

// The lock must already be held and the name must not be in the map.
TextureBinding TextureCache::createOnePixelTexture(const std::wstring& name, uint8_t r, uint8_t g,
                                                   uint8_t b, uint8_t a, bool sRGB) {
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = 1;
    desc.Height = 1;
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = onePixelFormat(a, sRGB);
    desc.Usage = D3D11_USAGE_IMMUTABLE;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    const uint8_t pixel[4] = {b, g, r, a};
    // The row pitch is 4 bytes for the single pixel; the slice pitch matters only for volumes.
    const D3D11_SUBRESOURCE_DATA data{pixel, 4, 0};
    ComPtr<ID3D11Texture2D> texture = device.createTexture2D(desc, &data);
    // Nothing is cached here, so the next request tries again. A failed view below is different:
    // it is cached as null under its own id and not retried.
    if (!texture)
        return {};
    ComPtr<ID3D11ShaderResourceView> view;
    if (!device.device ||
        FAILED(device.device->CreateShaderResourceView(texture.get(), nullptr, view.put()))) {
        logError("Failed to create the diffuse texture shader resource view.");
        view.reset();
    }
    Entry entry{std::move(view), nextTextureId()};
    return binding(entries.emplace(name, std::move(entry)).first->second);
}

} // namespace Vantor
