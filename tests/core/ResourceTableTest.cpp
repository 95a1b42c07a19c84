/*
 * Checks a table of named byte blobs from two sides. The generated table is compared with the
 * source files on disk, byte by byte and in order, and a small handmade table drives exact and
 * suffix lookups with and without regard to case. Both lookups return something that tests false
 * when nothing matches. Table order is part of the contract, since it decides which of several
 * matching names a suffix lookup returns.
 */
#include "core/ResourceTable.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Core::TestEmbedded {
// Generated from the files listed in tests/core/CMakeLists.txt.
const ResourceTable& Table();
} // namespace Kestrelmoor::Core::TestEmbedded

using namespace Kestrelmoor::Core;

namespace {

std::vector<std::uint8_t> FileBytes(const std::string& name)
{
    // Binary mode stops newline translation, which on some platforms would make the bytes differ
    // from the embedded copy.
    std::ifstream in(std::filesystem::path(KESTRELMOOR_EMBEDDED_TEST_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> ResourceBytes(const EmbeddedResource& r)
{
    return {r.Bytes.begin(), r.Bytes.end()};
}

constexpr std::array<std::uint8_t, 3> A{1, 2, 3};
constexpr std::array<std::uint8_t, 1> B{4};
// The order matters, because the Expected values below are indexes into this array. Row 0 ends
// with the plain name when case is ignored, row 1 ends with it exactly, and row 2 has it at the
// start.
constexpr std::array<EmbeddedResource, 3> Rows{{
    {"Assets.Audio-Manifest.JSON", A},
    {"x/audio-manifest.json", B},
    {"audio-manifest.json.bak", B},
}};

} // namespace

TEST(ResourceTableTest, TheGeneratedTableHoldsEveryFileByteForByteInListOrder)
{
    const ResourceTable& table = TestEmbedded::Table();
    // Stops the test on a wrong count, because the loop below indexes the entries.
    ASSERT_EQ(table.Entries().size(), 4u);
    const std::array<std::pair<const char*, const char*>, 4> expected{{
        {"texts/Greeting.txt", "greeting.txt"},
        {"all-bytes.bin", "all-bytes.bin"},
        {"empty.dat", "empty.dat"},
        {"other/greeting.txt", "greeting.txt"},
    }};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(table.Entries()[i].Name, expected[i].first);
        EXPECT_EQ(ResourceBytes(table.Entries()[i]), FileBytes(expected[i].second));
    }
    // Every byte value survives, including quotes, backslashes and zeros.
    EXPECT_EQ(table.Entries()[1].Bytes.size(), 772u);
    EXPECT_EQ(table.Entries()[1].Bytes[255], 255);
    EXPECT_TRUE(table.Entries()[2].Bytes.empty());
    EXPECT_EQ(table.Entries()[0].Text(), "Hello, table.\nSecond line\n");
}

TEST(ResourceTableTest, LookupsByNameAndSuffix)
{
    const ResourceTable& generated = TestEmbedded::Table();
    EXPECT_EQ(generated.Find("empty.dat")->Name, "empty.dat");
    EXPECT_FALSE(generated.Find("texts/greeting.txt"));
    EXPECT_EQ(generated.Find("texts/greeting.txt", NameMatch::IgnoreCase)->Name, "texts/Greeting.txt");
    // The first in table order wins.
    EXPECT_EQ(generated.FindEndingWith("greeting.txt")->Name, "other/greeting.txt");
    EXPECT_EQ(generated.FindEndingWith("greeting.txt", NameMatch::IgnoreCase)->Name, "texts/Greeting.txt");

    const ResourceTable table(Rows);
    struct Case {
        const char* Name;
        bool Suffix;
        NameMatch Match;
        int Expected; // row index, -1 none
    };
    // For the suffix audio-manifest.json an ordinal search passes over row 0, which differs in
    // case, and gives row 1, while ignoring case stops at row 0. An empty suffix fits any name, so
    // it gives row 0.
    const std::array<Case, 8> cases{{
        {"audio-manifest.json", false, NameMatch::Ordinal, -1},
        {"x/audio-manifest.json", false, NameMatch::Ordinal, 1},
        {"X/AUDIO-MANIFEST.JSON", false, NameMatch::IgnoreCase, 1},
        {"audio-manifest.json", true, NameMatch::Ordinal, 1},
        {"audio-manifest.json", true, NameMatch::IgnoreCase, 0},
        {"", true, NameMatch::Ordinal, 0},
        {"longer than any name in the table at all", true, NameMatch::IgnoreCase, -1},
        {"manifest.json.bak", true, NameMatch::Ordinal, 2},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto found = c.Suffix ? table.FindEndingWith(c.Name, c.Match) : table.Find(c.Name, c.Match);
        if (c.Expected < 0)
            EXPECT_FALSE(found);
        else {
            ASSERT_TRUE(found);
            EXPECT_EQ(found->Name, Rows[static_cast<std::size_t>(c.Expected)].Name);
        }
    }
}
