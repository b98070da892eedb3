#include <benchmark/benchmark.h>

#include <filesystem>

// The benchmarks load shaders, fonts and assets by their paths in the runtime folder, wherever
// the benchmark program is started from.
int main(int argc, char** argv) {
    std::filesystem::current_path(VANTOR_BENCH_RUNTIME_DIR);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
