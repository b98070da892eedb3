#pragma once

#include "app/base_application.h"

#include <filesystem>
#include <string>
#include <vector>

namespace Vantor::Testing {

// A temporary folder removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }

private:
    std::filesystem::path folder;
};

std::string readFile(const std::filesystem::path& path);
// The error messages of a log file, without the "ERROR:\t<time>:\t" prefix; a repeat-count line
// gives back the copies it stands for.
std::vector<std::string> loggedErrorsIn(const std::filesystem::path& logFile);
std::vector<std::string> readLines(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& text);

// A bare application that publishes itself as gApplication with its log in a temporary
// folder, for tests of code that reports through the log.
class TestApplication : public BaseApplication {
public:
    TestApplication();
    ~TestApplication() override;

    // The error messages logged so far, without the "ERROR:\t<time>:\t" prefix.
    std::vector<std::string> loggedErrors() const;

    bool hasFreeDiskSpace(uint64_t) override { return true; }
    uint32_t cpuSpeedMhz() override { return 0; }
    bool hasEnoughMemory(uint64_t, uint64_t) override { return true; }
    uint32_t processorCount() override { return 1; }
    bool isOnlyInstance() override { return true; }
    bool restoreCursor() override { return true; }
    bool createAppDataFolder(const std::string&) override { return true; }
    bool createScreenshotFolder(const char*) override { return true; }
    uint64_t requiredDiskSpace() override { return 0; }
    uint32_t requiredCpuSpeedMhz() override { return 0; }
    uint64_t requiredPhysicalMemory() override { return 0; }
    uint64_t requiredVirtualMemory() override { return 0; }
    bool requiresSingleInstance() override { return false; }
    std::string windowTitle() override { return "Vantor Test"; }
    std::string appDataFolderName() override { return "VantorTest"; }
    std::string settingsFilePath() override { return "./vantordemo_config.ini"; }
    void run() override {}

    TempFolder folder;

private:
    BaseApplication* previous;
};

} // namespace Vantor::Testing

namespace Vantor::Testing {

// A working folder for a run of the demo: the runtime data linked in, the per-user data folder
// redirected inside it, so runs never touch the real home folder or each other.
class RunFolder {
public:
    RunFolder();
    const std::filesystem::path& path() const { return folder.path(); }
    std::filesystem::path operator/(const std::string& name) const { return folder / name; }
    std::filesystem::path dataHome() const { return folder / "data"; }
    std::filesystem::path screenshotFolder() const {
        return dataHome() / "VantorDemo" / "Screenshots";
    }
    std::vector<std::string> logLines() const { return readLines(folder / "vantor_output.log"); }

    struct Result {
        int exitCode = -1;
        std::string output;
    };
    // Runs the demo binary here with the given arguments; `display` false removes DISPLAY;
    // `environment` adds NAME=value words to the demo's environment.
    Result runDemo(const std::string& arguments, bool display,
                   const std::string& environment = "") const;

private:
    TempFolder folder;
};

// Makes the process's working directory a folder for the life of the object.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& path);
    ~WorkingDirectory();

private:
    std::filesystem::path previous;
};

} // namespace Vantor::Testing
