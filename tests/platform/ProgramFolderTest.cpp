#include "platform/ProgramFolder.hpp"

#include <gtest/gtest.h>

using namespace Kestrelmoor::Platform;

// The test binary lies in the build tree's tests/platform folder.
TEST(ProgramFolderTest, IsTheFolderOfTheRunningExecutable)
{
    const std::filesystem::path folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.is_absolute());
    EXPECT_EQ(folder.filename(), "platform");
    EXPECT_TRUE(std::filesystem::exists(folder / "kestrelmoor_platform_tests"));
}
