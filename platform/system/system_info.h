#pragma once

#include <cstdint>
#include <string>

// Linux sources for the application's offered start-up checks and per-user folders.
namespace Vantor::Platform {

struct DiskSpace {
    uint64_t freeClusters = 0;
    uint64_t bytesPerCluster = 0;
};
// Free space of the file system holding the working directory; false when it cannot be read.
bool currentDriveSpace(DiskSpace& space);
// The first processor's clock in MHz from /proc/cpuinfo, 0 when unknown.
uint32_t processorMhz();
uint64_t totalPhysicalMemory();
// The address space a process may use (its virtual-memory limit, or the architecture's range).
uint64_t totalVirtualMemory();
uint32_t logicalProcessorCount();
// The per-user data folder: $XDG_DATA_HOME, else $HOME/.local/share, created if missing.
// Empty when neither can be found or made.
std::string userDataFolder();
// Creates a folder and its missing parents; true when it exists afterwards.
bool createFolders(const std::string& path);

// A lock held for the life of the process: true when no other process holds one of that name.
bool acquireInstanceLock(const std::string& name);

} // namespace Vantor::Platform
