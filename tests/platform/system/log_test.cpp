/*
 * Checks the log by writing through it into a temporary folder and reading the file back. Opening
 * and closing each add a separator, errors go between them as tab-separated lines, and consecutive
 * equal messages are folded into a count. Some tests use a Log directly, while one goes through
 * the free logError and the log installed by setErrorLog. Where a test opens its log in an inner
 * scope, the destructor finishes the file before the final read.
 */
#include "platform/system/log.h"
#include "support/test_application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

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
    // Each run leaves a separator, its message and a separator, so two runs give six lines. The
    // second run keeps what the first wrote.
    const auto lines = readLines(path);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "-------------------");
    // The message is what follows the last tab, so the time stamp does not affect the comparison.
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
    // The parent folder does not exist, and opening the log must not create it. Logging and
    // closing afterwards have to be harmless.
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
        // Each line differs from the one before, so no line is folded into a repeat count.
        auto writer = [&](char letter) {
            // A run of 64 equal letters makes a mix of two threads' text visible within a line.
            const std::string message(64, letter);
            for (int i = 0; i < linesPerThread; ++i)
                log.logError(message + std::to_string(i));
        };
        std::thread a(writer, 'a'), b(writer, 'b');
        a.join();
        b.join();
    }
    const auto lines = readLines(path);
    // Two threads write 2000 lines each, and the separators add two: 4002.
    ASSERT_EQ(lines.size(), 2u * linesPerThread + 2);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string message = lines[i].substr(lines[i].rfind('\t') + 1);
        const std::string letters = message.substr(0, 64);
        ASSERT_TRUE(letters == std::string(64, 'a') || letters == std::string(64, 'b')) << i;
        // After the 64 letters only the digits of the counter may follow.
        ASSERT_EQ(message.find_first_not_of("0123456789", 64), std::string::npos) << i;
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
        // The number changes with each message, so nothing is folded and each line that arrives
        // can be counted.
        std::thread writer([&] {
            for (int i = 0; i < lineCount; ++i)
                logError("written " + std::to_string(i));
            writing = false;
        });
        Log* const choices[] = {&first, &second, nullptr};
        // Cycles through the first log, the second and none until the writer ends, so some lines
        // may be dropped.
        for (int swap = 0; writing; ++swap)
            setErrorLog(choices[swap % 3]);
        writer.join();
        // The logs are uninstalled before the scope destroys them, so no installed pointer
        // outlives its log.
        setErrorLog(nullptr);
        logError("dropped");
    }
    size_t written = 0;
    for (const char* name : {"first.log", "second.log"}) {
        const auto lines = readLines((folder / name).string());
        ASSERT_GE(lines.size(), 2u) << name;
        // The loop leaves out the two separators. rfind with position 0 tests for a prefix.
        for (size_t i = 1; i + 1 < lines.size(); ++i)
            ASSERT_EQ(lines[i].substr(lines[i].rfind('\t') + 1).rfind("written ", 0), 0u)
                << name << " " << i;
        written += lines.size() - 2;
    }
    // This is an upper bound, because lines written while no log was installed are lost.
    EXPECT_LE(written, size_t(lineCount));
}

// Only what follows the time stamp: the repeat lines carry none.
std::vector<std::string> messagesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> messages;
    for (const auto& line : lines)
        messages.push_back(
            line.substr(line.rfind('\t') == std::string::npos ? 0 : line.rfind('\t') + 1));
    return messages;
}

TEST(Log, RepeatedLinesAreCountedNotWritten) {
    const std::string sep = "-------------------";
    struct Case {
        std::vector<std::string> errors;
        std::vector<std::string> expected;
    };
    // The count leaves out the first occurrence, so four equal errors give 3. Only neighbours are
    // folded: a, b, a stays three lines.
    const Case cases[] = {
        {{"a", "a", "a", "b"}, {sep, "a", "(the line above repeated 2 times)", "b", sep}},
        {{"a", "a"}, {sep, "a", "(the line above repeated 1 time)", sep}},
        {{"a", "b", "a"}, {sep, "a", "b", "a", sep}},
        {{"b", "b", "b", "b"}, {sep, "b", "(the line above repeated 3 times)", sep}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = (folder / "vantor_output.log").string();
        {
            Log log;
            log.open(path);
            for (const auto& error : c.errors)
                log.logError(error);
        }
        EXPECT_EQ(messagesOf(readLines(path)), c.expected) << c.errors.size();
    }
}

// An error raised every frame of a long run costs two lines, not one per frame, and the count is
// current while the run goes on.
TEST(Log, AnErrorEveryFrameStaysTwoLines) {
    TempFolder folder;
    const std::string path = (folder / "vantor_output.log").string();
    // The earlier text must survive while the count at the end of the file is updated.
    writeFile(path, "an earlier run\n");
    {
        Log log;
        log.open(path);
        for (int frame = 0; frame < 100000; ++frame)
            log.logError("Unable to map the constant buffer.");
        // The file is read while the log is still open, so the count has to reach it without
        // waiting for the close.
        EXPECT_EQ(messagesOf(readLines(path)).back(), "(the line above repeated 99999 times)");
        log.logError("another");
        log.logError("another");
        EXPECT_EQ(messagesOf(readLines(path)).back(), "(the line above repeated 1 time)");
    }
    const auto lines = messagesOf(readLines(path));
    // The seven lines are the earlier text, a separator, two messages each with its count, and the
    // closing separator.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "an earlier run");
    EXPECT_EQ(lines[4], "another");
    EXPECT_EQ(lines[6], "-------------------");
    // The helper counts repeats as separate errors: 100000 + 2.
    EXPECT_EQ(loggedErrorsIn(path).size(), 100002u);
}
