/*
 * Answers questions about the Linux machine and the process environment through system calls,
 * /proc and environment variables. The functions keep no state between calls, except that
 * acquireInstanceLock leaves a locked descriptor open. A failed query yields false, zero, an empty
 * string or a fallback value rather than an exception of its own.
 */
#include "platform/system/system_info.h"

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <thread>
#include <unistd.h>

namespace Vantor::Platform {

bool currentDriveSpace(DiskSpace& space) {
    struct statvfs info {};
    if (statvfs(".", &info) != 0)
        return false;
    // f_bavail leaves out blocks reserved for privileged users and is counted in f_frsize units,
    // so the product of both fields is in bytes.
    space.freeClusters = info.f_bavail;
    space.bytesPerCluster = info.f_frsize;
    return true;
}

uint32_t processorMhz() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("cpu MHz", 0) != 0)
            continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            return 0;
        // The first matching entry decides, with its fraction cut off: 2894.56 gives 2894.
        return static_cast<uint32_t>(std::strtod(line.c_str() + colon + 1, nullptr));
    }
    return 0;
}

uint64_t totalPhysicalMemory() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return 0;
    // Widened before multiplying, so the product is formed in 64 bits.
    return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

uint64_t totalVirtualMemory() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return limit.rlim_cur;
    return uint64_t{1} << 47; // the user half of the x86-64 address space
}

uint32_t logicalProcessorCount() {
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<uint32_t>(count) : std::thread::hardware_concurrency();
}

std::string userDataFolder() {
    std::string folder;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        folder = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        folder = std::string(home) + "/.local/share";
    if (folder.empty() || !createFolders(folder))
        return {};
    return folder;
}

bool createFolders(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // create_directories returns false for a folder that already exists, so the final state is
    // checked instead.
    return std::filesystem::is_directory(path, error);
}

bool acquireInstanceLock(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime ? runtime : "/tmp";
    std::string safeName;
    // Slashes become underscores too, which keeps the lock a single file in folder. Names that
    // differ only in punctuation share one lock.
    for (char c : name)
        safeName += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    const std::string path = folder + "/" + safeName + ".lock";
    // The descriptor stays open, holding the lock, for the life of the process.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true; // a lock that cannot be made cannot tell of another instance
    // LOCK_NB makes a held lock fail at once instead of waiting. The kernel drops the lock when
    // the process ends, so a leftover file does not block the next start. A second call with the
    // same name in this process returns false.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(fd);
    return false;
}

} // namespace Vantor::Platform
