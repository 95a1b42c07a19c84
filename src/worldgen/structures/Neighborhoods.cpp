/*
 * Derives the look and building chances of a 4 x 4 block of zone cells from the world seed and the
 * block's coordinates alone. Nothing is stored, so the cells of a block agree however and whenever
 * they are asked. Of fixes the block's traits, among them a pool index; HouseWall then picks one
 * wall per seed from that pool.
 */
#include "worldgen/structures/Neighborhoods.hpp"

#include <array>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/RecordText.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Determinism::SeedDerivation;

constexpr std::uint64_t BlockSalt = 0xCB0001;

// Indexed by BoundaryKind, so the order must follow its numbering and the length must match the %
// 3 in Of.
constexpr std::array<std::uint16_t, 3> BoundaryMaterials{Ids::Hedge, Ids::BrickRed, Ids::FenceWhite};

// HousePoolAt hands out spans over these constant arrays, which stay valid for the whole run.
constexpr std::array<std::uint16_t, 3> Pool0{Ids::BrickRed, Ids::BrickYellow, Ids::Sandstone};
constexpr std::array<std::uint16_t, 5> Pool1{Ids::PlasterWhite, Ids::PlasterCream, Ids::PlasterPink, Ids::PlasterBlue,
                                             Ids::PlasterMint};
constexpr std::array<std::uint16_t, 6> Pool2{Ids::PlasterWhite, Ids::PlasterPink, Ids::PlasterBlue,
                                             Ids::PlasterMint,  Ids::BrickRed,    Ids::BrickYellow};

} // namespace

std::span<const std::uint16_t> Neighborhoods::HousePoolAt(std::int32_t index)
{
    switch (index) {
    case 0: return Pool0;
    case 1: return Pool1;
    case 2: return Pool2;
    default: return {};
    }
}

Neighborhoods::Personality Neighborhoods::Of(std::uint64_t worldSeed, std::int64_t zx, std::int64_t zz)
{
    std::uint64_t d = SeedDerivation::Mix(worldSeed, BlockSalt);
    d = SeedDerivation::Mix(d, static_cast<std::uint64_t>(zx >> 2));
    d = SeedDerivation::Mix(d, static_cast<std::uint64_t>(zz >> 2));
    Personality p;
    p.BoundaryKind = static_cast<std::uint8_t>(d % 3);
    p.BoundaryMaterial = BoundaryMaterials[p.BoundaryKind];
    // Each trait reads the hash from a different shift so that one does not simply follow another.
    // The remainder 0 to 400 gives bungalows 150 to 550 permille; the next line gives terraces 250
    // to 700.
    p.BungalowPermille = static_cast<std::int32_t>((d >> 8) % 401) + 150;
    p.TerracePermille = static_cast<std::int32_t>((d >> 20) % 451) + 250;
    p.PubPermille = CornerPubPermille;
    p.ShopPermille = CornerShopPermille;
    p.HousePoolIndex = static_cast<std::uint8_t>((d >> 32) % 3);
    return p;
}

std::span<const std::uint16_t> Neighborhoods::Personality::HousePool() const
{
    const auto pool = HousePoolAt(HousePoolIndex);
    // Falling back to pool 0 keeps the result non-empty, which HouseWall needs because it takes a
    // remainder by the pool size.
    return pool.empty() ? HousePoolAt(0) : pool;
}

std::uint16_t Neighborhoods::Personality::HouseWall(std::uint64_t seed) const
{
    const auto pool = HousePool();
    return pool[SeedDerivation::Derive(seed, "housewall", 0) % pool.size()];
}

std::string Neighborhoods::Personality::ToString() const
{
    return Core::RecordText("Personality")
        .Field("BoundaryKind", BoundaryKind)
        .Field("BoundaryMaterial", BoundaryMaterial)
        .Field("BungalowPermille", BungalowPermille)
        .Field("TerracePermille", TerracePermille)
        .Field("PubPermille", PubPermille)
        .Field("ShopPermille", ShopPermille)
        .Field("HousePoolIndex", HousePoolIndex)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
