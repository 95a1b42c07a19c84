/*
 * Checks Checksum::Hash against the xxhsum command-line tool and against one fixed value. Bytes
 * from a seeded generator go both into a temporary file, which the tool hashes, and straight into
 * Hash. The two results are compared as 16-digit hex text, so the machine needs xxhsum on its
 * path.
 */
#include "core/Determinism/Checksum.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"

namespace Kestrelmoor::Core::Determinism {
namespace {

// Runs `xxhsum -H1` (XXH64) over a file and returns its 16 hex digits.
std::string XxhsumOf(const std::filesystem::path& file)
{
    const std::string cmd = "xxhsum -H1 '" + file.string() + "' 2>/dev/null";
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr)
        return {};
    char buf[256] = {};
    std::string out;
    while (std::fgets(buf, sizeof buf, pipe) != nullptr)
        out += buf;
    ::pclose(pipe);
    // The tool prints the digest, a space and the file name. With no output, find gives npos and
    // the result is empty, which the caller's length check catches.
    return out.substr(0, out.find(' '));
}

TEST(ChecksumTest, MatchesIndependentToolOnEveryTailLength)
{
    // Non-uniform data; lengths cover the empty input, each tail (8-, 4-, 1-byte) and full stripes.
    DeterministicRng rng(42);
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("kestrelmoor-checksum-{}", ::getpid());
    std::filesystem::create_directories(dir);
    // For example, 13 splits into tails of 8 + 4 + 1, and 100 is three 32-byte stripes plus 4.
    for (std::size_t length : {0u, 1u, 3u, 4u, 7u, 8u, 13u, 31u, 32u, 33u, 100u, 65536u}) {
        std::vector<std::uint8_t> bytes(length);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng.NextUInt64() >> 56);
        const auto file = dir / fmt::format("data-{}.bin", length);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before xxhsum opens the file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const std::string expected = XxhsumOf(file);
        ASSERT_EQ(expected.size(), 16u) << "xxhsum is needed for this test";
        EXPECT_EQ(fmt::format("{:016x}", Checksum::Hash(std::span<const std::uint8_t>(bytes), 0)), expected)
            << "length " << length;
    }
    std::filesystem::remove_all(dir);
}

TEST(ChecksumTest, KnownValuesAndSeed)
{
    // XXH64 of no bytes with seed 0 is a published constant.
    EXPECT_EQ(Checksum::Hash(std::span<const std::uint8_t>{}, 0), 0xEF46DB3751D8E999ull);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_NE(Checksum::Hash(std::span<const std::uint8_t>(abc), 0),
              Checksum::Hash(std::span<const std::uint8_t>(abc), 1));
}

} // namespace
} // namespace Kestrelmoor::Core::Determinism
