#include "platform/DisplayAdapters.hpp"

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Platform {
namespace {

// A DRM class directory as the kernel lays it out: card<N>/device/<attribute> files.
class DrmTree {
public:
    void Put(const std::string& card, const std::string& attribute, const std::string& text) const
    {
        const auto device = m_dir.Path() / card / "device";
        std::filesystem::create_directories(device);
        std::ofstream(device / attribute, std::ios::binary) << text;
    }
    void Card(const std::string& card) const { std::filesystem::create_directories(m_dir.Path() / card / "device"); }
    const std::filesystem::path& Root() const { return m_dir.Path(); }

private:
    TestFixtures::TempDirectory m_dir;
};

TEST(DisplayAdaptersTest, ListsCardsWithAMemoryFigureInCardNumberOrder)
{
    DrmTree drm;
    // card10 sorts after card2 by number, not by name.
    drm.Put("card10", "mem_info_vram_total", "8589934592\n");
    drm.Put("card10", "product_name", "  Workstation Board  \n");
    drm.Put("card2", "mem_info_vram_total", "17163091968");
    drm.Put("card2", "uevent", "DRIVER=amdgpu\nPCI_CLASS=30000\nPCI_ID=1002:73BF\n");
    drm.Put("card3", "mem_info_vram_total", "1");
    // Connectors and render nodes are no adapters, even with the attribute.
    drm.Put("card2-DP-1", "mem_info_vram_total", "4096");
    drm.Put("renderD128", "mem_info_vram_total", "4096");
    // Cards without a usable figure are left out.
    drm.Card("card0");
    drm.Put("card1", "mem_info_vram_total", "0");
    drm.Put("card4", "mem_info_vram_total", "-5");
    drm.Put("card5", "mem_info_vram_total", "12 GB");
    drm.Put("card6", "mem_info_vram_total", "");
    drm.Put("card7", "mem_info_vram_total", "99999999999999999999999");

    const std::vector<DisplayAdapter> expected = {
        {"amdgpu 1002:73BF", 17163091968}, // driver and PCI id without a product name
        {"card3", 1},                      // nothing describes it: the card's name
        {"Workstation Board", 8589934592},
    };
    EXPECT_EQ(DisplayAdapters::List(drm.Root()), expected);
}

TEST(DisplayAdaptersTest, AMissingOrEmptyRootListsNothing)
{
    TestFixtures::TempDirectory dir;
    EXPECT_TRUE(DisplayAdapters::List(dir.Path()).empty());
    EXPECT_TRUE(DisplayAdapters::List(dir.Path() / "no-such-dir").empty());
    // A file where the directory should be.
    std::ofstream(dir.Path() / "plain") << "x";
    EXPECT_TRUE(DisplayAdapters::List(dir.Path() / "plain").empty());
}

} // namespace
} // namespace Kestrelmoor::Platform
