// Loading the atmosphere's table cache at its real size (about 16 MiB), as a start with a warm
// cache does instead of computing the tables on the GPU.

#include "sky/table_cache.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Vantor::CachedTable;
using Vantor::TableShape;

constexpr TableShape atmosphereShapes[] = {{256, 64, 1}, {64, 16, 1}, {256, 128, 32}};
constexpr uint64_t key = 42;

void BM_LoadAtmosphereTableCache(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("vantor_bench_tables_" + std::to_string(::getpid()));
    const std::filesystem::path file = folder / "atmosphere.bin";
    std::vector<CachedTable> tables;
    for (const TableShape& shape : atmosphereShapes)
        tables.push_back({shape, std::vector<float>(Vantor::floatCount(shape), 0.5f)});
    if (!Vantor::storeTables(file, key, tables)) {
        state.SkipWithError("the cache file cannot be written");
        return;
    }
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(file));
    for (auto _ : state) {
        auto loaded = Vantor::loadTables(file, key, atmosphereShapes);
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadAtmosphereTableCache)->Unit(benchmark::kMillisecond);

} // namespace
