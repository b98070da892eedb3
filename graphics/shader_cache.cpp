/*
 * Loads compiled shaders from disk, creates them on the device and keeps the results by path, with
 * separate maps for vertex and pixel shaders. Both getters take the one lock and run the same
 * template, passing in their map, their messages and a creation callback. The lock is held through
 * file reading and shader creation, so a second caller for a path waits and then finds the entry.
 */
#include "graphics/shader_cache.h"

#include "graphics/graphics_device.h"
#include "platform/system/log.h"

#include <fstream>
#include <optional>

namespace Vantor {
namespace {

// Opening at the end makes the first position the file length. An empty file yields an empty
// vector, not a failure; a short read yields nothing.
std::optional<std::vector<uint8_t>> readCompiledShader(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return std::nullopt;
    const std::streamoff length = file.tellg();
    if (length < 0)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), length))
        return std::nullopt;
    return bytes;
}

// The line after a failure that says which file it was.
std::string fileLine(const std::string& path) {
    return "File: " + path;
}

struct StageWords {
    const char* readFailure;
    const char* createFailure;
    const char* unavailable;
};

constexpr StageWords vertexWords{"Failed to read compiled vertex shader data.",
                                 "Failed attempting to create vertex shader.",
                                 "Unable to get vertex shader."};
constexpr StageWords pixelWords{"Failed to read compiled pixel shader data.",
                                "Failed attempting to create pixel shader.",
                                "Unable to get pixel shader."};

// The callback runs under the cache's lock, which is not recursive, so it must not call back into
// the cache.
template <class Shader, class Create>
ShaderEntry<Shader>* loadShader(std::map<std::string, std::unique_ptr<ShaderEntry<Shader>>>& map,
                                const std::string& path, const StageWords& words, Create create) {
    const auto found = map.find(path);
    if (found != map.end())
        return found->second.get();
    std::unique_ptr<ShaderEntry<Shader>> entry;
    if (auto bytes = readCompiledShader(path)) {
        ComPtr<Shader> shader = create(bytes->data(), bytes->size());
        if (shader) {
            entry = std::make_unique<ShaderEntry<Shader>>();
            entry->shader = std::move(shader);
            // The length has to be taken before the next line moves the bytes away.
            entry->bytecodeLength = static_cast<uint32_t>(bytes->size());
            entry->bytecode = std::move(*bytes);
        } else {
            logError(words.createFailure);
            logError(fileLine(path));
        }
    } else {
        logError(words.readFailure);
        logError(fileLine(path));
    }
    if (!entry)
        logError(words.unavailable);
    ShaderEntry<Shader>* result = entry.get();
    // A failed load is stored as a null entry, which is how later lookups know not to retry.
    // Entries sit behind unique_ptr, so the returned pointer stays valid while the map grows.
    map.emplace(path, std::move(entry));
    return result;
}

} // namespace

VertexShaderEntry* ShaderCache::getVertexShader(const std::string& path) {
    std::lock_guard lock(mutex);
    return loadShader(vertexShaders, path, vertexWords, [this](const void* bytes, size_t length) {
        return owner.createVertexShader(bytes, length);
    });
}

PixelShaderEntry* ShaderCache::getPixelShader(const std::string& path) {
    std::lock_guard lock(mutex);
    return loadShader(pixelShaders, path, pixelWords, [this](const void* bytes, size_t length) {
        return owner.createPixelShader(bytes, length);
    });
}

// Pointers handed out earlier dangle after this. Failed paths are tried again on their next
// request.
void ShaderCache::clear() {
    std::lock_guard lock(mutex);
    vertexShaders.clear();
    pixelShaders.clear();
}

} // namespace Vantor
