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
// The error messages of a log file, without the "ERROR:\t<time>:\t" prefix.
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
