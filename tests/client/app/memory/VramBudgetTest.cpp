/*
 * Checks how the video memory budget is chosen: an override first, then a share of the master
 * budget, then an estimate of the card. For the estimate the extension's total goes before an
 * adapter's, and a fixed default comes last. From a measured total 1024 MB is held back, and the
 * result is kept between 1 MB and 3072 MB. Matching adapters to the renderer name, picking the
 * source and reading the kernel's device files are tested on their own as well.
 */
#include "client/app/memory/VramBudget.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/ByteSizes.hpp"
#include "client/config/ClientMemoryBudget.hpp"
#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::GiB;
using Tests::MiB;
const std::string Reserve = " MB total \xE2\x88\x92 1024 MB driver/fb reserve";
// Also printed when the total less the reserve is exactly 3072 MB, as with a 4096 MB card, not
// only when something is cut off.
const std::string Capped = ", capped at 3072 MB (host-RAM driver mirrors)";

// Probes that answer as given and count how often the adapters were asked.
struct FakeMachine {
    std::optional<std::int64_t> Extension;
    std::string Renderer;
    std::vector<Platform::DisplayAdapter> Adapters;
    int AdapterQueries = 0;

    // The probes point back at this object, so it must outlive them and stay in place.
    VramBudget::Probes Probes()
    {
        VramBudget::Probes probes;
        probes.ExtensionTotal = [this] { return Extension; };
        probes.Renderer = [this] { return Renderer; };
        probes.Adapters = [this](std::string_view renderer) {
            ++AdapterQueries;
            // Runs the real matching over the made-up list, so the cases cover the label as well
            // as the bytes.
            return VramBudget::MatchAdapter(Adapters, renderer);
        };
        return probes;
    }
};

struct Resolved {
    std::int64_t Bytes;
    std::string Line;
};

// The machine is taken by reference so that its query count reaches the caller. The override is in
// MB but the master budget in bytes, and the captured line keeps its newline.
Resolved Resolve(std::optional<std::int32_t> overrideMb, std::optional<std::int64_t> master, FakeMachine& machine)
{
    testing::internal::CaptureStdout();
    const std::int64_t bytes = VramBudget::ResolveResidency(overrideMb, master, machine.Probes());
    return {bytes, testing::internal::GetCapturedStdout()};
}

TEST(VramBudgetTest, ResidencyFollowsTheOverrideTheMasterBudgetOrTheEstimate)
{
    const std::vector<Platform::DisplayAdapter> twoCards = {{"amdgpu 1002:73BF", 16 * GiB}, {"Radeon Pro", 4 * GiB}};
    struct Case {
        const char* Name;
        std::optional<std::int32_t> OverrideMb;
        std::optional<std::int64_t> Master;
        std::optional<std::int64_t> Extension;
        std::string Renderer;
        std::vector<Platform::DisplayAdapter> Adapters;
        std::int64_t Bytes;
        std::string Detail;
        bool AdaptersAsked;
    };
    // After the reserve 2048 MB leaves 1024, 1536 leaves 512 and 4096 leaves 3072. Of two cards of
    // equal size the first in the list is taken. A match beats a larger card: the 4 GiB one is
    // used although 16 GiB is listed first.
    const std::vector<Case> cases = {
        // 8,388,608 KiB is 8 GiB: 7 GiB after the reserve, capped at 3 GiB.
        {"extension 8 GiB",
         {},
         {},
         8388608ll * 1024,
         "",
         twoCards,
         3 * GiB,
         "GL_NVX_gpu_memory_info: 8192" + Reserve + Capped,
         false},
        {"extension 2 GiB",
         {},
         {},
         2097152ll * 1024,
         "",
         {},
         1024 * MiB,
         "GL_NVX_gpu_memory_info: 2048" + Reserve,
         false},
        // An answer of 0 falls through to the adapters; the renderer names the smaller card.
        {"extension 0, renderer match",
         {},
         {},
         0,
         "AMD Radeon Pro W6800 (navi21)",
         twoCards,
         3 * GiB,
         "sysfs mem_info_vram_total matched \"Radeon Pro\" to GL_RENDERER: 4096" + Reserve + Capped,
         true},
        {"no match, largest adapter",
         {},
         {},
         {},
         "llvmpipe (LLVM 15.0.6, 256 bits)",
         {{"card0", 1536 * MiB}, {"card1", 1536 * MiB}},
         512 * MiB,
         "sysfs mem_info_vram_total largest adapter \"card0\" (no GL_RENDERER match): 1536" + Reserve,
         true},
        // Less than the reserve still leaves 1 MiB.
        {"tiny adapter",
         {},
         {},
         {},
         "",
         {{"card0", 512 * MiB}},
         MiB,
         "sysfs mem_info_vram_total largest adapter \"card0\" (no GL_RENDERER match): 512" + Reserve,
         true},
        {"nothing known",
         {},
         {},
         {},
         "llvmpipe",
         {},
         3 * GiB,
         "static default \xE2\x80\x94 no GL_NVX_gpu_memory_info, no sysfs mem_info_vram_total" + Capped,
         true},
    };
    for (const Case& c : cases) {
        FakeMachine machine{c.Extension, c.Renderer, c.Adapters};
        const Resolved resolved = Resolve(c.OverrideMb, c.Master, machine);
        EXPECT_EQ(resolved.Bytes, c.Bytes) << c.Name;
        EXPECT_EQ(resolved.Line,
                  "[budget] VRAM residency " + std::to_string(c.Bytes / MiB) + " MB (" + c.Detail + ")\n")
            << c.Name;
        // Checks whether the adapters were asked, not how often. A positive extension total must
        // spare the query.
        EXPECT_EQ(machine.AdapterQueries > 0, c.AdaptersAsked) << c.Name;
    }

    // The command line's figures come first and ask nothing of the machine.
    FakeMachine machine{8 * GiB, "", twoCards};
    // Both figures are given and the override wins. The master alone gives 0.16 of 16384 MB, which
    // is 2621.44 and is logged as 2621.
    const Resolved overridden = Resolve(700, 16 * GiB, machine);
    EXPECT_EQ(overridden.Bytes, 700 * MiB);
    EXPECT_EQ(overridden.Line, "[budget] VRAM residency 700 MB (--vram-budget override)\n");
    const Resolved master = Resolve({}, 16 * GiB, machine);
    EXPECT_EQ(master.Bytes, ClientMemoryBudget::Derive(16 * GiB).VramBytes);
    EXPECT_EQ(master.Line,
              "[budget] VRAM residency 2621 MB (--memory-budget 0.16 share; also its host-RAM mirror cost)\n");
    EXPECT_EQ(machine.AdapterQueries, 0);
}

TEST(VramBudgetTest, MatchAdapterPrefersTheRenderersAdapterThenTheLargest)
{
    using Adapters = std::vector<Platform::DisplayAdapter>;
    struct Case {
        const char* Name;
        Adapters List;
        std::string Renderer;
        VramBudget::AdapterPick Expected;
    };
    const std::string Matched = "sysfs mem_info_vram_total matched \"";
    const std::string Largest = "sysfs mem_info_vram_total largest adapter \"";
    const std::string NoMatch = "\" (no GL_RENDERER match)";
    // A match works both ways round: the description may lie within the renderer name or the
    // renderer name within the description, whatever the case of the letters. It goes before size,
    // so the 1 GiB "RADEON rx" beats 8 GiB. A blank renderer matches nothing and leaves the choice
    // to size, where b and c tie at 3 GiB and the first is taken.
    const std::vector<Case> cases = {
        {"no adapters", {}, "anything", std::nullopt},
        {"case ignored",
         {{"big", 8 * GiB}, {"RADEON rx", GiB}},
         "AMD Radeon RX 6600",
         {{Matched + "RADEON rx\" to GL_RENDERER", GiB}}},
        {"descriptor contains renderer",
         {{"NVIDIA GeForce RTX 3060 Laptop", 6 * GiB}},
         "geforce rtx 3060",
         {{Matched + "NVIDIA GeForce RTX 3060 Laptop\" to GL_RENDERER", 6 * GiB}}},
        // A blank description never matches (it would be contained in every renderer).
        {"blank descriptor",
         {{"  ", 2 * GiB}, {"card1", GiB}},
         "card1 renderer",
         {{Matched + "card1\" to GL_RENDERER", GiB}}},
        {"blank renderer", {{"a", GiB}, {"b", 3 * GiB}, {"c", 3 * GiB}}, " \t", {{Largest + "b" + NoMatch, 3 * GiB}}},
        {"largest without memory", {{"a", 0}}, "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VramBudget::MatchAdapter(c.List, c.Renderer), c.Expected) << c.Name;

    // A positive extension total wins; an adapter total without a label takes the source's name.
    EXPECT_EQ(VramBudget::Select(5, 9, "x"), (VramEstimate{"GL_NVX_gpu_memory_info", 5, VramEstimate::FromExtension}));
    EXPECT_EQ(VramBudget::Select(-1, 9, std::nullopt),
              (VramEstimate{"sysfs mem_info_vram_total", 9, VramEstimate::FromAdapters}));
    // An adapter total of 0 counts as no answer, and its label is dropped with it.
    EXPECT_EQ(VramBudget::Select(std::nullopt, 0, "x"),
              (VramEstimate{"static default", VramBudget::DefaultTotalBytes, VramEstimate::FromDefault}));
}

TEST(VramBudgetTest, TheAdapterProbeReadsTheKernelsDeviceList)
{
    TestFixtures::TempDirectory drm;
    // create_directories accepts a folder that is already there, so one card can get several
    // files. The unnamed stream closes at the end of its statement, so the text is written out
    // before the probe reads it.
    const auto put = [&drm](const std::string& card, const std::string& file, const std::string& text) {
        std::filesystem::create_directories(drm.Path() / card / "device");
        std::ofstream(drm.Path() / card / "device" / file) << text;
    };
    put("card0", "uevent", "DRIVER=i915\nPCI_ID=8086:4680\n"); // integrated: no memory of its own
    put("card1", "mem_info_vram_total", "8573157376\n");
    put("card1", "uevent", "DRIVER=amdgpu\nPCI_ID=1002:73FF\n");
    // The description is put together from DRIVER and PCI_ID. The renderer name does not contain
    // "amdgpu 1002:73FF", so card1 is picked by size.
    EXPECT_EQ(
        VramBudget::ProbeDisplayAdapters("AMD Radeon RX 6600 (navi23)", drm.Path()),
        (VramBudget::AdapterPick{{"sysfs mem_info_vram_total largest adapter \"amdgpu 1002:73FF\" (no GL_RENDERER "
                                  "match)",
                                  8573157376}}));
    // A missing device folder gives an empty pick, not an error.
    EXPECT_EQ(VramBudget::ProbeDisplayAdapters("", drm.Path() / "missing"), std::nullopt);
}

} // namespace
} // namespace Kestrelmoor::Client
