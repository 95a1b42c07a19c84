/*
 * Exercises the marker that records a finished pregeneration: its coverage test, its file, and the
 * discarding of a seed directory left by another generator version. One helper builds the markers,
 * and a state directory fixture gives the file tests a place to write. The tests take 33 as the
 * current generator version, so 32 and 31 are stale, and raising the version means updating these
 * numbers. Reading and discarding differ on bad files: TryRead refuses them, while DiscardIfStale
 * leaves them where they are.
 */
#include "client/state/PregenMarker.hpp"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/state/ClientJsonContext.hpp"
#include "client/state/ClientStateDir.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::StateDirectory;

// Everything but the three arguments is fixed, including the completion time, so two markers built
// from the same arguments compare equal. The concurrency test relies on this.
PregenMarker Marker(std::uint64_t seed, std::int32_t radius, std::int32_t version)
{
    PregenMarker m;
    m.Seed = seed;
    m.CenterX = 100;
    m.CenterZ = -200;
    m.RadiusVoxels = radius;
    m.AnchorX = 101;
    m.AnchorY = 64;
    m.AnchorZ = -199;
    m.CompletedUtc = UtcDateTime::FromUnixSeconds(1765792800);
    m.GenVersion = version;
    return m;
}

TEST(PregenMarkerTest, CoversIsADiscTestWithTheRimIncluded)
{
    PregenMarker m = Marker(1, 2000, 33);
    m.CenterX = 0;
    m.CenterZ = 0;
    EXPECT_TRUE(m.Covers(2000, 0, 0));
    // The third argument is taken off the radius: 2000 - 64 leaves 1936, so a point 2000 away is
    // outside.
    EXPECT_FALSE(m.Covers(2000, 0, 64));
    // 1200² + 1600² = 4,000,000 = 2000², so the rim is hit without rounding.
    EXPECT_TRUE(m.Covers(1200, -1600, 0)); // exactly on the rim
    EXPECT_FALSE(m.Covers(1200, -1601, 0));
    m.RadiusVoxels = 64;
    // A margin that uses up the radius covers nothing, not even the centre; 63 leaves a radius of
    // 1.
    EXPECT_FALSE(m.Covers(0, 0, 64)); // r = 0
    EXPECT_TRUE(m.Covers(0, 0, 63));
    m.CenterX = std::numeric_limits<std::int64_t>::max();
    // In wrapping 64-bit arithmetic this difference would come out as 1, well within the radius of
    // 64.
    EXPECT_FALSE(m.Covers(std::numeric_limits<std::int64_t>::min(), 0, 0)); // no overflow into a near point
}

TEST(PregenMarkerTest, WriteAndTryReadKeepOnlyValidMarkersOfTheSeed)
{
    StateDirectory dir;
    EXPECT_EQ(PregenMarker::PathFor(1337), dir.Root() / "1337" / "pregen.json");
    EXPECT_FALSE(PregenMarker::TryRead(1337));
    const PregenMarker good = Marker(1337, 2000, 33);
    good.Write();
    EXPECT_EQ(PregenMarker::TryRead(1337), good);
    EXPECT_FALSE(std::filesystem::exists(dir.Root() / "1337" / "pregen.json.tmp"));

    // The file is in the right place in every case, so its content alone decides. The first two
    // entries are well-formed JSON and fail only on a zero radius and an old version.
    const struct {
        std::string Text;
    } refused[] = {
        {ClientJsonContext::Serialize(Marker(1337, 0, 33))},
        {ClientJsonContext::Serialize(Marker(1337, 2000, 32))},
        {ClientJsonContext::Serialize(Marker(1338, 2000, 33))}, // another seed's marker
        {"null"},
        {ClientJsonContext::Serialize(good).substr(0, 40)}, // truncated
        {R"({"Seed": 1337, "RadiusVoxels": 2000})"},        // no version
    };
    for (const auto& c : refused) {
        StateDirectory::Write(PregenMarker::PathFor(1337), c.Text);
        // A refusal prints nothing to standard output; the caller learns of it from the empty
        // result.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(PregenMarker::TryRead(1337)) << c.Text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(PregenMarkerTest, DiscardIfStaleRemovesTheSeedDirectoryOfAnotherGeneratorVersionOnly)
{
    StateDirectory dir;
    const auto seedDir = ClientStateDir::ForSeed(1337);
    EXPECT_FALSE(PregenMarker::DiscardIfStale(1337));

    Marker(1337, 2000, 32).Write();
    // The cache file shows that the whole seed directory goes, not just the marker.
    StateDirectory::Write(seedDir / "gencache" / "r.0.0.kmr", "cache");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(PregenMarker::DiscardIfStale(1337));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[pregen] seed 1337 cache was gen v32 (now v33) - discarded, will re-pregenerate the city\n");
    EXPECT_FALSE(std::filesystem::exists(seedDir));
    EXPECT_FALSE(PregenMarker::TryRead(1337));

    // Discarding needs a readable marker with a different version. The two serialized entries
    // carry the current version 33, and the cut-off text does not count as stale even though a 3
    // can be read in it.
    const std::string kept[] = {ClientJsonContext::Serialize(Marker(1337, 0, 33)), "null", "{\"GenVersion\": 3",
                                ClientJsonContext::Serialize(Marker(1338, 0, 33))};
    for (const std::string& text : kept) {
        StateDirectory::Write(PregenMarker::PathFor(1337), text);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(PregenMarker::DiscardIfStale(1337)) << text;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(std::filesystem::exists(PregenMarker::PathFor(1337)));
    }
}

TEST(PregenMarkerTest, DiscardNeverFollowsALinkOutOfTheStateRoot)
{
    StateDirectory dir;
    TestFixtures::TempDirectory outside;
    // The seed's directory is a link to a directory elsewhere holding a stale marker.
    StateDirectory::Write(outside.Path() / "pregen.json", ClientJsonContext::Serialize(Marker(1337, 2000, 32)));
    StateDirectory::Write(outside.Path() / "precious.txt", "keep me");
    // The link below can be created only once its parent directory exists.
    std::filesystem::create_directories(dir.Root());
    std::filesystem::create_directory_symlink(outside.Path(), ClientStateDir::ForSeed(1337));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(PregenMarker::DiscardIfStale(1337));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is a symbolic link - not discarded"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(outside.Path() / "precious.txt"));

    // A link inside a stale seed directory goes with the directory; its target stays.
    std::filesystem::remove(ClientStateDir::ForSeed(1338));
    Marker(1338, 2000, 31).Write();
    // Write has to come first, because it creates the seed directory that holds this link.
    std::filesystem::create_directory_symlink(outside.Path(), ClientStateDir::ForSeed(1338) / "gencache");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(PregenMarker::DiscardIfStale(1338));
    // Ends the capture; the wording of the message is checked in the previous discard test.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(ClientStateDir::ForSeed(1338)));
    EXPECT_TRUE(std::filesystem::exists(outside.Path() / "precious.txt"));
}

TEST(PregenMarkerTest, WriteFailuresPropagate)
{
    StateDirectory dir;
    std::filesystem::create_directories(dir.Root());
    StateDirectory::Write(ClientStateDir::ForSeed(5), "a file where the seed directory belongs");
    // A std::filesystem::filesystem_error would also match, since it derives from
    // std::system_error.
    EXPECT_THROW(Marker(5, 100, 33).Write(), std::system_error);
}

// The pregeneration thread writes its marker while the main thread reads other state files: the
// JSON context and the stores share nothing between calls.
TEST(PregenMarkerTest, ConcurrencyMarkersWrittenAndReadFromSeveralThreads)
{
    StateDirectory dir;
    std::vector<std::thread> threads;
    // Each thread has its own seed, so no two of them write the same file. The radius grows every
    // round, which would expose a read that returned the previous marker.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        threads.emplace_back([seed] {
            for (int i = 1; i <= 20; ++i) {
                Marker(seed, i * 10, 33).Write();
                const auto read = PregenMarker::TryRead(seed);
                EXPECT_TRUE(read && read->RadiusVoxels == i * 10);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // The last round, i = 20, leaves a radius of 200.
    for (std::uint64_t seed = 1; seed <= 4; ++seed)
        EXPECT_EQ(PregenMarker::TryRead(seed), Marker(seed, 200, 33));
}

} // namespace
} // namespace Kestrelmoor::Client
