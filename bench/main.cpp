#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// The library's CSV reporter takes its counter columns from the first benchmark it reports and
// aborts on a counter that only a later benchmark has. This one holds the runs back and hands
// them over in one batch at the end, so the columns are the counters of every benchmark and a
// benchmark without one of them leaves its field empty.
// The library marks its CSV reporter deprecated; it is still what --benchmark_format=csv runs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class CompleteCsvReporter : public benchmark::CSVReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        held.insert(held.end(), runs.begin(), runs.end());
    }
    void Finalize() override {
        if (!held.empty())
            CSVReporter::ReportRuns(held);
        CSVReporter::Finalize();
    }

private:
    std::vector<Run> held;
};
#pragma GCC diagnostic pop

// A flag of the library as it will read it: the environment variable of the flag's name in
// capitals, overridden by "--name=value" (or "-name=value") on the command line.
std::string flagValue(int argc, char** argv, const std::string& name) {
    std::string variable;
    for (char c : name)
        variable += char(std::toupper(static_cast<unsigned char>(c)));
    std::string value;
    if (const char* environment = std::getenv(variable.c_str()))
        value = environment;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        for (const std::string& prefix : {"--" + name + "=", "-" + name + "="})
            if (argument.rfind(prefix, 0) == 0)
                value = argument.substr(prefix.size());
    }
    return value;
}

} // namespace

// The benchmarks load shaders, fonts and assets by their paths in the runtime folder, wherever
// the benchmark program is started from.
int main(int argc, char** argv) {
    std::filesystem::current_path(VANTOR_BENCH_RUNTIME_DIR);
    std::unique_ptr<benchmark::BenchmarkReporter> display, file;
    if (flagValue(argc, argv, "benchmark_format") == "csv")
        display = std::make_unique<CompleteCsvReporter>();
    if (!flagValue(argc, argv, "benchmark_out").empty() &&
        flagValue(argc, argv, "benchmark_out_format") == "csv")
        file = std::make_unique<CompleteCsvReporter>();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(display.get(), file.get());
    benchmark::Shutdown();
    return 0;
}
