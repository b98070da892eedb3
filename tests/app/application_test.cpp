/*
 * Checks the demo application's fixed identity and requirements, its per-user folders, its system
 * queries and its single-instance check. Tests that touch the disk build a DataHome before the
 * application, so the folders it creates land in a temporary folder. The environment belongs to
 * the whole process, so that object puts the old value back when the test ends.
 */
#include "demo/vantor_demo_application.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace Vantor;
using namespace Vantor::Testing;

namespace {

// Points the per-user data folder at a temporary folder for the life of the object.
struct DataHome {
    TempFolder folder;
    // Holds "" both when the variable was unset and when it was set to nothing; hadPrevious tells
    // the two apart, so the destructor can unset it rather than leave it empty.
    std::string previous;
    bool hadPrevious;

    DataHome() {
        const char* current = std::getenv("XDG_DATA_HOME");
        hadPrevious = current != nullptr;
        // Copied into a string before the setenv below, which may invalidate the pointer getenv
        // returned.
        previous = current ? current : "";
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    }
    ~DataHome() {
        if (hadPrevious)
            setenv("XDG_DATA_HOME", previous.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
};

} // namespace

TEST(Application, DemoIdentityAndRequirements) {
    VantorDemoApplication app;
    EXPECT_EQ(app.windowTitle(), "Vantor Demo");
    EXPECT_EQ(app.appDataFolderName(), "VantorDemo");
    EXPECT_EQ(app.settingsFilePath(), "./vantordemo_config.ini");
    EXPECT_EQ(app.requiredDiskSpace(), 10'485'760u);
    EXPECT_EQ(app.requiredCpuSpeedMhz(), 1300u);
    EXPECT_EQ(app.requiredPhysicalMemory(), 536'870'912u);
    EXPECT_EQ(app.requiredVirtualMemory(), 134'217'728u);
    EXPECT_TRUE(app.requiresSingleInstance());
    EXPECT_TRUE(app.supportsGamepads());
    EXPECT_FALSE(app.running);
    EXPECT_EQ(app.settings.clientWidth, 800);
    EXPECT_EQ(app.animationSystem, nullptr);
}

TEST(Application, PerUserFoldersEndInASlash) {
    DataHome home;
    VantorDemoApplication app;
    ASSERT_TRUE(app.createAppDataFolder("VantorDemo"));
    EXPECT_EQ(app.appDataFolder, home.folder.path().string() + "/VantorDemo/");
    ASSERT_TRUE(app.createScreenshotFolder(nullptr));
    // The name is appended with no separator, so this relies on the slash that appDataFolder ends
    // in.
    EXPECT_EQ(app.screenshotFolder, app.appDataFolder + "Screenshots/");
    EXPECT_TRUE(std::filesystem::is_directory(app.screenshotFolder));

    const std::string base = (home.folder / "elsewhere").string();
    ASSERT_TRUE(app.createScreenshotFolder(base.c_str()));
    EXPECT_EQ(app.screenshotFolder, base + "/Screenshots/");
}

TEST(Application, FolderThatCannotBeMadeKeepsItsPathWithoutTheSlash) {
    DataHome home;
    // A plain file already holds the name, so no folder can be created there, nor one beneath it.
    writeFile(home.folder / "blocked", "a file, not a folder");
    VantorDemoApplication app;
    EXPECT_FALSE(app.createAppDataFolder("blocked"));
    EXPECT_EQ(app.appDataFolder, home.folder.path().string() + "/blocked");
    const std::string base = (home.folder / "blocked").string();
    EXPECT_FALSE(app.createScreenshotFolder(base.c_str()));
    EXPECT_EQ(app.screenshotFolder, base + "/Screenshots");
}

TEST(Application, OfferedChecksReadTheSystem) {
    VantorDemoApplication app;
    EXPECT_TRUE(app.hasFreeDiskSpace(0));
    EXPECT_FALSE(app.hasFreeDiskSpace(uint64_t{1} << 62));
    EXPECT_TRUE(app.hasEnoughMemory(1 << 20, 1 << 20));
    // The second amount is the one accepted just above, so the refusal comes from the first.
    EXPECT_FALSE(app.hasEnoughMemory(uint64_t{1} << 60, 1 << 20));
    EXPECT_GE(app.processorCount(), 1u);
    EXPECT_LT(app.cpuSpeedMhz(), 100'000u);
}

TEST(Application, OnlyOneHolderOfTheInstanceLock) {
    DataHome home;
    setenv("XDG_RUNTIME_DIR", home.folder.path().c_str(), 1);
    // Both objects live until the test ends, so the first still exists when the second asks.
    VantorDemoApplication first, second;
    EXPECT_TRUE(first.isOnlyInstance());
    EXPECT_FALSE(second.isOnlyInstance());
    unsetenv("XDG_RUNTIME_DIR");
}
