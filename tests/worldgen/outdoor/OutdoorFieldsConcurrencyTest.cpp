// The city grid, the region tier and the three height fields answer the same whichever thread
// asks first and in whatever order: a fresh stack asked from one thread in row order and fresh
// stacks asked from eight threads in shuffled orders must agree on every answer. Neighbouring
// threads hammer the same single-entry memos, which ThreadSanitizer watches.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"
#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/SharedOutdoorStack.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

struct FieldColumn {
    std::int64_t X;
    std::int64_t Z;
};

std::vector<FieldColumn> FieldColumns()
{
    std::vector<FieldColumn> columns;
    for (std::int64_t z = -24000; z < 24000; z += 331)
        for (std::int64_t x = -24000; x < 24000; x += 317)
            columns.push_back({x, z});
    return columns;
}

// Everything the column's fields say, folded into one value.
std::uint64_t AskColumn(const OutdoorStack& s, const FieldColumn& c)
{
    RiverSample river;
    const bool found = s.Rivers->TrySample(c.X, c.Z, 512, river);
    std::uint64_t v = static_cast<std::uint32_t>(s.Relief->Natural(c.X, c.Z, found ? river.Distance : 512));
    v = v * 31 + static_cast<std::uint64_t>(river.Distance) * 7 + static_cast<std::uint64_t>(river.WaterLevel);
    v = v * 31 + static_cast<std::uint64_t>(s.Terraces->RingTargetAt(c.X, c.Z));
    v = v * 31 + static_cast<std::uint16_t>(s.Terraces->TerraceAt(c.X >> 8, c.Z >> 8));
    const RegionCellInfo region = s.Regions->GetCell(c.X >> 10, c.Z >> 10);
    v = v * 31 + static_cast<std::uint64_t>(region.Kind) * 4096 + region.Danger;
    v = v * 31 + (s.Cities->GetTown(c.X >> 12, c.Z >> 12).Exists ? 1 : 0);
    v = v * 31 + s.Cities->GetStations(c.X >> 13, c.Z >> 13).size();
    return v;
}

std::vector<std::uint64_t> AskAll(const OutdoorStack& s, const std::vector<FieldColumn>& columns,
                                  std::uint64_t shuffleSeed, int threads)
{
    return TestFixtures::AskSplitAcrossThreads<std::uint64_t>(columns.size(), threads, shuffleSeed,
                                                              [&](std::size_t i) { return AskColumn(s, columns[i]); });
}

TEST(OutdoorFieldsConcurrencyTest, SameAnswersFromEightThreadsInAnyOrder)
{
    constexpr std::uint64_t Seed = 0xC0FFEE;
    const std::vector<FieldColumn> columns = FieldColumns();
    const OutdoorStack reference(Seed);
    std::vector<std::uint64_t> want;
    for (const FieldColumn& c : columns)
        want.push_back(AskColumn(reference, c));
    for (std::uint64_t round = 1; round <= 2; ++round) {
        const OutdoorStack fresh(Seed);
        EXPECT_EQ(AskAll(fresh, columns, round, 8), want) << "round " << round;
    }
    const OutdoorStack other(Seed + 1);
    EXPECT_NE(AskAll(other, columns, 3, 8), want);
}

// A small golden list: the digest of the fields over a window of columns for one seed, from the
// first build of these fields. Any change to salts, draws or arithmetic changes it.
TEST(OutdoorFieldsDeterminismTest, GoldenDigest)
{
    const OutdoorStack s(77);
    std::vector<std::uint8_t> bytes;
    for (std::int64_t z = -6000; z < 6000; z += 97)
        for (std::int64_t x = -6000; x < 6000; x += 89) {
            const std::uint64_t v = AskColumn(s, {x, z});
            for (int i = 0; i < 8; ++i)
                bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    EXPECT_EQ(Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(bytes), 0), 0x951AF6CFEB3F76D2ull);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
