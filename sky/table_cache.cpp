/*
 * Keeps a set of float tables in one checksummed file and hands them back only when the key and
 * the shapes are the ones the caller asks for. Loading makes a single pass over one descriptor:
 * size, header, texels, checksum. Each step throws a LoadFailure that loadTables logs and turns
 * into an empty result. Storing writes a complete temporary file beside the target and renames it
 * into place. Both directions must hash the same bytes in the same order, so a change to the
 * header or payload on one side needs the same change on the other.
 */
#include "sky/table_cache.h"

#include "platform/system/log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// File layout, every field in the host's byte order (the engine runs on little-endian x86-64;
// a file written elsewhere fails its magic or its checksum and is recomputed):
//   magic "VATC", format version (u32), key (u64), table count (u32),
//   per table width, height, depth (u32 each),
//   the texels of every table in order (RGBA f32),
//   checksum (u64): FNV-1a 64 of every byte before it.
static_assert(std::endian::native == std::endian::little);
// Texels are copied between memory and file as raw bytes, so float must have the file's 32-bit
// format.
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4);

namespace Vantor {
namespace {

// A list of characters rather than a string literal, so sizeof is 4 and no terminator reaches the
// file.
constexpr char magic[4] = {'V', 'A', 'T', 'C'};
// Raise this whenever the layout changes; readHeader rejects every other value.
constexpr uint32_t formatVersion = 1;
// Magic at offset 0, version at 4, key at 8, table count at 16: 20 bytes. readHeader uses these
// offsets as literals.
constexpr size_t fixedHeaderBytes = 4 + 4 + 8 + 4;
constexpr size_t shapeBytes = 3 * sizeof(uint32_t);
constexpr size_t checksumBytes = 8;
// More tables than this is a damaged count, not a table set.
constexpr uint32_t maxTableCount = 16;
// 1 MiB, the most that is read and hashed in one piece, and the limit of the buffer in skip().
constexpr size_t streamChunkBytes = size_t{1} << 20;
constexpr const char* cacheFolderName = "VantorDemo";

// Dimensions read from a file can be any 32-bit values. A wrapped product could pass for a small,
// plausible size; the saturated maximum is larger than any real file, so checkFileSize rejects it.
uint64_t saturatingMultiply(uint64_t a, uint64_t b) {
    uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
}

uint64_t payloadBytes(std::span<const TableShape> shapes) {
    uint64_t total = 0;
    for (const TableShape& shape : shapes)
        total = saturatingAdd(total, saturatingMultiply(floatCount(shape), sizeof(float)));
    return total;
}

// One 2x2x1 table takes 20 + 12 bytes of header, 16 floats or 64 bytes of texels and 8 bytes of
// checksum: 104 bytes.
uint64_t fileBytes(std::span<const TableShape> shapes) {
    const uint64_t header = fixedHeaderBytes + shapes.size() * shapeBytes;
    return saturatingAdd(header + checksumBytes, payloadBytes(shapes));
}

// Copies instead of casting the pointer, since a byte buffer promises no alignment for T. The
// caller makes sure that offset + sizeof(T) lies within the span.
template <typename T> T readAt(std::span<const std::byte> bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A view into the table's own storage, valid while the texels are neither resized nor destroyed.
std::span<const std::byte> texelBytes(const CachedTable& table) {
    return std::as_bytes(std::span(table.texels));
}

std::string describe(const std::filesystem::path& file) {
    return "Atmosphere table cache " + file.string();
}

std::string systemError(int error) {
    return std::strerror(error);
}

// A file descriptor closed with the object.
class FileHandle {
public:
    // Takes ownership of the descriptor. A negative one, from a failed open, is accepted and never
    // closed by the destructor.
    explicit FileHandle(int descriptor) : descriptor(descriptor) {}
    ~FileHandle() {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    // A copy would close the same descriptor twice.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return descriptor; }
    bool isOpen() const { return descriptor >= 0; }
    // Closes now and reports whether the last buffered writes reached the file.
    bool close() {
        const int result = ::close(descriptor);
        // Forgotten even when the close failed, so the destructor cannot close a number that has
        // since been given to another file.
        descriptor = -1;
        return result == 0;
    }

private:
    int descriptor;
};

// Why a load gave up; the message is complete but for the path in front.
class LoadFailure {
public:
    // The reason is a predicate such as "is truncated", since log() puts it straight after the
    // file's name.
    explicit LoadFailure(std::string reason) : reason(std::move(reason)) {}
    void log(const std::filesystem::path& file) const {
        logError(describe(file) + " " + reason + "; recomputing the tables.");
    }

private:
    std::string reason;
};

// Reads a cache file front to back, hashing every byte it reads, and turns short reads and read
// errors into load failures.
class CacheFileReader {
public:
    // Borrows the descriptor; the FileHandle in loadTables owns it and has to outlive the reader.
    explicit CacheFileReader(int descriptor) : descriptor(descriptor) {}

    uint64_t hash() const { return runningHash; }

    // Reads exactly `bytes.size()` bytes; `hashed` false leaves them out of the hash.
    void read(std::span<std::byte> bytes, bool hashed = true) {
        size_t done = 0;
        while (done < bytes.size()) {
            // One call may deliver fewer bytes than asked for, so the loop goes on from where the
            // last one stopped.
            const ssize_t count = ::read(descriptor, bytes.data() + done, bytes.size() - done);
            // A signal arrived before any byte was read; nothing is lost by asking again.
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throw LoadFailure("cannot be read (" + systemError(errno) + ")");
            // End of file with bytes still outstanding. A file that shrank after its size was
            // taken ends here too.
            if (count == 0)
                throw LoadFailure("is truncated");
            done += static_cast<size_t>(count);
        }
        // The previous hash is the seed of the next, so the result does not depend on how the file
        // is split into reads.
        if (hashed)
            runningHash = hashBytes(bytes, runningHash);
    }

    // Reads and hashes `count` bytes without keeping them.
    void skip(uint64_t count) {
        // With 2.5 MiB to skip, the buffer is 1 MiB and the loop reads 1, 1 and 0.5 MiB. A count
        // of zero makes an empty buffer and reads nothing.
        std::vector<std::byte> chunk(
            static_cast<size_t>(std::min<uint64_t>(count, streamChunkBytes)));
        while (count > 0) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(count, chunk.size()));
            read(std::span(chunk).first(size));
            count -= size;
        }
    }

    // Reads and hashes a table's texels in chunks, so the hash runs on bytes still in cache.
    void readTexels(CachedTable& table) {
        // The size of texels decides how much is read, so the caller resizes it first.
        const auto bytes = std::as_writable_bytes(std::span(table.texels));
        for (size_t offset = 0; offset < bytes.size(); offset += streamChunkBytes)
            read(bytes.subspan(offset, std::min(streamChunkBytes, bytes.size() - offset)));
    }

private:
    int descriptor;
    uint64_t runningHash = hashSeed;
};

struct FileHeader {
    uint64_t key = 0;
    std::vector<TableShape> shapes;
};

// Checks magic, then version, then length, so a short foreign file is reported as foreign. Six
// bytes with another magic are "not a table cache file"; ten bytes with the right magic and
// version are "truncated".
FileHeader readHeader(CacheFileReader& reader, uint64_t size) {
    std::array<std::byte, fixedHeaderBytes> fixed{};
    // Reads no more than the file has. The rest of the array stays zero, and the size tests below
    // keep those zeros from being judged as file content.
    reader.read(
        std::span(fixed).first(static_cast<size_t>(std::min<uint64_t>(size, fixed.size()))));
    if (size >= sizeof(magic) && std::memcmp(fixed.data(), magic, sizeof(magic)) != 0)
        throw LoadFailure("is corrupt (not a table cache file)");
    if (const auto version = readAt<uint32_t>(fixed, 4); size >= 8 && version != formatVersion)
        throw LoadFailure("has format version " + std::to_string(version) + ", not " +
                          std::to_string(formatVersion));
    if (size < fixed.size())
        throw LoadFailure("is truncated");

    FileHeader header;
    header.key = readAt<uint64_t>(fixed, 8);
    const auto count = readAt<uint32_t>(fixed, 16);
    // The checksum has not been verified yet, so the count is limited before it sizes an
    // allocation: at most 16 * 12 = 192 bytes of shapes.
    if (count > maxTableCount)
        throw LoadFailure("is corrupt (it lists " + std::to_string(count) + " tables)");
    std::vector<std::byte> shapes(count * shapeBytes);
    reader.read(shapes);
    for (size_t i = 0; i < count; ++i)
        header.shapes.push_back({readAt<uint32_t>(shapes, i * shapeBytes),
                                 readAt<uint32_t>(shapes, i * shapeBytes + 4),
                                 readAt<uint32_t>(shapes, i * shapeBytes + 8)});
    return header;
}

// A file shorter than its header declares was cut off; a longer one has been damaged.
void checkFileSize(const FileHeader& header, uint64_t size) {
    // Once the sizes agree, the payload about to be read is no larger than the file itself,
    // whatever the header claims.
    const uint64_t declared = fileBytes(header.shapes);
    if (size < declared)
        throw LoadFailure("is truncated");
    if (size > declared)
        throw LoadFailure("is corrupt (longer than its tables)");
}

// Both branches consume and hash exactly the payload, leaving the reader at the checksum. The
// empty result for `keep` false is not returned to the caller, because readTables then throws.
std::vector<CachedTable> readPayload(CacheFileReader& reader, const FileHeader& header, bool keep) {
    std::vector<CachedTable> tables;
    if (!keep) {
        reader.skip(payloadBytes(header.shapes));
        return tables;
    }
    for (const TableShape& shape : header.shapes) {
        CachedTable& table = tables.emplace_back();
        table.shape = shape;
        table.texels.resize(static_cast<size_t>(floatCount(shape)));
        reader.readTexels(table);
    }
    return tables;
}

void checkChecksum(CacheFileReader& reader) {
    // Taken before the stored checksum is read, which stays out of the hash because it covers only
    // the bytes before it.
    const uint64_t computed = reader.hash();
    std::array<std::byte, checksumBytes> stored{};
    reader.read(stored, false);
    if (readAt<uint64_t>(stored, 0) != computed)
        throw LoadFailure("is corrupt (its checksum does not match)");
}

// A wrong key or shape is reported only after the checksum has passed. A damaged key therefore
// shows up as corruption, not as tables made for other constants.
std::vector<CachedTable> readTables(int descriptor, uint64_t size, uint64_t key,
                                    std::span<const TableShape> expected) {
    if (size == 0)
        throw LoadFailure("is empty");
    CacheFileReader reader(descriptor);
    const FileHeader header = readHeader(reader, size);
    checkFileSize(header, size);
    // Only tables of the expected sizes are allocated; any other file is hashed in chunks.
    const bool sameKey = header.key == key;
    // Number and order count as well: the same shapes in another order do not match.
    const bool sameShapes = std::ranges::equal(header.shapes, expected);
    std::vector<CachedTable> tables = readPayload(reader, header, sameKey && sameShapes);
    checkChecksum(reader);
    if (!sameKey)
        throw LoadFailure("was made for other atmosphere constants or shaders");
    if (!sameShapes)
        throw LoadFailure("holds tables of other sizes");
    return tables;
}

// The size of the opened file.
uint64_t openedFileSize(const FileHandle& handle, int openError) {
    // `openError` is the errno of the open call, captured by the caller before other calls could
    // change it.
    if (!handle.isOpen())
        throw LoadFailure(openError == ENOENT
                              ? "is missing"
                              : "cannot be opened (" + systemError(openError) + ")");
    struct stat status {};
    if (::fstat(handle.get(), &status) != 0)
        throw LoadFailure("cannot be read (" + systemError(errno) + ")");
    // A folder can be opened for reading too, and st_size gives a content length only for regular
    // files.
    if (!S_ISREG(status.st_mode))
        throw LoadFailure("is not a regular file");
    return static_cast<uint64_t>(status.st_size);
}

// "<name>.<pid>.<thread>.<counter>.tmp" beside the file: unique across processes and threads.
std::filesystem::path temporaryPathFor(const std::filesystem::path& file) {
    // Shared by all threads of the process, so two stores by one thread get different names, for
    // example with 0 and 1.
    static std::atomic<uint64_t> counter{0};
    const size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    // In the target's own folder, because rename cannot move a file to another file system.
    return file.parent_path() / (file.filename().string() + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(thread) + "." + std::to_string(counter++) + ".tmp");
}

// A write may take only part of the bytes; the span shrinks by what was taken until nothing is
// left. On failure errno is still that of the write.
bool writeAll(int descriptor, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        bytes = bytes.subspan(static_cast<size_t>(count));
    }
    return true;
}

// The counterpart of readHeader: fields are packed without padding, and `put` advances by the size
// of its argument's type, so that type fixes the width in the file.
std::vector<std::byte> headerBytes(uint64_t key, std::span<const CachedTable> tables) {
    std::vector<std::byte> bytes(fixedHeaderBytes + tables.size() * shapeBytes);
    size_t offset = 0;
    const auto put = [&](const auto& value) {
        std::memcpy(bytes.data() + offset, &value, sizeof(value));
        offset += sizeof(value);
    };
    put(magic);
    put(formatVersion);
    put(key);
    // Without the cast, size() would put eight bytes where the layout has four.
    put(static_cast<uint32_t>(tables.size()));
    for (const CachedTable& table : tables) {
        put(table.shape.width);
        put(table.shape.height);
        put(table.shape.depth);
    }
    return bytes;
}

// Writes the whole file to `descriptor` and flushes it to the disk; false with errno set.
bool writeCacheFile(int descriptor, uint64_t key, std::span<const CachedTable> tables) {
    const std::vector<std::byte> header = headerBytes(key, tables);
    uint64_t checksum = hashBytes(header);
    if (!writeAll(descriptor, header))
        return false;
    for (const CachedTable& table : tables) {
        // Header first, then the tables in order, as the reader hashes them.
        checksum = hashBytes(texelBytes(table), checksum);
        if (!writeAll(descriptor, texelBytes(table)))
            return false;
    }
    std::array<std::byte, checksumBytes> checksumField{};
    std::memcpy(checksumField.data(), &checksum, sizeof(checksum));
    // Flushed before the caller renames, so that the final name is not given to a file whose
    // contents are still waiting to be written.
    return writeAll(descriptor, checksumField) && ::fsync(descriptor) == 0;
}

// The first table whose texel count does not fit its shape, as a message; empty when all fit.
std::string mismatchedTable(std::span<const CachedTable> tables) {
    // The same limit as in readHeader, so a file is not written that loading would refuse for its
    // count.
    if (tables.size() > maxTableCount)
        return std::to_string(tables.size()) + " tables are more than the file can hold";
    for (size_t i = 0; i < tables.size(); ++i) {
        const TableShape& shape = tables[i].shape;
        if (tables[i].texels.size() != floatCount(shape))
            return "table " + std::to_string(i) + " holds " +
                   std::to_string(tables[i].texels.size()) + " floats, its size " +
                   std::to_string(shape.width) + "x" + std::to_string(shape.height) + "x" +
                   std::to_string(shape.depth) + " needs " + std::to_string(floatCount(shape));
    }
    return {};
}

// Writes a temporary file beside `file` and renames it over `file`; the temporary file never
// outlives a failure. Returns the reason of a failure, empty on success.
std::string writeAndReplace(const std::filesystem::path& file, uint64_t key,
                            std::span<const CachedTable> tables) {
    const std::filesystem::path temporary = temporaryPathFor(file);
    // O_EXCL makes the open fail if the name already exists, instead of writing into a file that
    // belongs to another writer. That failure returns without unlinking, since this call created
    // nothing.
    FileHandle handle(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!handle.isOpen())
        return systemError(errno);
    bool written = writeCacheFile(handle.get(), key, tables);
    // Saved at once because close, rename and unlink can overwrite errno. It has a meaning only
    // when `written` is false.
    int error = errno;
    // close() stands first so that it runs in every case. Its error is kept only if the writing
    // succeeded; otherwise the earlier error is the one to report.
    if (!handle.close() && written) {
        written = false;
        error = errno;
    }
    // The rename replaces the old file in one step, so a concurrent load opens either the old file
    // or the complete new one.
    if (written && ::rename(temporary.c_str(), file.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (written)
        return {};
    ::unlink(temporary.c_str());
    return systemError(error);
}

bool storeTablesOrThrow(const std::filesystem::path& file, uint64_t key,
                        std::span<const CachedTable> tables) {
    if (const std::string mismatch = mismatchedTable(tables); !mismatch.empty()) {
        logError(describe(file) + " was not written: " + mismatch + ".");
        return false;
    }
    // A bare file name has an empty parent path, which cannot be created as a folder; it means the
    // current one.
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::error_code error;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        logError("Atmosphere table cache folder " + folder.string() + " cannot be created (" +
                 error.message() + "); the tables are not kept.");
        return false;
    }
    if (const std::string failure = writeAndReplace(file, key, tables); !failure.empty()) {
        logError(describe(file) + " cannot be written (" + failure + "); the tables are not kept.");
        return false;
    }
    return true;
}

} // namespace

// Four floats per texel: 2x3x1 gives 24. A zero dimension gives 0, and a product beyond 64 bits
// gives the maximum.
uint64_t floatCount(TableShape shape) {
    return saturatingMultiply(
        saturatingMultiply(saturatingMultiply(shape.width, shape.height), shape.depth), 4);
}

// FNV-1a works byte by byte, so hashing B with the hash of A as seed equals hashing A followed by
// B. The product wraps modulo 2^64 as the algorithm intends, and empty input returns the seed.
uint64_t hashBytes(std::span<const std::byte> bytes, uint64_t seed) {
    constexpr uint64_t prime = 1099511628211ull;
    uint64_t hash = seed;
    for (std::byte byte : bytes) {
        hash ^= static_cast<uint64_t>(byte);
        hash *= prime;
    }
    return hash;
}

// With XDG_CACHE_HOME "/data/cache" the result is "/data/cache/VantorDemo". If that is unset or
// relative and HOME is "/home/user", it is "/home/user/.cache/VantorDemo". With neither usable the
// path is empty, which stands for no cache.
std::filesystem::path cacheFolderFrom(const char* xdgCacheHome, const char* home) {
    // Relative values are ignored: a cache must not land wherever the program was started.
    const auto absolute = [](const char* value) {
        // Null is tested before the dereference, so unset variables can be passed straight from
        // getenv.
        return value && *value && std::filesystem::path(value).is_absolute();
    };
    if (absolute(xdgCacheHome))
        return std::filesystem::path(xdgCacheHome) / cacheFolderName;
    if (absolute(home))
        return std::filesystem::path(home) / ".cache" / cacheFolderName;
    return {};
}

std::filesystem::path defaultCacheFolder() {
    return cacheFolderFrom(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

std::optional<std::vector<CachedTable>> loadTables(const std::filesystem::path& file, uint64_t key,
                                                   std::span<const TableShape> expected) {
    // LoadFailure is not a std::exception and needs its own handler; the second one catches
    // library errors such as a failed allocation. Either way the caller gets nullopt and computes
    // the tables.
    try {
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // Read before anything else can change errno; it matters only when the descriptor is
        // negative.
        const int openError = errno;
        FileHandle handle(descriptor);
        const uint64_t size = openedFileSize(handle, openError);
        return readTables(handle.get(), size, key, expected);
    } catch (const LoadFailure& failure) {
        failure.log(file);
    } catch (const std::exception& exception) {
        logError(describe(file) + " cannot be loaded (" + exception.what() +
                 "); recomputing the tables.");
    }
    return std::nullopt;
}

bool storeTables(const std::filesystem::path& file, uint64_t key,
                 std::span<const CachedTable> tables) {
    // Building paths and strings can throw as well; that too ends as a logged false, since the
    // tables in memory remain usable without the file.
    try {
        return storeTablesOrThrow(file, key, tables);
    } catch (const std::exception& exception) {
        logError(describe(file) + " cannot be written (" + exception.what() +
                 "); the tables are not kept.");
        return false;
    }
}

} // namespace Vantor
