#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

namespace Vantor {

// The application's log file: a separator line at opening and at closing, and one line per
// reported error. Error lines may come from several threads; each line is written whole.
// An error reported again right after itself is not written again: one line after it,
// "(the line above repeated N times)", is rewritten in place with the count, so an error raised
// every frame cannot fill the disk and the file always tells how often it came.
class Log {
public:
    static constexpr std::string_view separator = "-------------------";

    Log() = default;
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // Opens the file (made if missing) at its end and writes the first separator. A file that
    // cannot be opened leaves the stream failed: every later write is dropped silently.
    void open(const std::string& fileName);
    void logError(std::string_view message);
    // Writes the closing separator if the file is open, then closes it.
    void close();
    bool isOpen() const;

private:
    void countRepeat();

    mutable std::mutex mutex;
    std::fstream stream;
    std::string lastMessage;
    unsigned long long repeats = 0;
    std::streampos repeatLineStart;
};

// The line that stands for `count` repeats of the line above it.
std::string formatRepeatLine(unsigned long long count);

// The log that logError writes to, for the whole process: the application installs its own and
// removes it (null) before that log is destroyed. Safe from any thread.
void setErrorLog(Log* log);

// Writes an error line to the installed log; dropped when none is installed.
void logError(std::string_view message);

// Formats one error line without its line end: "ERROR:\t<seconds>:\t<message>".
std::string formatErrorLine(long long secondsSinceEpoch, std::string_view message);

} // namespace Vantor
