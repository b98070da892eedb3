#include "platform/system/log.h"

#include <ctime>

namespace Vantor {
namespace {

// One lock for the installed pointer and every write through it, so a log is never removed
// while a line is being written to it.
std::mutex errorLogMutex;
Log* errorLog = nullptr;

} // namespace

Log::~Log() {
    close();
}

void Log::open(const std::string& fileName) {
    std::lock_guard lock(mutex);
    // Not in append mode, which would forbid rewriting the repeat count: positioned at the end.
    stream.open(fileName, std::ios::in | std::ios::out);
    if (!stream.is_open()) {
        stream.clear();
        stream.open(fileName, std::ios::out);
    }
    if (!stream.is_open())
        return;
    stream.seekp(0, std::ios::end);
    stream << separator << '\n' << std::flush;
}

void Log::logError(std::string_view message) {
    const std::string line = formatErrorLine(static_cast<long long>(std::time(nullptr)), message);
    std::lock_guard lock(mutex);
    if (!stream.is_open())
        return;
    if (!lastMessage.empty() && message == lastMessage) {
        countRepeat();
        return;
    }
    repeats = 0;
    lastMessage = message;
    stream << line << '\n' << std::flush;
}

// The count line only grows (more digits, "time" to "times"), so rewriting it in place always
// covers the previous one, and the file stays positioned at its end.
void Log::countRepeat() {
    if (repeats == 0)
        repeatLineStart = stream.tellp();
    else
        stream.seekp(repeatLineStart);
    ++repeats;
    stream << formatRepeatLine(repeats) << '\n' << std::flush;
}

void Log::close() {
    std::lock_guard lock(mutex);
    if (!stream.is_open())
        return;
    repeats = 0;
    lastMessage.clear();
    stream << separator << '\n' << std::flush;
    stream.close();
}

bool Log::isOpen() const {
    std::lock_guard lock(mutex);
    return stream.is_open();
}

void setErrorLog(Log* log) {
    std::lock_guard lock(errorLogMutex);
    errorLog = log;
}

void logError(std::string_view message) {
    std::lock_guard lock(errorLogMutex);
    if (errorLog)
        errorLog->logError(message);
}

std::string formatRepeatLine(unsigned long long count) {
    return "(the line above repeated " + std::to_string(count) +
           (count == 1 ? " time)" : " times)");
}

std::string formatErrorLine(long long secondsSinceEpoch, std::string_view message) {
    std::string line = "ERROR:\t";
    line += std::to_string(secondsSinceEpoch);
    line += ":\t";
    line += message;
    return line;
}

} // namespace Vantor
