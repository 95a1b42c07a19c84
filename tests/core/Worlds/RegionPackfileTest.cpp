/*
 * Checks the region pack format at byte level: a 24-byte header, then frames that each wrap one
 * chunk blob in 16 more bytes. BlobOf serializes a generated chunk and FileOf joins a header and
 * frames into one buffer in memory. Most tests then damage or cut such a buffer and check which
 * frames the scan still returns, where it ends and what stopped it. Frame offsets are worked out
 * by hand from 24 and 16, so a change to either size must be carried into those sums.
 */
#include "core/Worlds/RegionPackfile.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"
#include "core/LittleEndian.hpp"
#include "core/Worlds/ChunkBlob.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Core::Worlds {
namespace {

namespace Le = LittleEndian;
using Bytes = std::vector<std::uint8_t>;

// Another seed gives the same coordinate other content, which is how two competing blobs for one
// chunk are made.
Bytes BlobOf(const ChunkCoord& c, std::uint64_t seed = 1)
{
    const auto chunk = TestFixtures::MakeTerrainChunk(seed, c);
    return ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum(), 33);
}

// Frames go in exactly as listed, repeated chunks included, because the order decides which of
// them wins.
Bytes FileOf(const RegionCoord& r, const std::vector<Bytes>& blobs)
{
    const auto header = RegionPackfile::Header(r, 2, 33);
    Bytes file(header.begin(), header.end());
    for (const auto& blob : blobs) {
        const auto frame = RegionPackfile::FrameEntry(blob);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    return file;
}

TEST(RegionPackfileTest, FileNameCarriesSignedDecimals)
{
    EXPECT_EQ(RegionPackfile::FileName({0, -1, 3}), "r.0.-1.3.kmr");
    EXPECT_EQ(RegionPackfile::ParseFileName("r.0.-1.3.kmr"), (RegionCoord{0, -1, 3}));
    EXPECT_EQ(RegionPackfile::ParseFileName("r.-2147483648.2147483647.0.kmr"), (RegionCoord{INT32_MIN, INT32_MAX, 0}));
    // Each name breaks the pattern in its own way: too few or too many numbers, a leading zero, a
    // plus sign, letters, a foreign prefix or suffix, or a number beyond 32 bits.
    for (const char* bad : {"r.0.0.kmr", "r.0.0.0.0.kmr", "r.01.0.0.kmr", "r.+1.0.0.kmr", "r.a.0.0.kmr",
                            "r.0.0.0.kmr.tmp", "x.0.0.0.kmr", "r...kmr", "r.0.0.0.chunk", "r.9999999999.0.0.kmr"})
        EXPECT_FALSE(RegionPackfile::ParseFileName(bad).has_value()) << bad;
}

TEST(RegionPackfileTest, HeaderLayoutAndValidation)
{
    const auto header = RegionPackfile::Header({1, 0, -2}, 2, 33);
    EXPECT_EQ(std::memcmp(header.data(), "KMR2", 4), 0);
    EXPECT_EQ(Le::ReadI32(header.data() + 4), 2);
    EXPECT_EQ(Le::ReadI32(header.data() + 8), 33);
    EXPECT_EQ(Le::ReadI32(header.data() + 12), 1);
    EXPECT_EQ(Le::ReadI32(header.data() + 16), 0);
    // The last field starts at 20 and takes 4 bytes, which gives the 24-byte header.
    EXPECT_EQ(Le::ReadI32(header.data() + 20), -2);
    EXPECT_TRUE(RegionPackfile::IsValidHeader(header, {1, 0, -2}, 2, 33));

    const auto h101 = RegionPackfile::Header({1, 0, 1}, 2, 33);
    // One byte short of a full header must already be refused; the checks after it each change a
    // single field.
    EXPECT_FALSE(RegionPackfile::IsValidHeader(std::span(h101).first(23), {1, 0, 1}, 2, 33));
    EXPECT_FALSE(RegionPackfile::IsValidHeader(h101, {1, 0, 2}, 2, 33));
    EXPECT_FALSE(RegionPackfile::IsValidHeader(RegionPackfile::Header({1, 0, 1}, 1, 33), {1, 0, 1}, 2, 33));
    EXPECT_FALSE(RegionPackfile::IsValidHeader(RegionPackfile::Header({1, 0, 1}, 2, 34), {1, 0, 1}, 2, 33));
    auto wrongMagic = h101;
    wrongMagic[3] = '1';
    EXPECT_FALSE(RegionPackfile::IsValidHeader(wrongMagic, {1, 0, 1}, 2, 33));
    EXPECT_FALSE(RegionPackfile::HeaderRegion(wrongMagic).has_value());
}

TEST(RegionPackfileTest, FrameHoldsMagicLengthBlobAndHash)
{
    const Bytes blob = BlobOf({0, 1, 0});
    const auto frame = RegionPackfile::FrameEntry(blob);
    // The 16 extra bytes are 4 of magic, 4 of length and 8 of hash.
    ASSERT_EQ(frame.size(), blob.size() + 16);
    EXPECT_EQ(std::memcmp(frame.data(), "KMCE", 4), 0);
    EXPECT_EQ(static_cast<std::size_t>(Le::ReadI32(frame.data() + 4)), blob.size());
    EXPECT_TRUE(std::equal(blob.begin(), blob.end(), frame.begin() + 8));
    // The hash covers the magic and the length as well as the blob, so its input is the first 8 +
    // blob size bytes.
    EXPECT_EQ(Le::ReadU64(frame.data() + 8 + blob.size()),
              Determinism::Checksum::Hash(std::span(frame).first(8 + blob.size()), 0));
}

TEST(RegionPackfileTest, HeaderOnlyFileScansEmpty)
{
    const Bytes file = FileOf({0, 0, 0}, {});
    ASSERT_EQ(file.size(), 24u);
    EXPECT_TRUE(RegionPackfile::ScanEntries(file).empty());
    const auto scan = RegionPackfile::ScanFrames(file);
    EXPECT_EQ(scan.End, 24u);
    EXPECT_EQ(scan.StoppedBy, RegionPackfile::Stop::EndOfFile);
}

TEST(RegionPackfileTest, RoundTripAndTheLaterFrameWins)
{
    const Bytes a = BlobOf({0, 0, 0}, 1);
    const Bytes b = BlobOf({1, 0, 0}, 1);
    const Bytes a2 = BlobOf({0, 0, 0}, 2); // same chunk, other content
    const Bytes file = FileOf({0, 0, 0}, {a, b, a2});
    const auto entries = RegionPackfile::ScanEntries(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at({0, 0, 0}), a2);
    EXPECT_EQ(entries.at({1, 0, 0}), b);
    const auto scan = RegionPackfile::ScanFrames(file);
    // ScanFrames keeps all three frames, superseded one included; only the map of entries folds
    // them into two.
    EXPECT_EQ(scan.Frames.size(), 3u);
    EXPECT_EQ(scan.End, file.size());
}

TEST(RegionPackfileTest, BadHashEndsTheScanAndLaterFramesAreLost)
{
    const std::vector<Bytes> blobs{BlobOf({0, 0, 0}), BlobOf({1, 0, 0}), BlobOf({2, 0, 0})};
    Bytes file = FileOf({0, 0, 0}, blobs);
    // Flip one byte inside the second frame's blob.
    const std::size_t second = 24 + blobs[0].size() + 16;
    // The 8 skips the frame's magic and length, so both stay valid and the damage shows up only in
    // the hash.
    file[second + 8 + 40] ^= 0x01;
    const auto scan = RegionPackfile::ScanFrames(file);
    EXPECT_EQ(scan.StoppedBy, RegionPackfile::Stop::BadHash);
    // End stays at the start of the rejected frame, so it marks the length of the intact part of
    // the file.
    EXPECT_EQ(scan.End, second);
    const auto entries = RegionPackfile::EntriesOf(scan);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries.contains({0, 0, 0}));
}

TEST(RegionPackfileTest, FlippingAnyByteOfAFrameLosesOnlyThatFrameAndLater)
{
    const std::vector<Bytes> blobs{BlobOf({0, 0, 0}), BlobOf({0, 1, 0}), BlobOf({0, 2, 0})};
    const Bytes file = FileOf({0, 0, 0}, blobs);
    const std::size_t second = 24 + blobs[0].size() + 16;
    const std::size_t third = second + blobs[1].size() + 16;
    // The loop runs through the magic, length, blob and hash of the second frame. The third frame
    // is intact but lost too, since the scan does not search for a new start after a bad frame.
    // The stop reason depends on the byte hit and is not checked.
    for (std::size_t i = second; i < third; ++i) {
        Bytes copy = file;
        copy[i] ^= 0x40;
        const auto entries = RegionPackfile::ScanEntries(copy);
        ASSERT_EQ(entries.size(), 1u) << "byte " << i;
        EXPECT_EQ(entries.at({0, 0, 0}), blobs[0]);
    }
}

TEST(RegionPackfileTest, TruncationAnywhereLosesOnlyTheTornFrame)
{
    const std::vector<Bytes> blobs{BlobOf({0, 0, 0}), BlobOf({0, 1, 0}), BlobOf({0, 2, 0})};
    const Bytes file = FileOf({0, 0, 0}, blobs);
    const std::size_t third = 24 + blobs[0].size() + 16 + blobs[1].size() + 16;
    for (std::size_t size = third; size < file.size(); ++size) {
        const auto scan = RegionPackfile::ScanFrames(std::span(file).first(size));
        EXPECT_EQ(scan.Frames.size(), 2u) << size;
        EXPECT_EQ(scan.End, third);
        // With nothing after the second frame the file simply ends. From 1 to 15 extra bytes
        // cannot hold even an empty frame, so they are trailing bytes. From 16 on the length can
        // be read, but the blob it promises runs past the end.
        const auto expected = size == third       ? RegionPackfile::Stop::EndOfFile
                              : size - third < 16 ? RegionPackfile::Stop::TrailingBytes
                                                  : RegionPackfile::Stop::BadLength;
        EXPECT_EQ(scan.StoppedBy, expected) << size;
    }
    EXPECT_EQ(RegionPackfile::ScanEntries(std::span(file).first(third + 15)).size(), 2u);
}

TEST(RegionPackfileTest, WrongFrameMagicOrLengthEndsTheScan)
{
    const std::vector<Bytes> blobs{BlobOf({0, 0, 0}), BlobOf({1, 0, 0})};
    const std::size_t second = 24 + blobs[0].size() + 16;
    Bytes file = FileOf({0, 0, 0}, blobs);
    file[second] = 'X';
    auto scan = RegionPackfile::ScanFrames(file);
    EXPECT_EQ(scan.StoppedBy, RegionPackfile::Stop::BadMagic);
    EXPECT_EQ(scan.Frames.size(), 1u);

    file = FileOf({0, 0, 0}, blobs);
    Le::WriteI32(file.data() + second + 4, -5);
    scan = RegionPackfile::ScanFrames(file);
    EXPECT_EQ(scan.StoppedBy, RegionPackfile::Stop::BadLength);
    EXPECT_EQ(scan.Frames.size(), 1u);

    file = FileOf({0, 0, 0}, blobs);
    // Adding the 16 frame bytes to this length would overflow 32 bits, so the bounds check has to
    // cope with the largest value as well as a negative one.
    Le::WriteI32(file.data() + second + 4, INT32_MAX);
    scan = RegionPackfile::ScanFrames(file);
    EXPECT_EQ(scan.StoppedBy, RegionPackfile::Stop::BadLength);
    EXPECT_EQ(scan.Frames.size(), 1u);
}

TEST(RegionPackfileTest, ShortBlobFramesAreSkippedNotFatal)
{
    // One byte less than TryReadCoord needs. The frame around it has a correct hash, so the scan
    // carries on to the next one.
    const Bytes tiny(23, 0xAB);
    const Bytes blob = BlobOf({5, 0, 5});
    const Bytes file = FileOf({0, 0, 0}, {tiny, blob});
    const auto scan = RegionPackfile::ScanFrames(file);
    ASSERT_EQ(scan.Frames.size(), 2u);
    // The frame stays in the list without a coordinate, and EntriesOf leaves it out.
    EXPECT_FALSE(scan.Frames[0].Coord.has_value());
    const auto entries = RegionPackfile::EntriesOf(scan);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.at({5, 0, 5}), blob);

    ChunkCoord coord;
    EXPECT_FALSE(RegionPackfile::TryReadCoord(std::span(blob).first(23), coord));
    ASSERT_TRUE(RegionPackfile::TryReadCoord(std::span(blob).first(24), coord));
    EXPECT_EQ(coord, ChunkCoord(5, 0, 5));
}

TEST(RegionPackfileTest, ScanOfShortInputIsSafe)
{
    for (std::size_t n = 0; n < 40; ++n) {
        // The sizes stop at 39, one short of a header plus an empty frame (24 + 16), and the
        // filler matches neither magic.
        const Bytes junk(n, 'K');
        const auto scan = RegionPackfile::ScanFrames(junk);
        EXPECT_TRUE(scan.Frames.empty());
        // End may not pass the input, nor the header when no frame was accepted: at most 10 for 10
        // bytes, at most 24 for 39.
        EXPECT_LE(scan.End, n < 24 ? n : 24);
    }
}

} // namespace
} // namespace Kestrelmoor::Core::Worlds
