/*
 * Checks loading and appending of a single region file, below the cache and without it. Frames
 * built from generated chunks are appended, the file is damaged or its growth limited, and a load
 * then shows what can still be read. The end offset returned by one append is passed to the next
 * as the known end. Whatever goes wrong, a later append has to leave a valid header followed by
 * whole frames only.
 */
#include "core/Worlds/RegionFile.hpp"

#include <csignal>
#include <fstream>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "core/Worlds/ChunkBlob.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Core::Worlds {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr RegionCoord Region0{0, 0, 0};

Bytes FrameOf(const ChunkCoord& c, std::uint64_t seed = 1)
{
    const auto chunk = TestFixtures::MakeTerrainChunk(seed, c);
    return RegionPackfile::FrameEntry(ChunkBlob::Serialize(*chunk, chunk->ComputeChecksum(), 33));
}

void AppendRaw(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Fixes the header values and a generous size bound, so that a test varies only the known end and
// the frames. Passing nullopt means the end is not known.
RegionFile::Appended Append(const fs::path& path, std::optional<std::int64_t> knownEnd,
                            const std::vector<Bytes>& frames)
{
    return RegionFile::Append(path, Region0, 2, 33, knownEnd, frames, 1 << 30);
}

// Lowers the file size limit for the scope, so writes past it fail part-way as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Must come before the limit is lowered, since the default action of this signal ends the
        // process. Both settings apply to the whole process, so keep the scope to the write under
        // test.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so the signal is still ignored for as long as a write could
        // exceed it.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

TEST(RegionFileTest, MissingFileLoadsAsNone)
{
    TestFixtures::TempDirectory dir;
    // A missing file is an ordinary answer, an empty optional, whereas an oversized one throws.
    EXPECT_FALSE(RegionFile::Load(dir.Path() / "r.0.0.0.kmr", Region0, 2, 33, 1 << 30).has_value());
}

TEST(RegionFileTest, AppendCreatesThenAppendsAndLoadReadsBack)
{
    TestFixtures::TempDirectory dir;
    const fs::path path = dir.Path() / "r.0.0.0.kmr";
    const Bytes f1 = FrameOf({0, 0, 0});
    const Bytes f2 = FrameOf({1, 0, 0});
    const auto first = Append(path, std::nullopt, {f1});
    EXPECT_TRUE(first.Created);
    // A new file begins with a 24-byte header; the second append adds its frame alone.
    EXPECT_EQ(first.End, static_cast<std::int64_t>(24 + f1.size()));
    const auto second = Append(path, first.End, {f2});
    EXPECT_FALSE(second.Created);
    EXPECT_EQ(second.End, first.End + static_cast<std::int64_t>(f2.size()));
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path)), second.End);

    const auto loaded = RegionFile::Load(path, Region0, 2, 33, 1 << 30);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->ValidHeader);
    EXPECT_EQ(loaded->GoodEnd, second.End);
    EXPECT_EQ(loaded->Entries.size(), 2u);
    // Another region's expectations see no valid header.
    EXPECT_FALSE(RegionFile::Load(path, {0, 0, 1}, 2, 33, 1 << 30)->ValidHeader);
}

TEST(RegionFileTest, TornTailIsCutBeforeTheNextAppend)
{
    TestFixtures::TempDirectory dir;
    const fs::path path = dir.Path() / "r.0.0.0.kmr";
    const Bytes f1 = FrameOf({0, 0, 0});
    const Bytes f2 = FrameOf({0, 1, 0});
    const Bytes f3 = FrameOf({0, 2, 0});
    const auto first = Append(path, std::nullopt, {f1});
    AppendRaw(path, Bytes(f2.begin(), f2.begin() + 100)); // an interrupted write

    const auto loaded = RegionFile::Load(path, Region0, 2, 33, 1 << 30);
    // The good end excludes the torn bytes while the file size includes them, and the difference
    // of 100 is what the next append must cut.
    EXPECT_EQ(loaded->GoodEnd, first.End);
    EXPECT_EQ(loaded->FileSize, first.End + 100);

    // With the end it knows, or none, the appender finds the torn frame and cuts it.
    const auto appended = Append(path, first.End, {f3});
    EXPECT_EQ(appended.CutBytes, 100);
    const auto after = RegionFile::Load(path, Region0, 2, 33, 1 << 30);
    // Frames f1 and f3. The piece of f2 is gone, and f3 sits where it began.
    EXPECT_EQ(after->Entries.size(), 2u);
    EXPECT_TRUE(after->Entries.contains({0, 2, 0}));
    EXPECT_EQ(after->GoodEnd, after->FileSize);
}

TEST(RegionFileTest, FileWithoutValidHeaderIsStartedAgain)
{
    TestFixtures::TempDirectory dir;
    const fs::path path = dir.Path() / "r.0.0.0.kmr";
    AppendRaw(path, Bytes(500, 'x'));
    const Bytes f1 = FrameOf({0, 0, 0});
    const auto appended = Append(path, std::nullopt, {f1});
    EXPECT_TRUE(appended.Created);
    // The size equals the new end, so none of the 500 old bytes remain behind the frame.
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path)), appended.End);
    EXPECT_EQ(RegionFile::Load(path, Region0, 2, 33, 1 << 30)->Entries.size(), 1u);
}

TEST(RegionFileTest, FailedWriteIsCutBackToTheLastWholeFrame)
{
    TestFixtures::TempDirectory dir;
    const fs::path path = dir.Path() / "r.0.0.0.kmr";
    const Bytes f1 = FrameOf({0, 0, 0});
    const auto first = Append(path, std::nullopt, {f1});
    // The blob is stored with checksum 0 and not the chunk's own, yet the load at the end counts
    // it: a load finds entries and leaves checking the chunk to whoever decodes it.
    const Bytes big =
        RegionPackfile::FrameEntry(ChunkBlob::Serialize(*TestFixtures::MakeRandomChunk(3, {1, 0, 0}), 0, 33));
    {
        // Room for 1000 bytes of the new frame, so the write starts and then fails. The limit ends
        // with this scope, before the append is tried again.
        FileSizeLimit limit(static_cast<rlim_t>(first.End + 1000));
        EXPECT_THROW(Append(path, first.End, {big}), std::system_error);
    }
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path)), first.End);
    const auto again = Append(path, first.End, {big});
    // Nothing to cut, because the failed append had already removed its partial frame.
    EXPECT_EQ(again.CutBytes, 0);
    EXPECT_EQ(RegionFile::Load(path, Region0, 2, 33, 1 << 30)->Entries.size(), 2u);
}

TEST(RegionFileTest, OversizedFileIsRefusedOnLoadAndRestartedOnAppend)
{
    TestFixtures::TempDirectory dir;
    const fs::path path = dir.Path() / "r.0.0.0.kmr";
    const Bytes f1 = FrameOf({0, 0, 0});
    Append(path, std::nullopt, {f1, f1, f1});
    EXPECT_THROW(RegionFile::Load(path, Region0, 2, 33, 100), std::system_error);
    // The same bound of 100 bytes that makes Load throw makes Append start the file again, giving
    // up the three old frames.
    const auto appended = RegionFile::Append(path, Region0, 2, 33, std::nullopt, std::vector<Bytes>{f1}, 100);
    EXPECT_TRUE(appended.Created);
}

} // namespace
} // namespace Kestrelmoor::Core::Worlds
