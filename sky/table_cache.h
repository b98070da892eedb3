#pragma once

// The atmosphere's precomputed lookup tables kept on disk between runs, so a start with the same
// constants and shaders loads them instead of computing them again on the GPU. This module only
// reads and writes the file; the caller reads the textures back, uploads them, and recomputes
// whenever a load fails.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace Vantor {

// The size of one table in texels; every texel is four 32-bit floats (RGBA).
struct TableShape {
    uint32_t width = 0, height = 0, depth = 1;

    friend bool operator==(const TableShape&, const TableShape&) = default;
};

struct CachedTable {
    TableShape shape;
    std::vector<float> texels; // width * height * depth * 4 floats
};

// The number of floats a table of `shape` holds.
uint64_t floatCount(TableShape shape);

// 64-bit FNV-1a. Chainable: hashing a then b with the first result as the second seed equals
// hashing a and b joined, so a key can cover the constants and then each shader file.
inline constexpr uint64_t hashSeed = 14695981039346656037ull;
uint64_t hashBytes(std::span<const std::byte> bytes, uint64_t seed = hashSeed);

// The per-user cache folder: $XDG_CACHE_HOME/VantorDemo when that is set and absolute, else
// $HOME/.cache/VantorDemo when HOME is absolute, else empty (nothing is cached).
std::filesystem::path defaultCacheFolder();
// The same from given environment values (null when unset).
std::filesystem::path cacheFolderFrom(const char* xdgCacheHome, const char* home);

// Loads `file`. Returns the tables when the file is complete, its checksum matches, its key
// equals `key` and its tables have exactly the `expected` shapes; otherwise logs one line saying
// why (missing, unreadable, empty, truncated, corrupt, another format version, other constants or
// shaders, other sizes) and returns nullopt. Never allocates more than the expected shapes need.
std::optional<std::vector<CachedTable>> loadTables(const std::filesystem::path& file, uint64_t key,
                                                   std::span<const TableShape> expected);

// Writes the tables under `key` to a uniquely named temporary file in the folder of `file`
// (created if needed), flushes it to disk and renames it over `file`: a crash or a concurrent
// writer never leaves a partial file under the final name. Returns false after logging one line
// when the folder or the file cannot be written, or when a table's texel count does not match
// its shape; never throws.
bool storeTables(const std::filesystem::path& file, uint64_t key,
                 std::span<const CachedTable> tables);

} // namespace Vantor
