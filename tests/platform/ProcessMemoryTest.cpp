/*
 * Compares ProcessMemory with what the kernel itself reports and with control-group trees built on
 * disk. The physical and resident figures are checked against /proc, the group limit against a
 * table of made-up hierarchies, and the available memory against the smaller of the first and the
 * limit. The /proc figures are in KiB and are multiplied by 1024 before they are compared.
 */
#include "platform/ProcessMemory.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Platform {
namespace {

TEST(ProcessMemoryTest, PhysicalMemoryMatchesTheKernelsTotal)
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    // Stays -1 when the line is missing or the file cannot be opened, which the assertion below
    // turns into a clear failure.
    std::int64_t totalKiB = -1;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemTotal:", 0) == 0) {
            // Skips the nine characters of "MemTotal:"; the stream extraction then passes over the
            // padding before the number.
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

// A control-group hierarchy in a temporary directory: the process file names `group`, and each
// listed directory (relative to the root) holds its "memory.max" text.
struct CgroupTree {
    TestFixtures::TempDirectory Dir;

    // Writes the process file beside the "fs" root, not in it, so it cannot be mistaken for part
    // of the hierarchy.
    std::filesystem::path Proc(const std::string& text) const
    {
        std::ofstream(Dir.Path() / "cgroup") << text;
        return Dir.Path() / "cgroup";
    }
    // An empty group puts the file in the root itself. The group "../outside" lands beside the
    // root, so a limit really is there to be found if the climb were followed.
    void Limit(const std::string& group, const std::string& text) const
    {
        std::filesystem::create_directories(Dir.Path() / "fs" / group);
        std::ofstream(Dir.Path() / "fs" / group / "memory.max") << text;
    }
    std::filesystem::path Root() const { return Dir.Path() / "fs"; }
};

TEST(ProcessMemoryTest, TheControlGroupsLowestMemoryMaxOnTheWayUpIsTheLimit)
{
    constexpr std::int64_t GiB = std::int64_t{1} << 30;
    struct Case {
        const char* Name;
        std::string Proc;
        std::vector<std::pair<std::string, std::string>> Limits;
        std::optional<std::int64_t> Expected;
    };
    // In the second case the own group says "max", which sets no limit, and the parent's
    // 2147483648 is 2 * 2^30, so 2 GiB is expected. In the third the own 1 GiB is below the
    // parent's 2 GiB and wins.
    const std::vector<Case> cases = {
        {"own group", "0::/app/client\n", {{"app/client", "4294967296\n"}}, 4 * GiB},
        {"a parent binds tighter", "0::/app/client\n", {{"app/client", "max\n"}, {"app", "2147483648\n"}}, 2 * GiB},
        {"the group's own is lower", "0::/app/client\n", {{"app/client", "1073741824"}, {"app", "2147483648"}}, GiB},
        {"max everywhere", "0::/app/client\n", {{"app/client", "max\n"}, {"app", "max\n"}}, std::nullopt},
        {"no files", "0::/app/client\n", {}, std::nullopt},
        {"a v1-only process file", "4:memory:/app\n1:cpu:/\n", {{"app", "1073741824"}}, std::nullopt},
        {"the v2 line after v1 lines", "4:memory:/x\n0::/app\n", {{"app", "3221225472"}}, 3 * GiB},
        {"the root group", "0::/\n", {{"", "1073741824"}}, GiB},
        {"garbage is no limit", "0::/app\n", {{"app", "lots"}}, std::nullopt},
        {"a path that climbs out is refused", "0::/../outside\n", {{"../outside", "1073741824"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new tree for each case, so that no memory.max file of an earlier case can bind a later
        // one.
        CgroupTree tree;
        for (const auto& [group, text] : c.Limits)
            tree.Limit(group, text);
        EXPECT_EQ(ProcessMemory::CgroupMemoryLimitBytes(tree.Proc(c.Proc), tree.Root()), c.Expected) << c.Name;
    }
    CgroupTree none;
    // A process file that does not exist means no limit, not an error.
    EXPECT_EQ(ProcessMemory::CgroupMemoryLimitBytes(none.Dir.Path() / "missing", none.Root()), std::nullopt);
}

TEST(ProcessMemoryTest, AvailableMemoryIsThePhysicalMemoryUnlessTheGroupSetsLess)
{
    const std::int64_t physical = ProcessMemory::PhysicalMemoryBytes();
    const std::optional<std::int64_t> limit = ProcessMemory::CgroupMemoryLimitBytes();
    const std::int64_t expected = limit ? std::min(physical, *limit) : physical;
    EXPECT_EQ(ProcessMemory::AvailableMemoryBytes(), expected);
    EXPECT_GT(ProcessMemory::AvailableMemoryBytes(), 0);
}

// Returns the resident size in KiB from the VmRSS line, or -1 when there is no such line.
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
    // The two figures are read at different moments and may be counted differently, so they may
    // lie up to 4 MiB apart.
    EXPECT_NEAR(static_cast<double>(before), static_cast<double>(statusKiB) * 1024.0, 4.0 * 1024 * 1024);

    // 64 MiB written page by page become resident.
    std::vector<char> block(64 << 20);
    // Writing through a volatile pointer keeps the compiler from dropping stores that nothing
    // reads.
    volatile char* pages = block.data();
    for (std::size_t i = 0; i < block.size(); i += 4096)
        pages[i] = 1;
    const std::int64_t after = ProcessMemory::WorkingSetBytes();
    // Asks for 60 of the 64 MiB, which leaves room for other pages of the process to go in the
    // meantime.
    EXPECT_GE(after - before, 60ll << 20);
}

} // namespace
} // namespace Kestrelmoor::Platform
