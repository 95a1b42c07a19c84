#include "platform/ProcessMemory.hpp"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace Kestrelmoor::Platform {
namespace {

TEST(ProcessMemoryTest, PhysicalMemoryMatchesTheKernelsTotal)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    std::int64_t totalKiB = -1;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemTotal:", 0) == 0) {
            std::istringstream(line.substr(9)) >> totalKiB;
            break;
        }
    }
    ASSERT_GT(totalKiB, 0) << "no MemTotal in /proc/meminfo";
    const std::int64_t bytes = ProcessMemory::PhysicalMemoryBytes();
    // Both come from the kernel's count of usable pages.
    EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(totalKiB) * 1024.0,
                static_cast<double>(::sysconf(_SC_PAGESIZE)));
}

} // namespace
} // namespace Kestrelmoor::Platform
