/*
 * Checks where the client keeps its per-seed state and what a cache wipe may delete. The tests
 * point KESTRELMOOR_DATA_DIR at a temporary directory and call the functions while that setting is
 * in force, because the root follows the variable at the time of the call. The wipe is judged by
 * its return value, the number of seed directories removed, and by what is left on disk.
 */
#include "client/state/ClientStateDir.hpp"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/ScopedEnv.hpp"
#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::ScopedEnv;

TEST(ClientStateDirTest, RootFollowsTheDataDirectoryAndBlankMeansTheCurrentOne)
{
    TestFixtures::TempDirectory dir;
    {
        ScopedEnv variable("KESTRELMOOR_DATA_DIR", dir.Path().c_str());
        EXPECT_EQ(ClientStateDir::Root(), dir.Path() / "data-client");
        EXPECT_EQ(ClientStateDir::ForSeed(1337), dir.Path() / "data-client" / "1337");
        // The largest 64-bit seed must be printed as unsigned; through a signed type it would
        // become "-1".
        EXPECT_EQ(ClientStateDir::ForSeed(18446744073709551615ull),
                  dir.Path() / "data-client" / "18446744073709551615");
    }
    ScopedEnv blank("KESTRELMOOR_DATA_DIR", "  \t");
    EXPECT_EQ(ClientStateDir::Root(), std::filesystem::current_path() / "data-client");
}

TEST(ClientStateDirTest, WipeRemovesOnlyPerSeedDirectories)
{
    TestFixtures::TempDirectory dir;
    ScopedEnv variable("KESTRELMOOR_DATA_DIR", dir.Path().c_str());
    EXPECT_EQ(ClientStateDir::WipeGenerationCache(), 0); // no root yet

    const auto root = dir.Path() / "data-client";
    // Only 1337 and 0042 qualify: the name must be all digits and fit in 64 bits, and leading
    // zeros do no harm. The last name is one above the largest seed.
    for (const char* name : {"1337", "0042", "12a", "backup", "1234567890123456789012345", "18446744073709551616"})
        std::filesystem::create_directories(root / name / "gencache");
    std::ofstream(root / "1337" / "gencache" / "r.0.0.0.kmr") << "x";
    std::ofstream(root / "settings.json") << "{}";
    std::ofstream(root / "99") << "a file, not a cache";

    EXPECT_EQ(ClientStateDir::WipeGenerationCache(), 2);
    EXPECT_FALSE(std::filesystem::exists(root / "1337"));
    EXPECT_FALSE(std::filesystem::exists(root / "0042"));
    for (const char* kept :
         {"12a", "backup", "1234567890123456789012345", "18446744073709551616", "settings.json", "99"})
        EXPECT_TRUE(std::filesystem::exists(root / kept)) << kept;
}

TEST(ClientStateDirTest, WipeNeverFollowsALinkNamedLikeASeed)
{
    TestFixtures::TempDirectory dir;
    TestFixtures::TempDirectory outside;
    ScopedEnv variable("KESTRELMOOR_DATA_DIR", dir.Path().c_str());
    const auto root = dir.Path() / "data-client";
    std::filesystem::create_directories(outside.Path() / "gencache");
    std::ofstream(outside.Path() / "gencache" / "keep.kmr") << "x";
    std::filesystem::create_directories(root / "7");
    std::filesystem::create_directory_symlink(outside.Path(), root / "1337");
    // A link inside a real seed directory is removed as a link, without descending into its
    // target.
    std::filesystem::create_directory_symlink(outside.Path(), root / "7" / "gencache");

    EXPECT_EQ(ClientStateDir::WipeGenerationCache(), 1); // only the real directory 7
    EXPECT_TRUE(std::filesystem::is_symlink(root / "1337"));
    EXPECT_FALSE(std::filesystem::exists(root / "7"));
    EXPECT_TRUE(std::filesystem::exists(outside.Path() / "gencache" / "keep.kmr"));
}

} // namespace
} // namespace Kestrelmoor::Client
