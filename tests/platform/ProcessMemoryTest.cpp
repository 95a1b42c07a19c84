#include "platform/ProcessMemory.hpp"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

std::int64_t ResidentKiBFromStatus()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) {
            std::int64_t kib = -1;
            std::istringstream(line.substr(6)) >> kib;
            return kib;
        }
    return -1;
}

TEST(ProcessMemoryTest, WorkingSetIsTheKernelsResidentSizeAndGrowsWithTouchedMemory)
{
    const std::int64_t statusKiB = ResidentKiBFromStatus();
    ASSERT_GT(statusKiB, 0);
    const std::int64_t before = ProcessMemory::WorkingSetBytes();
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(statusKiB) * 1024.0, 4.0 * 1024 * 1024);

    // 64 MiB written page by page become resident.
    std::vector<char> block(64 << 20);
    volatile char* pages = block.data();
    for (std::size_t i = 0; i < block.size(); i += 4096)
        pages[i] = 1;
    const std::int64_t after = ProcessMemory::WorkingSetBytes();
    EXPECT_GE(after - before, 60ll << 20);
}

} // namespace
} // namespace Kestrelmoor::Platform
