/*
 * Checks how the budgets for video memory, CPU retention, interiors and resident generated chunks
 * are reached at start-up and changed later. Resolve sets them from the command line, the master
 * budget or the machine; Apply then splits a new master budget over the same object. The tests
 * compare both the stored bytes and the printed lines, so each of these calls runs inside a
 * capture of standard output. Fake probes stand in for the graphics card, while the RAM figure is
 * the real machine's.
 */
#include "client/app/memory/RetentionBudgets.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/ByteSizes.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/config/ViewScaling.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "fixtures/ScopedEnv.hpp"
#include "fixtures/TempDirectory.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::GiB;
using Tests::MiB;

// A machine without the memory-info extension and without adapters: the static default.
VramBudget::Probes NoGpu()
{
    // With the extension and the adapters both empty, the renderer name has nothing to match, and
    // the estimate ends at 3072 MB on whatever machine runs the tests.
    VramBudget::Probes probes;
    probes.ExtensionTotal = [] { return std::optional<std::int64_t>{}; };
    probes.Renderer = [] { return std::string("llvmpipe"); };
    probes.Adapters = [](std::string_view) { return VramBudget::AdapterPick{}; };
    return probes;
}

// A final newline adds no empty entry, so the size of the result is the number of lines logged.
std::vector<std::string> TextLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Works on the caller's object, so a second call shows whether Resolve replaces what the first one
// set. Do not call it while another capture is running: GoogleTest allows one capture of standard
// output at a time.
std::vector<std::string> ResolveLines(const std::vector<std::string>& args, RetentionBudgets& budgets)
{
    const ClientOptions options = ClientOptions::Parse(args);
    testing::internal::CaptureStdout();
    budgets.Resolve(options, NoGpu());
    return TextLines(testing::internal::GetCapturedStdout());
}

TEST(RetentionBudgetsTest, StartUpLogsEachBudgetByTheWayItWasReached)
{
    // This machine's RAM decides the figure, so the expected text is built from the same
    // functions. By the terms in the line, 12288 MB of RAM gives 3072 MB, 4096 MB is raised to
    // 2048 MB and 32768 MB is cut to 4096 MB.
    const std::int64_t detected = ViewScaling::DetectedPhysicalRamBytes();
    const std::string machineCpu =
        "[budget] CPU retention " + std::to_string(ViewScaling::DefaultCpuRetentionBytes() / MiB) +
        " MB (detected RAM " + std::to_string(detected / MiB) +
        " MB \xC3\x97 0.25, floor 2048 MB, cap 4096 MB) \xE2\x80\x94 server stays conservative";
    // The hex escapes are UTF-8 bytes. A hex digit directly after one would be read as part of it,
    // so keep the space that follows each run.
    const std::string staticVram = "[budget] VRAM residency 3072 MB (static default \xE2\x80\x94 no "
                                   "GL_NVX_gpu_memory_info, no sysfs mem_info_vram_total, capped at 3072 MB "
                                   "(host-RAM driver mirrors))";
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::vector<std::string> Lines;
        // The getters return exact bytes, while the lines cut to whole MB: 0.28 of 16384 MB is
        // 4587.52 MB and is logged as 4587.
        std::int64_t Vram, Cpu, Interiors, GenResident;
    };
    // At a master budget of 2048 MB the shares would be 573 for CPU, 327 for video memory, 245 for
    // interiors and 102 for resident chunks, so the floors of 768, 512, 512 and 192 take over. The
    // view distance limit follows the master too, 20 at 16 GiB and 10 at 2 GiB, and an asked 12
    // stays below the 20. With overrides the master line still shows the derived shares; the lines
    // after it show what is in force.
    const std::vector<Case> cases = {
        {"no option",
         {},
         {staticVram, machineCpu},
         3 * GiB,
         ViewScaling::DefaultCpuRetentionBytes(),
         2 * GiB,
         768 * MiB},
        {"a master budget of 16 GiB",
         {"--memory-budget", "16", "--view-distance", "12"},
         {"[budget] master --memory-budget 16384 MB \xE2\x86\x92 cpu 4587 / vram 2621 / interiors 1966 / gen-resident "
          "819 MB, view-distance \xE2\x89\xA4 20 (effective 12); vram charged at par for the host-RAM driver mirror",
          "[budget] VRAM residency 2621 MB (--memory-budget 0.16 share; also its host-RAM mirror cost)",
          "[budget] CPU retention 4587 MB (--memory-budget 0.28 share, floor 768 MB)",
          "[budget] interiors 1966 MB (0.12 share, floor 512 MB), gen-resident 819 MB (0.05 share, floor 192 MB)"},
         Core::SaturatingFloor<std::int64_t>(16.0 * GiB * 0.16),
         Core::SaturatingFloor<std::int64_t>(16.0 * GiB * 0.28),
         Core::SaturatingFloor<std::int64_t>(16.0 * GiB * 0.12),
         Core::SaturatingFloor<std::int64_t>(16.0 * GiB * 0.05)},
        {"a small master budget takes the floors",
         {"--memory-budget", "2"},
         {"[budget] master --memory-budget 2048 MB \xE2\x86\x92 cpu 768 / vram 512 / interiors 512 / gen-resident "
          "192 MB, view-distance \xE2\x89\xA4 10 (effective 10); vram charged at par for the host-RAM driver mirror",
          "[budget] VRAM residency 512 MB (--memory-budget 0.16 share; also its host-RAM mirror cost)",
          "[budget] CPU retention 768 MB (--memory-budget 0.28 share, floor 768 MB)",
          "[budget] interiors 512 MB (0.12 share, floor 512 MB), gen-resident 192 MB (0.05 share, floor 192 MB)"},
         512 * MiB,
         768 * MiB,
         512 * MiB,
         192 * MiB},
        {"overrides beat the master budget",
         {"--memory-budget", "16", "--vram-budget", "900", "--cpu-budget", "1500"},
         {"[budget] master --memory-budget 16384 MB \xE2\x86\x92 cpu 4587 / vram 2621 / interiors 1966 / gen-resident "
          "819 MB, view-distance \xE2\x89\xA4 20 (effective 20); vram charged at par for the host-RAM driver mirror",
          "[budget] VRAM residency 900 MB (--vram-budget override)",
          "[budget] CPU retention 1500 MB (--cpu-budget override)",
          "[budget] interiors 1966 MB (0.12 share, floor 512 MB), gen-resident 819 MB (0.05 share, floor 192 MB)"},
         900 * MiB,
         1500 * MiB,
         Core::SaturatingFloor<std::int64_t>(16.0 * GiB * 0.12),
         Core::SaturatingFloor<std::int64_t>(16.0 * GiB * 0.05)},
        {"overrides without a master budget",
         {"--vram-budget", "700", "--cpu-budget", "1000"},
         {"[budget] VRAM residency 700 MB (--vram-budget override)",
          "[budget] CPU retention 1000 MB (--cpu-budget override)"},
         700 * MiB,
         1000 * MiB,
         2 * GiB,
         768 * MiB},
    };
    for (const Case& c : cases) {
        RetentionBudgets budgets;
        // Earlier values are replaced, the interiors and resident budgets too.
        ResolveLines({"--memory-budget", "1", "--vram-budget", "1", "--cpu-budget", "1"}, budgets);
        EXPECT_EQ(ResolveLines(c.Args, budgets), c.Lines) << c.Name;
        EXPECT_EQ(budgets.VramResidencyBytes(), c.Vram) << c.Name;
        EXPECT_EQ(budgets.CpuRetentionBytes(), c.Cpu) << c.Name;
        // The first call's master budget of 1 GiB left interiors at the 512 MB floor and resident
        // chunks at 192 MB, so a case without a master passes only if Resolve puts 2 GiB and 768
        // MiB back.
        EXPECT_EQ(budgets.InteriorsBudgetBytes(), c.Interiors) << c.Name;
        EXPECT_EQ(budgets.GenResidentBudgetBytes(), c.GenResident) << c.Name;
    }
}

TEST(RetentionBudgetsTest, ALiveChangeAtTheTitleScreenKeepsTheCpuBudget)
{
    RetentionBudgets budgets;
    // These options hold no CPU override, although the budgets were resolved with one. The 3072 MB
    // therefore stays because there is no source; the split alone would give 2293 MB.
    const ClientOptions options = ClientOptions::Parse(std::vector<std::string>{});
    ResolveLines({"--cpu-budget", "3072"}, budgets);
    testing::internal::CaptureStdout();
    const MemoryBudgetSplit split = budgets.Apply(8 * GiB, options, nullptr, nullptr);
    const std::vector<std::string> lines = TextLines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(split, ClientMemoryBudget::Derive(8 * GiB));
    EXPECT_EQ(budgets.CpuRetentionBytes(), 3 * GiB) << "no generated source yet";
    EXPECT_EQ(budgets.VramResidencyBytes(), split.VramBytes);
    EXPECT_EQ(budgets.InteriorsBudgetBytes(), split.InteriorsBytes);
    EXPECT_EQ(budgets.GenResidentBudgetBytes(), split.GenResidentBytes);
    ASSERT_EQ(lines.size(), 1u);
    // The line shows the budgets in force, so cpu reads the kept 3072 beside the split's 1310, 983
    // and 409.
    EXPECT_EQ(lines[0], "[budget] live re-apply --memory-budget 8192 MB \xE2\x86\x92 cpu 3072 / vram 1310 / interiors "
                        "983 / gen-resident 409 MB (view-distance \xE2\x89\xA4 15 applies on next launch)");
}

TEST(RetentionBudgetsTest, ALiveChangeInAWorldReachesTheCachesUnlessTheCommandLineFixedThem)
{
    TestFixtures::TempDirectory dir;
    // Declared after dir so that it is destroyed first, while the directory still exists. The disk
    // cache is on in this test, so the variable has to be set before a source is built.
    const TestFixtures::ScopedEnv data("KESTRELMOOR_DATA_DIR", dir.Path().c_str());
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::int64_t Cpu, Vram;
        const char* Line;
    };
    const MemoryBudgetSplit split = ClientMemoryBudget::Derive(12 * GiB);
    const std::vector<Case> cases = {
        {"free",
         {},
         split.CpuBytes,
         split.VramBytes,
         "[budget] live re-apply --memory-budget 12288 MB \xE2\x86\x92 cpu 3440 / vram 1966 / interiors 1474 / "
         "gen-resident 614 MB (view-distance \xE2\x89\xA4 20 applies on next launch)"},
        {"overrides show their own values",
         {"--vram-budget", "600", "--cpu-budget", "900"},
         900 * MiB,
         600 * MiB,
         "[budget] live re-apply --memory-budget 12288 MB \xE2\x86\x92 cpu 900 / vram 600 / interiors 1474 / "
         "gen-resident 614 MB (view-distance \xE2\x89\xA4 20 applies on next launch)"},
    };
    for (const Case& c : cases) {
        const ClientOptions options = ClientOptions::Parse(c.Args);
        // Both figures are passed in either case, so the starting budgets do not depend on this
        // machine's RAM.
        RetentionBudgets budgets;
        // As resolved at load: the command line's budgets, else 2 GiB of CPU and 3 GiB of video memory.
        ResolveLines({"--cpu-budget", options.CpuBudgetMb ? std::to_string(*options.CpuBudgetMb) : "2048",
                      "--vram-budget", options.VramBudgetMb ? std::to_string(*options.VramBudgetMb) : "3072"},
                     budgets);
        // The resident cap starts at 768 MiB, so the 614 MB expected below can only come from
        // Apply.
        const Core::Worlds::GenChunkCacheOptions disk{.DiskCap = 64 * MiB, .ResidentCap = 768 * MiB};
        World::GeneratedChunkSource generated(
            options.CpuBudgetMb ? 6 : 5, 4, 256, budgets.CpuRetentionBytes(), disk,
            [](const Core::Worlds::ChunkCoord& at) { return std::make_shared<Core::Voxels::Chunk32>(at); });
        ASSERT_NE(generated.DiskCache(), nullptr) << c.Name;
        testing::internal::CaptureStdout();
        budgets.Apply(12 * GiB, options, nullptr, &generated);
        const std::vector<std::string> lines = TextLines(testing::internal::GetCapturedStdout());
        EXPECT_EQ(budgets.CpuRetentionBytes(), c.Cpu) << c.Name;
        // In the free case the source was built with 2048 MB, so 3440 MB here shows that Apply
        // passed the new budget on to it.
        EXPECT_EQ(generated.CpuBudgetBytes(), c.Cpu) << c.Name;
        EXPECT_EQ(budgets.VramResidencyBytes(), c.Vram) << c.Name;
        // Resident chunks follow the split in both cases; the CPU and video memory overrides do
        // not hold them back.
        EXPECT_EQ(generated.DiskCache()->GetStats().ResidentCap, split.GenResidentBytes) << c.Name;
        ASSERT_EQ(lines.size(), 1u) << c.Name;
        EXPECT_EQ(lines[0], c.Line) << c.Name;
    }
}

} // namespace
} // namespace Kestrelmoor::Client
