/*
 * Checks the disk cache for float tables: its hash, the choice of its folder, and the storing and
 * loading of table files. Most tests build tables from shapes and a seed, store them under a key,
 * load them with the key and shapes they expect, and compare the bits. Refusals are judged by the
 * return value together with the lines that reach an error log, which the fixture redirects into a
 * temporary folder of its own. The last test lets two threads replace and read one file at the
 * same time.
 */
#include "sky/table_cache.h"

#include "platform/system/log.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::Testing;
namespace fs = std::filesystem;

namespace {

// Every bit pattern a float can hold turns up: a generator over all 32 bits, led by the values
// most easily lost on the way (negative zero, quiet and signalling NaNs with payloads).
CachedTable patternTable(TableShape shape, uint32_t seed) {
    CachedTable table{shape, std::vector<float>(static_cast<size_t>(floatCount(shape)))};
    const uint32_t leading[] = {0x80000000u, 0x7fc12345u, 0x7f800001u, 0xffbfffffu, 0x00000001u};
    uint32_t state = seed;
    for (size_t i = 0; i < table.texels.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The state also
        // advances while the leading values are being placed, so they do not shift the sequence
        // that follows.
        state = state * 1664525u + 1013904223u;
        // Reinterprets the bits. A numeric conversion would turn 0x80000000 into 2147483648.0
        // instead of negative zero.
        table.texels[i] = std::bit_cast<float>(i < std::size(leading) ? leading[i] : state);
    }
    return table;
}

// Raises the seed by one per shape, so tables of one set hold different sequences and a swap
// between them can show. Sets meant to differ need seeds further apart than their number of
// tables.
std::vector<CachedTable> patternTables(std::span<const TableShape> shapes, uint32_t seed) {
    std::vector<CachedTable> tables;
    for (const TableShape& shape : shapes)
        tables.push_back(patternTable(shape, seed++));
    return tables;
}

// Equal bit for bit: operator== on floats would fail on NaNs and pass -0 for +0.
void expectIdentical(const std::vector<CachedTable>& actual,
                     const std::vector<CachedTable>& expected) {
    // ASSERT leaves only this helper, not the calling test. It is needed here so that the loop
    // does not index past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].shape, expected[i].shape) << "table " << i;
        // Must hold before the memcmp below, which reads the same number of bytes from both
        // tables.
        ASSERT_EQ(actual[i].texels.size(), expected[i].texels.size()) << "table " << i;
        EXPECT_EQ(std::memcmp(actual[i].texels.data(), expected[i].texels.data(),
                              actual[i].texels.size() * sizeof(float)),
                  0)
            << "table " << i;
    }
}

// Folders are collected as well as files, so comparing two listings also reveals a directory left
// behind. Being a set, the result does not depend on the order in which the file system lists
// entries.
std::set<fs::path> filesUnder(const fs::path& folder) {
    std::set<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files.insert(entry.path());
    return files;
}

// The atmosphere's three tables at their real sizes: transmittance, irradiance, inscatter.
constexpr TableShape atmosphereShapes[] = {{256, 64, 1}, {64, 16, 1}, {256, 128, 32}};
// Small tables for the cases that need many files; the last one has depth.
constexpr TableShape smallShapes[] = {{4, 2, 1}, {2, 2, 1}, {3, 2, 2}};
constexpr uint64_t key = 0x0123456789abcdefull;
// Magic, version, key, count, then three shapes of three 32-bit sizes.
constexpr size_t smallHeaderBytes = 4 + 4 + 8 + 4 + 3 * 12;

// Routes the process-wide error log into a file for the length of one test, so that tests can
// count and read the messages.
class TableCache : public ::testing::Test {
protected:
    TableCache() {
        log.open((logFolder / "log.txt").string());
        setErrorLog(&log);
    }
    // Runs before the members are destroyed, so the global pointer is cleared while log still
    // exists.
    ~TableCache() override { setErrorLog(nullptr); }

    // Reads the log from the start on each call. Tests that cause several errors therefore compare
    // counts before and after.
    std::vector<std::string> errors() const { return loggedErrorsIn(logFolder / "log.txt"); }

    // Declared before log and so destroyed after it: the folder outlives the log that writes into
    // it. It is separate from folder, whose listings would otherwise include log.txt.
    TempFolder logFolder;
    TempFolder folder;
    Log log;
};

TEST(TableCacheHash, MatchesFnv1aAndChains) {
    // The view ends before the literal's terminating zero, so that byte is not hashed.
    const auto bytes = [](std::string_view text) { return std::as_bytes(std::span(text)); };
    EXPECT_EQ(hashBytes(bytes("")), 0xcbf29ce484222325ull);
    EXPECT_EQ(hashBytes(bytes("a")), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(hashBytes(bytes("foobar")), 0x85944171f73967e8ull);
    // FNV-1a carries nothing from byte to byte except the hash itself, so passing the hash of
    // "foo" as the starting value continues as if the text had never been split.
    EXPECT_EQ(hashBytes(bytes("bar"), hashBytes(bytes("foo"))), hashBytes(bytes("foobar")));
}

TEST(TableCacheFolder, FollowsXdgCacheHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    // Only absolute paths count. A relative or empty XDG value falls through to HOME, where .cache
    // is added, and if neither is usable the result is an empty path.
    const Case cases[] = {
        {"/srv/cache", "/home/ada", "/srv/cache/VantorDemo"},
        {"relative/cache", "/home/ada", "/home/ada/.cache/VantorDemo"},
        {"", "/home/ada", "/home/ada/.cache/VantorDemo"},
        {nullptr, "/home/ada", "/home/ada/.cache/VantorDemo"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"relative/cache", "relative/home", ""},
    };
    // The values are passed as arguments, so the process environment stays untouched. The message
    // replaces null pointers with a word because a null must not be streamed as text.
    for (const Case& c : cases)
        EXPECT_EQ(cacheFolderFrom(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << ", " << (c.home ? c.home : "(unset)");
}

TEST_F(TableCache, RoundTripKeepsEveryBit) {
    const fs::path file = folder / "atmosphere.bin";
    const auto tables = patternTables(atmosphereShapes, 1);
    ASSERT_TRUE(storeTables(file, key, tables));
    const auto loaded = loadTables(file, key, atmosphereShapes);
    ASSERT_TRUE(loaded.has_value()) << testing::PrintToString(errors());
    expectIdentical(*loaded, tables);
    EXPECT_TRUE(errors().empty());
}

// Every damaged or foreign file is refused with one line that names the file and the reason.
TEST_F(TableCache, BadFilesAreRefusedWithOneLine) {
    const fs::path good = folder / "good.bin";
    ASSERT_TRUE(storeTables(good, key, patternTables(smallShapes, 7)));
    const std::string bytes = readFile(good);
    const auto cut = [&](size_t size) { return bytes.substr(0, size); };
    // Toggling one bit with XOR guarantees that the byte differs from the original, whatever it
    // was.
    const auto flip = [&](size_t offset) {
        std::string damaged = bytes;
        damaged[offset] = char(damaged[offset] ^ 0x10);
        return damaged;
    };
    // Writes a complete file through storeTables, so its checksum matches its content. The refusal
    // must then come from comparing key or sizes, not from detecting damage.
    const auto stored = [&](uint64_t fileKey, std::span<const TableShape> shapes) {
        const fs::path other = folder / "other.bin";
        EXPECT_TRUE(storeTables(other, fileKey, patternTables(shapes, 7)));
        return readFile(other);
    };
    // Overwrites one 32-bit header field and leaves the checksum as it was. The fields start at
    // byte 0 for the magic, 4 for the version, 8 for the key, 16 for the count and 20 for the
    // first width.
    const auto withField = [&](size_t offset, uint32_t value) {
        std::string changed = bytes;
        std::memcpy(changed.data() + offset, &value, sizeof(value));
        return changed;
    };
    const TableShape otherShapes[] = {{4, 2, 1}, {2, 2, 1}, {3, 2, 3}};
    const TableShape fewerShapes[] = {{4, 2, 1}, {2, 2, 1}};

    struct Case {
        std::string name;
        std::function<void(const fs::path&)> make;
        std::string reason;
    };
    // The returned function keeps its own copy of the text, since it runs long after this call has
    // ended.
    const auto content = [](std::string text) {
        return [text](const fs::path& file) { writeFile(file, text); };
    };
    // The reasons imply an order of checks. A changed version must be reported as such although
    // the checksum no longer fits, while a flipped key bit must count as damage, not as other
    // constants. The header is 56 bytes, so the cut at 56 + 37 falls inside a float, and a width
    // of 0xffffffff promises far more texels than the file holds.
    const std::vector<Case> cases = {
        {"missing", [](const fs::path&) {}, "is missing"},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, "regular file"},
        {"empty", content(""), "is empty"},
        {"cut in the magic", content(cut(3)), "is truncated"},
        {"cut in the key", content(cut(12)), "is truncated"},
        {"cut in the sizes", content(cut(30)), "is truncated"},
        {"cut after the header", content(cut(smallHeaderBytes)), "is truncated"},
        {"cut in the texels", content(cut(smallHeaderBytes + 37)), "is truncated"},
        {"cut in the checksum", content(cut(bytes.size() - 1)), "is truncated"},
        {"a width damaged upwards", content(withField(20, 0xffffffffu)), "is truncated"},
        {"flipped magic", content(flip(1)), "is corrupt"},
        {"flipped key", content(flip(9)), "is corrupt"},
        {"flipped texel", content(flip(smallHeaderBytes + 50)), "is corrupt"},
        {"flipped checksum", content(flip(bytes.size() - 3)), "is corrupt"},
        {"absurd table count", content(withField(16, 0x40000000u)), "is corrupt"},
        {"trailing byte", content(bytes + '\0'), "is corrupt"},
        {"another format version", content(withField(4, 2)), "format version 2"},
        {"other key", content(stored(key + 1, smallShapes)), "other atmosphere constants"},
        {"other sizes", content(stored(key, otherShapes)), "other sizes"},
        {"fewer tables", content(stored(key, fewerShapes)), "other sizes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / "bad.bin";
        // remove_all also clears the directory that the "a folder" case creates, and it accepts a
        // path that does not exist, as in the first round.
        fs::remove_all(file);
        c.make(file);
        const size_t before = errors().size();
        EXPECT_FALSE(loadTables(file, key, smallShapes).has_value());
        const auto logged = errors();
        // Has to be an ASSERT: the lines below call back(), which needs a non-empty list.
        ASSERT_EQ(logged.size(), before + 1);
        EXPECT_NE(logged.back().find(file.string()), std::string::npos) << logged.back();
        EXPECT_NE(logged.back().find(c.reason), std::string::npos) << logged.back();
    }
    ASSERT_TRUE(loadTables(good, key, smallShapes).has_value()); // the reference file was sound
}

// A store that cannot complete reports false with one line and leaves the folders as they were:
// no partial file under the final name, no temporary file beside it.
TEST_F(TableCache, RefusedStoresLeaveNoFile) {
    writeFile(folder / "blocker", "a regular file");
    fs::create_directory(folder / "taken");
    const auto tables = patternTables(smallShapes, 3);
    // One float short in the last table, so the two tables before it are valid and the mismatch
    // shows only at the end.
    auto mismatched = tables;
    mismatched[2].texels.pop_back();

    struct Case {
        const char* name;
        fs::path file;
        std::vector<CachedTable> tables;
    };
    const Case cases[] = {
        {"folder below a file", folder / "blocker" / "cache" / "tables.bin", tables},
        {"a folder at the path", folder / "taken", tables},
        {"texels not matching the shape", folder / "tables.bin", mismatched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case and compared after the failed store; it includes the blocker
        // file and the empty "taken" folder.
        const auto before = filesUnder(folder.path());
        const size_t errorsBefore = errors().size();
        EXPECT_FALSE(storeTables(c.file, key, c.tables));
        EXPECT_EQ(errors().size(), errorsBefore + 1);
        EXPECT_EQ(filesUnder(folder.path()), before);
    }
    EXPECT_EQ(readFile(folder / "blocker"), "a regular file");
}

TEST_F(TableCache, StoreCreatesTheFolderAndReplacesTheFile) {
    // Two folder levels that do not exist yet, so the store has to create both.
    const fs::path file = folder / "nested" / "cache" / "atmosphere.bin";
    ASSERT_TRUE(storeTables(file, key, patternTables(smallShapes, 1)));
    // Differs from the first store in the number of tables, their sizes, seed and key, so nothing
    // of the old file could satisfy the load below.
    const TableShape newShapes[] = {{8, 4, 1}, {2, 1, 1}};
    const auto newTables = patternTables(newShapes, 9);
    ASSERT_TRUE(storeTables(file, key + 1, newTables));

    const auto loaded = loadTables(file, key + 1, newShapes);
    ASSERT_TRUE(loaded.has_value()) << testing::PrintToString(errors());
    expectIdentical(*loaded, newTables);
    EXPECT_EQ(filesUnder(folder / "nested" / "cache"), std::set<fs::path>{file});
    EXPECT_TRUE(errors().empty());
}

// Two threads keep replacing the same file with their own tables and reading it back: every load
// returns one writer's tables whole, never a mix, a cut file or a failure.
TEST_F(TableCache, ConcurrentStoresAndLoadsNeverSeeATornFile) {
    const fs::path file = folder / "atmosphere.bin";
    const TableShape shapes[] = {{64, 32, 1}, {32, 16, 8}};
    // The seeds are 100 and 101 against 200 and 201, so neither table of one version matches its
    // counterpart in the other and a loaded file can be assigned to one writer.
    const std::vector<CachedTable> versions[] = {patternTables(shapes, 100),
                                                 patternTables(shapes, 200)};
    ASSERT_TRUE(storeTables(file, key, versions[0]));
    constexpr int rounds = 40;
    // A failed store or load ends the thread early, which leaves seen shorter than rounds; the
    // size checks after the joins turn that into a test failure.
    const auto worker = [&](int writer, std::vector<int>& seen) {
        for (int round = 0; round < rounds; ++round) {
            if (!storeTables(file, key, versions[writer]))
                return;
            const auto loaded = loadTables(file, key, shapes);
            if (!loaded)
                return;
            // Either version may turn up, since the other thread can replace the file between this
            // thread's store and load. First and last table must both match the same version: a
            // front from one writer with a back from the other matches neither and adds no entry.
            for (int version = 0; version < 2; ++version)
                if (std::memcmp(loaded->back().texels.data(),
                                versions[version].back().texels.data(),
                                versions[version].back().texels.size() * sizeof(float)) == 0 &&
                    std::memcmp(loaded->front().texels.data(),
                                versions[version].front().texels.data(),
                                versions[version].front().texels.size() * sizeof(float)) == 0)
                    seen.push_back(version);
        }
    };
    std::vector<int> seenA, seenB;
    // Each thread fills its own vector, so these need no lock. std::ref is required because
    // std::thread would otherwise copy its arguments.
    std::thread a(worker, 0, std::ref(seenA)), b(worker, 1, std::ref(seenB));
    a.join();
    b.join();
    // One entry per round means that each load returned exactly one version whole.
    EXPECT_EQ(seenA.size(), size_t(rounds));
    EXPECT_EQ(seenB.size(), size_t(rounds));
    EXPECT_TRUE(errors().empty()) << testing::PrintToString(errors());
    EXPECT_EQ(filesUnder(folder.path()), std::set<fs::path>{file});
}

} // namespace
