/*
 * Looks for a brass plaque voxel around the player's feet and shows its generated dedication as a
 * toast. TryReadNearbyPlaque takes the chunk source of the current world, lets FindNearbyPlaque
 * scan a small box, and hands the x and z of the hit to PlaqueDedication together with the world
 * seed. No text is stored: it is computed again on each reading, and the same seed and column give
 * the same words.
 */
#include "client/app/frame/Plaques.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/text/HudText.hpp"
#include "client/world/IChunkSource.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/NameGenerator.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::Client {

namespace {

// The index into this table comes from rng.NextInt(7) in PlaqueDedication, so the number of
// entries and that bound must change together; the same holds for the epithets.
constexpr const char* PlaqueTitles[] = {"MAYOR", "ALDERMAN", "CAPTAIN", "PROFESSOR", "DOCTOR", "FOUNDER", "ENGINEER"};
constexpr const char* PlaqueEpithets[] = {"FRIEND OF THE PARKS",
                                          "WHO GAVE THIS GREEN TO THE CITY",
                                          "FIRST OF THE CITY ENGINEERS",
                                          "PATRON OF THE LIBRARIES",
                                          "WHO PLANTED THE FIRST TREE",
                                          "BELOVED OF THE BANDSTAND CROWDS",
                                          "WHO NEVER MISSED THE LAST TRAIN"};

// Floored voxel coordinate, saturated (a NaN gives 0) so that a wild position cannot overflow.
std::int64_t PlaqueFloorVoxel(float v)
{
    const double d = std::floor(static_cast<double>(v));
    // Only a NaN differs from itself. This test has to come first, because both range checks below
    // are false for a NaN and the cast would then be undefined.
    if (!(d == d))
        return 0;
    // 9.0e18 lies below the int64 limit of about 9.22e18, so values that pass can be cast. Half
    // the limit is returned so that adding the search offsets still cannot overflow.
    if (d >= 9.0e18)
        return std::numeric_limits<std::int64_t>::max() / 2;
    if (d <= -9.0e18)
        return std::numeric_limits<std::int64_t>::min() / 2;
    return static_cast<std::int64_t>(d);
}

// Floor division by the chunk size (an arithmetic shift), within the 32-bit chunk range.
std::int32_t PlaqueChunkOf(std::int64_t v)
{
    // The shift rounds down where a division by 32 would round toward zero: voxel 31 gives chunk
    // 0, 32 gives 1 and -1 gives -1.
    const std::int64_t c = v >> 5;
    if (c > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (c < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(c);
}

} // namespace

Plaques::Plaques(const AppClock& clock, const AppState& state, const WorldConstruction& construction,
                 ToastQueue& toasts)
    : m_clock(clock),
      m_state(state),
      m_construction(construction),
      m_toasts(toasts)
{}

bool Plaques::TryReadNearbyPlaque()
{
    const BuiltWorld* world = m_construction.Current().get();
    if (world == nullptr || world->Source == nullptr)
        return false;
    const auto found = FindNearbyPlaque(*world->Source, m_state.Player.Feet);
    if (!found)
        return false;
    // The height of the hit is dropped, so plaque voxels stacked in one column read the same.
    m_toasts.Push(PlaqueDedication(m_state.WorldSeed, (*found)[0], (*found)[2]), m_clock.Seconds());
    return true;
}

std::optional<std::array<std::int64_t, 3>> Plaques::FindNearbyPlaque(World::IChunkSource& source, const glm::vec3& feet)
{
    const std::int64_t fx = PlaqueFloorVoxel(feet.x);
    const std::int64_t fy = PlaqueFloorVoxel(feet.y);
    const std::int64_t fz = PlaqueFloorVoxel(feet.z);
    // The box spans at most two chunks a side: keep the last one asked for.
    Core::Worlds::ChunkCoord lastCoord;
    Core::Voxels::Chunk32Ptr lastChunk;
    bool asked = false;
    // The box holds 7 x 11 x 11 = 847 voxels. The first match ends the search, so a plaque in a
    // lower layer wins over a closer one higher up.
    for (std::int64_t dy = -ReachBelow; dy <= ReachAbove; ++dy)
        for (std::int64_t dz = -ReachAcross; dz <= ReachAcross; ++dz)
            for (std::int64_t dx = -ReachAcross; dx <= ReachAcross; ++dx) {
                const std::int64_t x = fx + dx, y = fy + dy, z = fz + dz;
                const Core::Worlds::ChunkCoord coord{PlaqueChunkOf(x), PlaqueChunkOf(y), PlaqueChunkOf(z)};
                // The flag tells the first pass from a real match with the initial lastCoord. A
                // null answer is remembered too, so a chunk that is not ready is not asked for
                // again at each of its voxels in a row.
                if (!asked || !(coord == lastCoord)) {
                    lastChunk = source.TryGetChunkIfReady(coord);
                    lastCoord = coord;
                    asked = true;
                }
                if (lastChunk == nullptr)
                    continue;
                // The mask gives the place inside the chunk, 0 to 31, for negative voxels too: -1
                // becomes 31 in chunk -1.
                const std::uint16_t material =
                    lastChunk->Get(static_cast<int>(x & 31), static_cast<int>(y & 31), static_cast<int>(z & 31));
                if (material == Core::Voxels::MaterialIds::PlaqueBrass)
                    return std::array<std::int64_t, 3>{x, y, z};
            }
    return std::nullopt;
}

std::string Plaques::PlaqueDedication(std::int64_t worldSeed, std::int64_t x, std::int64_t z)
{
    using Core::Determinism::SeedDerivation;
    const std::uint64_t column =
        SeedDerivation::Derive(static_cast<std::uint64_t>(worldSeed), "plaque", static_cast<std::uint64_t>(x));
    // The generator is seeded from the column and then drawn from in a fixed order: name, year,
    // title, epithet. Moving, adding or removing a draw changes the text of existing plaques.
    Core::Determinism::DeterministicRng rng(SeedDerivation::Mix(column, static_cast<std::uint64_t>(z)));
    const std::string name = Core::NameGenerator::Generate(rng);
    const std::uint64_t v = rng.NextUInt64();
    // Scales the upper 32 bits to 0..239, which gives the years 1780 to 2019; an upper half of
    // 0x80000000 gives 120 and so 1900. The product stays below 2^40 and cannot overflow.
    const std::uint64_t year = 1780 + (((v >> 32) * 240) >> 32);
    const std::int32_t title = rng.NextInt(7);
    const std::int32_t epithet = rng.NextInt(7);
    return fmt::format("\xC2\xAB ERECTED {} \xE2\x80\x94 {} {}, {} \xC2\xBB", year,
                       PlaqueTitles[static_cast<std::size_t>(title)], HudText::UpperAscii(name),
                       PlaqueEpithets[static_cast<std::size_t>(epithet)]);
}

} // namespace Kestrelmoor::Client
