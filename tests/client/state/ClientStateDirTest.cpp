#include "client/state/ClientStateDir.hpp"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

// Sets KESTRELMOOR_DATA_DIR for one test and restores it afterwards.
class DataDirVariable {
public:
    explicit DataDirVariable(const std::string& value)
    {
        if (const char* old = std::getenv(Name))
            m_old = old;
        ::setenv(Name, value.c_str(), 1);
    }
    ~DataDirVariable()
    {
        if (m_old)
            ::setenv(Name, m_old->c_str(), 1);
        else
            ::unsetenv(Name);
    }

private:
    static constexpr const char* Name = "KESTRELMOOR_DATA_DIR";
    std::optional<std::string> m_old;
};

TEST(ClientStateDirTest, RootFollowsTheDataDirectoryAndBlankMeansTheCurrentOne)
{
    TestFixtures::TempDirectory dir;
    {
        DataDirVariable variable(dir.Path().string());
        EXPECT_EQ(ClientStateDir::Root(), dir.Path() / "data-client");
        EXPECT_EQ(ClientStateDir::ForSeed(1337), dir.Path() / "data-client" / "1337");
        EXPECT_EQ(ClientStateDir::ForSeed(18446744073709551615ull), dir.Path() / "data-client" / "18446744073709551615");
    }
    DataDirVariable blank("  \t");
    EXPECT_EQ(ClientStateDir::Root(), std::filesystem::current_path() / "data-client");
}

TEST(ClientStateDirTest, WipeRemovesOnlyPerSeedDirectories)
{
    TestFixtures::TempDirectory dir;
    DataDirVariable variable(dir.Path().string());
    EXPECT_EQ(ClientStateDir::WipeGenerationCache(), 0); // no root yet

    const auto root = dir.Path() / "data-client";
    for (const char* name : {"1337", "0042", "12a", "backup", "1234567890123456789012345", "18446744073709551616"})
        std::filesystem::create_directories(root / name / "gencache");
    std::ofstream(root / "1337" / "gencache" / "r.0.0.0.kmr") << "x";
    std::ofstream(root / "settings.json") << "{}";
    std::ofstream(root / "99") << "a file, not a cache";

    EXPECT_EQ(ClientStateDir::WipeGenerationCache(), 2);
    EXPECT_FALSE(std::filesystem::exists(root / "1337"));
    EXPECT_FALSE(std::filesystem::exists(root / "0042"));
    for (const char* kept : {"12a", "backup", "1234567890123456789012345", "18446744073709551616", "settings.json", "99"})
        EXPECT_TRUE(std::filesystem::exists(root / kept)) << kept;
}

} // namespace
} // namespace Kestrelmoor::Client
