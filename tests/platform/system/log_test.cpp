#include "platform/system/log.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace Vantor;
using namespace Vantor::Testing;

TEST(Log, TwoRunsAppendFramedBySeparators) {
    TempFolder folder;
    const std::string path = (folder / "vantor_output.log").string();
    for (const char* message : {"first", "second"}) {
        Log log;
        log.open(path);
        log.logError(message);
        log.close();
        log.close(); // closing twice writes nothing more
    }
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "-------------------");
    EXPECT_EQ(lines[1].substr(lines[1].rfind('\t') + 1), "first");
    EXPECT_EQ(lines[2], "-------------------");
    EXPECT_EQ(lines[3], "-------------------");
    EXPECT_EQ(lines[5], "-------------------");
}

TEST(Log, ErrorLineFormat) {
    EXPECT_EQ(formatErrorLine(1700000000, "Unable to create window."),
              "ERROR:\t1700000000:\tUnable to create window.");
    EXPECT_EQ(formatErrorLine(-5, "x"), "ERROR:\t-5:\tx");
}

TEST(Log, UnopenableFileDropsEverySilently) {
    TempFolder folder;
    Log log;
    log.open((folder / "missing" / "vantor_output.log").string());
    EXPECT_FALSE(log.isOpen());
    log.logError("dropped");
    log.close();
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST(Log, ConcurrentErrorLinesStayWhole) {
    TempFolder folder;
    const std::string path = (folder / "vantor_output.log").string();
    constexpr int linesPerThread = 2000;
    {
        Log log;
        log.open(path);
        auto writer = [&](char letter) {
            const std::string message(64, letter);
            for (int i = 0; i < linesPerThread; ++i)
                log.logError(message);
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
    }
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 2u * linesPerThread + 2);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string message = lines[i].substr(lines[i].rfind('\t') + 1);
        ASSERT_TRUE(message == std::string(64, 'a') || message == std::string(64, 'b')) << i;
    }
}

// The installed log changes (and goes) while another thread writes through it: every line that
// arrives is whole, and nothing arrives once no log is installed.
TEST(Log, ConcurrentErrorLinesFollowTheInstalledLog) {
    TempFolder folder;
    constexpr int lineCount = 2000;
    {
        Log first, second;
        first.open((folder / "first.log").string());
        second.open((folder / "second.log").string());
        std::atomic<bool> writing = true;
        std::thread writer([&] {
            for (int i = 0; i < lineCount; ++i)
                logError("written");
            writing = false;
        });
        Log* const choices[] = {&first, &second, nullptr};
        for (int swap = 0; writing; ++swap)
            setErrorLog(choices[swap % 3]);
        writer.join();
        setErrorLog(nullptr);
        logError("dropped");
    }
    size_t written = 0;
    for (const char* name : {"first.log", "second.log"}) {
        const auto lines = readLines((folder / name).string());
        ASSERT_GE(lines.size(), 2u) << name;
        for (size_t i = 1; i + 1 < lines.size(); ++i)
            ASSERT_EQ(lines[i].substr(lines[i].rfind('\t') + 1), "written") << name << " " << i;
        written += lines.size() - 2;
    }
    EXPECT_LE(written, size_t(lineCount));
}
