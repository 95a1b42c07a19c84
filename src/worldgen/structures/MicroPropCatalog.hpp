#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/structures/PropStamp.hpp"

namespace Kestrelmoor::WorldGen::Structures {

enum class MicroTheme : std::uint8_t {
    Kitchen = 0,
    Office = 1,
    Library = 2,
    Cafe = 3,
    Home = 4,
    Shop = 5,
    Street = 6,
    Pub = 7
};

enum class MicroInteraction : std::uint8_t { None = 0, Takeable = 1, Sittable = 2, Usable = 3, Edible = 4 };

enum class InterestTag : std::uint8_t {
    None = 0,
    Reading = 1,
    Dining = 2,
    Cooking = 3,
    Working = 4,
    Shopping = 5,
    Leisure = 6,
    Play = 7,
    Social = 8,
    Chores = 9,
    Hygiene = 10,
    Curiosity = 11,
};

// One small prop: a single voxel of its own material that the client draws as a detailed model.
struct MicroPropSpec {
    std::uint16_t Material = 0;
    std::string Name;
    MicroTheme Theme = MicroTheme::Kitchen;
    MicroInteraction Interaction = MicroInteraction::None;
    InterestTag Interest = InterestTag::None;
    // How many model variants the client tells apart.
    std::int32_t Variants = 1;

    friend bool operator==(const MicroPropSpec&, const MicroPropSpec&) = default;
};

// The fifty small props, built once on first use; pure and thread-safe afterwards.
class MicroPropCatalog {
public:
    static constexpr std::size_t Count = 50;
    // Position in a prop list by material id, -1 for a material that is not in the list.
    using IndexTable = std::array<std::int8_t, Core::Voxels::MaterialRegistry::SlotCount>;

    // The index of a prop list; a material listed twice is an InvalidOperationError naming it.
    static IndexTable BuildIndex(std::span<const MicroPropSpec> props);

    // Every prop in catalogue order (the order of their material ids).
    static std::span<const MicroPropSpec> All();
    // The prop of a material, or null for a material that is not one.
    static const MicroPropSpec* Find(std::uint16_t material);
    // The 1 x 1 x 1 stamp of a prop material, named as the prop; an IndexError for other materials.
    static const std::shared_ptr<const PropStamp>& StampOf(std::uint16_t material);

    // A stable model variant of the prop voxel at world (x, y, z): 0 for a material that is not a
    // prop or has one variant, else a hash of the position modulo the variant count.
    static std::int32_t VariantOf(std::uint16_t material, std::int64_t x, std::int64_t y, std::int64_t z);
};

} // namespace Kestrelmoor::WorldGen::Structures
