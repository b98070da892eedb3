#pragma once

#include "platform/gpu/d3d11.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vantor {

class GraphicsDevice;

// A compiled shader loaded from its file, with the file's bytes.
template <class Shader> struct ShaderEntry {
    ComPtr<Shader> shader;
    std::vector<uint8_t> bytecode;
    uint32_t bytecodeLength = 0;
};

using VertexShaderEntry = ShaderEntry<ID3D11VertexShader>;
using PixelShaderEntry = ShaderEntry<ID3D11PixelShader>;

// Loads each compiled shader file at most once and hands the same entry to every caller of the
// same path (compared exactly). A path that failed is remembered and answered with null, without
// a message, from then on. Safe for the frame thread and the scene-loading threads together.
class ShaderCache {
public:
    explicit ShaderCache(GraphicsDevice& device) : owner(device) {}
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    VertexShaderEntry* getVertexShader(const std::string& path);
    PixelShaderEntry* getPixelShader(const std::string& path);
    // Releases every shader and forgets every path.
    void clear();

private:
    GraphicsDevice& owner;
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<VertexShaderEntry>> vertexShaders;
    std::map<std::string, std::unique_ptr<PixelShaderEntry>> pixelShaders;
};

} // namespace Vantor
