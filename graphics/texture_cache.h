#pragma once

#include "platform/gpu/d3d11.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Vantor {

class GraphicsDevice;

// A texture as the texture cache hands it out: the cache owns the view.
struct TextureBinding {
    ID3D11ShaderResourceView* view = nullptr;
    uint16_t textureId = 0;

    bool operator==(const TextureBinding&) const = default;
};

// Names of the one-pixel textures that stand in for a material's missing maps.
namespace DefaultTextures {
inline const std::wstring diffuse = L"_vn_default_diffuse_map_texture_";
inline const std::wstring specular = L"_vn_default_specular_map_texture_";
inline const std::wstring roughness = L"_vn_default_roughness_map_texture_";
inline const std::wstring normal = L"_vn_default_normal_map_texture_";
} // namespace DefaultTextures

// The next value of the process-wide texture-id counter: 1 first, wrapping after 65535. Safe
// from any thread.
uint16_t nextTextureId();

// The 8-bit name as wide text, one unit per byte, and back (keeping the low byte of each unit).
std::wstring widenBytes(const std::string& text);
std::string narrowBytes(const std::wstring& text);

// Every texture the engine asked for, under its name, for the rest of the device's life. One
// lock covers lookup, creation and insertion, so the cache can be used from several threads.
class TextureCache {
public:
    explicit TextureCache(GraphicsDevice& device);
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The cached texture of that name, else a default texture for one of the default names,
    // else the file loaded now. A file that cannot be loaded is cached with a null view, so it
    // is reported only once.
    TextureBinding getTexture(const std::wstring& name, bool sRGB);
    TextureBinding getSolidColorTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool sRGB);
    TextureBinding getColorTexture(uint8_t r, uint8_t g, uint8_t b);
    TextureBinding getLinearColorTexture(float r, float g, float b);
    TextureBinding getWhiteTexture();
    TextureBinding getGreyTexture(float x);
    // The name under which the view is cached; empty when none.
    std::wstring nameOf(const ID3D11ShaderResourceView* view) const;
    // A DDS file (by its extension, in any letter case) or another image file as a shader
    // resource view; null, with the error line, when it cannot be read or created.
    ComPtr<ID3D11ShaderResourceView> loadTextureFile(const std::wstring& path, bool sRGB);
    void clear();
    size_t size() const;

    static std::wstring solidColorName(uint8_t r, uint8_t g, uint8_t b, uint8_t a, bool sRGB);

    GraphicsDevice& device;

private:
    struct Entry {
        ComPtr<ID3D11ShaderResourceView> view;
        uint16_t textureId = 0;
    };

    static TextureBinding binding(const Entry& entry) {
        return {entry.view.get(), entry.textureId};
    }
    // Creates and caches a one-pixel texture; an empty binding when the texture cannot be made.
    TextureBinding createOnePixelTexture(const std::wstring& name, uint8_t r, uint8_t g, uint8_t b,
                                         uint8_t a, bool sRGB);
    TextureBinding createDefaultTexture(const std::wstring& name);

    mutable std::mutex mutex;
    std::unordered_map<std::wstring, Entry> entries;
};

} // namespace Vantor
