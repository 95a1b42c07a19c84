/*
 * Exercises File through the three ways of opening it: for update, for reading and for replacing.
 * Each test writes in a temporary directory, closes the file by ending the object's life, and
 * reads the bytes back through a new one. Failures are expected as std::system_error with the
 * errno value and the path in the text.
 */
#include "platform/File.hpp"

#include <cerrno>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Platform {
namespace {

TEST(FileTest, WritesAtOffsetsReadsBackAndTruncates)
{
    TestFixtures::TempDirectory dir;
    const auto path = dir.Path() / "f.bin";
    {
        File file = File::OpenForUpdate(path);
        EXPECT_EQ(file.Size(), 0);
        const std::vector<std::uint8_t> a{1, 2, 3, 4};
        const std::vector<std::uint8_t> b{9, 9};
        file.WriteAt(0, a);
        // Starts on the last byte of the first write: 4 becomes 9 and another 9 follows, so the
        // size is 3 + 2 = 5.
        file.WriteAt(3, b);
        EXPECT_EQ(file.Size(), 5);
        EXPECT_EQ(file.ReadAll(100), (std::vector<std::uint8_t>{1, 2, 3, 9, 9}));
        file.Truncate(2);
        file.Sync();
    }
    const File file = File::OpenForRead(path);
    // The bound is inclusive: two bytes pass with a bound of 2, and the same file fails below with
    // a bound of 1.
    EXPECT_EQ(file.ReadAll(2), (std::vector<std::uint8_t>{1, 2}));
    try {
        file.ReadAll(1);
        FAIL() << "a file over the bound must be refused";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EFBIG);
    }
}

TEST(FileTest, ReplacingEmptiesAnExistingFileOrCreatesOne)
{
    TestFixtures::TempDirectory dir;
    const auto path = dir.Path() / "r.bin";
    // The temporary File is gone at the end of the statement, before the next line opens the path
    // again.
    File::OpenForReplace(path).WriteAt(0, std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    EXPECT_EQ(File::OpenForRead(path).ReadAll(100), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    // A shorter second write leaves nothing of the first behind.
    File::OpenForReplace(path).WriteAt(0, std::vector<std::uint8_t>{7, 8});
    EXPECT_EQ(File::OpenForRead(path).ReadAll(100), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_THROW(File::OpenForReplace(dir.Path()), std::system_error) << "a directory cannot be replaced by a file";
    EXPECT_THROW(File::OpenForReplace(dir.Path() / "no" / "such" / "dir.bin"), std::system_error);
}

TEST(FileTest, ErrorsNameThePath)
{
    TestFixtures::TempDirectory dir;
    try {
        File::OpenForRead(dir.Path() / "missing.bin");
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        // The path has to be in the message because the error code alone does not tell which file
        // failed.
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
    }
    EXPECT_THROW(File::OpenForUpdate(dir.Path()), std::system_error) << "a directory is not writable as a file";
}

} // namespace
} // namespace Kestrelmoor::Platform
