/*
 * Joins the fixed list of props with the material table into one set of tables that all the
 * lookups share. The first call to All, Find, StampOf or VariantOf builds the tables: each row's
 * name is resolved to a material id, a spec and a one-voxel stamp are stored at the same position,
 * and BuildIndex maps ids back to positions. Later calls only read, so the spans, pointers and
 * references handed out stay valid for the rest of the run. A row whose name has no material makes
 * that first call throw.
 */
#include "worldgen/structures/MicroPropCatalog.hpp"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace MicroPropCatalogDetail {

// One catalogue line before its material is known. Name does double duty: it is the key looked up
// in the material table and the name given to both the spec and the stamp.
struct Row {
    std::string_view Name;
    MicroTheme Theme;
    MicroInteraction Interaction;
    InterestTag Interest;
    std::int32_t Variants;
};

using enum MicroTheme;
using I = MicroInteraction;
using T = InterestTag;

// The order is the order of the props' material ids.
constexpr std::array<Row, MicroPropCatalog::Count> Rows{{
    {"micro_kettle", Kitchen, I::Usable, T::Cooking, 1},
    {"micro_toaster", Kitchen, I::Usable, T::Cooking, 1},
    {"micro_pan", Kitchen, I::Usable, T::Cooking, 2},
    {"micro_plate_stack", Kitchen, I::None, T::None, 1},
    {"micro_cutlery_block", Kitchen, I::None, T::None, 1},
    {"micro_mug", Kitchen, I::Takeable, T::Dining, 3},
    {"micro_fruit_bowl", Kitchen, I::Edible, T::Dining, 1},
    {"micro_kitchen_bin", Kitchen, I::Usable, T::Chores, 1},
    {"micro_monitor", Office, I::Usable, T::Working, 1},
    {"micro_keyboard", Office, I::Usable, T::Working, 1},
    {"micro_desk_phone", Office, I::Usable, T::Working, 1},
    {"micro_stapler", Office, I::Takeable, T::Working, 1},
    {"micro_papers", Office, I::Takeable, T::Working, 2},
    {"micro_desk_plant", Office, I::None, T::None, 1},
    {"micro_whiteboard", Office, I::Usable, T::Working, 1},
    {"micro_book", Library, I::Takeable, T::Reading, 3},
    {"micro_reading_lamp", Library, I::Usable, T::Reading, 1},
    {"micro_globe", Library, I::Usable, T::Curiosity, 1},
    {"micro_newspaper", Library, I::Takeable, T::Reading, 1},
    {"micro_teacup", Cafe, I::Edible, T::Dining, 1},
    {"micro_teapot", Cafe, I::Usable, T::Dining, 1},
    {"micro_meal_plate", Cafe, I::Edible, T::Dining, 3},
    {"micro_menu_stand", Cafe, I::Usable, T::Dining, 1},
    {"micro_napkins", Cafe, I::None, T::None, 1},
    {"micro_candle", Cafe, I::None, T::None, 1},
    {"micro_condiments", Cafe, I::None, T::None, 1},
    {"micro_cake_stand", Cafe, I::Edible, T::Dining, 1},
    {"micro_tv", Home, I::Usable, T::Leisure, 1},
    {"micro_remote", Home, I::Takeable, T::Leisure, 1},
    {"micro_table_lamp", Home, I::Usable, T::None, 1},
    {"micro_photo_frame", Home, I::None, T::None, 2},
    {"micro_vase", Home, I::None, T::None, 2},
    {"micro_clock", Home, I::None, T::None, 1},
    {"micro_toy", Home, I::Takeable, T::Play, 3},
    {"micro_laundry", Home, I::Usable, T::Chores, 1},
    {"micro_towels", Home, I::Takeable, T::Hygiene, 1},
    {"micro_toothbrushes", Home, I::None, T::Hygiene, 1},
    {"micro_shampoo", Home, I::None, T::Hygiene, 1},
    {"micro_basket", Shop, I::Takeable, T::Shopping, 1},
    {"micro_produce_crate", Shop, I::Edible, T::Shopping, 4},
    {"micro_price_sign", Shop, I::None, T::None, 1},
    {"micro_hanger_rail", Shop, I::Takeable, T::Shopping, 1},
    {"micro_shoe_boxes", Shop, I::Takeable, T::Shopping, 2},
    {"micro_goods_jars", Shop, I::None, T::None, 2},
    {"micro_bottle", Street, I::Takeable, T::None, 1},
    {"micro_cans", Street, I::None, T::None, 2},
    {"micro_pint_glass", Pub, I::Edible, T::Social, 1},
    {"micro_beer_taps", Pub, I::Usable, T::Social, 1},
    {"micro_dartboard", Pub, I::Usable, T::Play, 1},
    {"micro_bar_stool", Pub, I::Sittable, T::Social, 1},
}};

// The material table's id for a name; the catalogue's names are material names.
std::uint16_t MaterialIdNamed(std::string_view name)
{
    // A linear search is enough because it runs once per row while the tables are built. It starts
    // at 1, so id 0, which the planner treats as an empty voxel, can never become a prop.
    const auto& materials = Core::Voxels::MaterialRegistry::Instance();
    for (std::uint16_t id = 1; id < Core::Voxels::MaterialRegistry::SlotCount; ++id) {
        if (materials[id].Name == name)
            return id;
    }
    // Thrown during the first use of the catalogue. The static tables then count as not built, so
    // the next call tries again and fails in the same way.
    throw Core::InvalidOperationError("micro prop '" + std::string(name) + "' has no material");
}

// All and Stamps run in parallel: position i in both belongs to row i, and Index holds that same
// i. Adding to one without the other would make StampOf return the stamp of a different prop.
struct Tables {
    std::vector<MicroPropSpec> All;
    std::vector<std::shared_ptr<const PropStamp>> Stamps;
    // Position in All by material id.
    MicroPropCatalog::IndexTable Index{};

    Tables()
    {
        All.reserve(Rows.size());
        Stamps.reserve(Rows.size());
        for (const Row& row : Rows) {
            const std::uint16_t material = MaterialIdNamed(row.Name);
            All.push_back({material, std::string(row.Name), row.Theme, row.Interaction, row.Interest, row.Variants});
            // The stamp is a single voxel filled with the prop's own material. It is shared and
            // const, so many placements can point to one object.
            Stamps.push_back(std::make_shared<const PropStamp>(std::string(row.Name), 1, 1, 1,
                                                               std::vector<std::uint16_t>{material}));
        }
        // Must come after the loop, since it reads the finished list. Building it here also checks
        // that no two rows resolved to the same material.
        Index = MicroPropCatalog::BuildIndex(All);
    }
};

const Tables& TheTables()
{
    // Initialising a local static is thread-safe in C++: concurrent first callers wait until one
    // of them has finished the constructor.
    static const Tables tables;
    return tables;
}

} // namespace MicroPropCatalogDetail

MicroPropCatalog::IndexTable MicroPropCatalog::BuildIndex(std::span<const MicroPropSpec> props)
{
    IndexTable index;
    // The array starts with indeterminate values, and even zeros would be wrong, because 0 is the
    // valid position of the first prop. With -1 everywhere, materials outside the list read as
    // absent.
    index.fill(-1);
    // Positions are stored as signed bytes with negative values meaning absent, so the list length
    // is capped. A full list of 127 props uses positions 0 to 126.
    if (props.size() > 127)
        throw Core::ArgumentError("Too many props for the index.", "props");
    for (std::size_t i = 0; i < props.size(); ++i) {
        const std::uint16_t material = props[i].Material;
        // Checked before the table is touched, because a 16-bit material number can lie beyond the
        // last slot.
        if (material >= index.size())
            throw Core::IndexError("micro prop material " + std::to_string(material) + " is not a material id");
        // A slot that is already filled means an earlier prop has this material. Overwriting it
        // would leave that earlier prop in the list but out of reach of Find.
        if (index[material] >= 0)
            throw Core::InvalidOperationError("micro prop material " + std::to_string(material) + " listed twice");
        index[material] = static_cast<std::int8_t>(i);
    }
    return index;
}

std::span<const MicroPropSpec> MicroPropCatalog::All()
{
    return MicroPropCatalogDetail::TheTables().All;
}

const MicroPropSpec* MicroPropCatalog::Find(std::uint16_t material)
{
    const auto& tables = MicroPropCatalogDetail::TheTables();
    // The range test must come first, as it guards the array read in the second half. Unlike
    // StampOf, an unknown material is a normal answer here, so callers must test for null.
    if (material >= tables.Index.size() || tables.Index[material] < 0)
        return nullptr;
    return &tables.All[static_cast<std::size_t>(tables.Index[material])];
}

const std::shared_ptr<const PropStamp>& MicroPropCatalog::StampOf(std::uint16_t material)
{
    const auto& tables = MicroPropCatalogDetail::TheTables();
    if (material >= tables.Index.size() || tables.Index[material] < 0)
        throw Core::IndexError("material " + std::to_string(material) + " is not a micro prop");
    // Returns a reference to the table's own pointer; copying it shares the stamp rather than
    // duplicating it.
    return tables.Stamps[static_cast<std::size_t>(tables.Index[material])];
}

std::int32_t MicroPropCatalog::VariantOf(std::uint16_t material, std::int64_t x, std::int64_t y, std::int64_t z)
{
    const MicroPropSpec* prop = Find(material);
    // Covers both non-props and single-model props, and keeps the modulo below away from a zero
    // divisor.
    if (prop == nullptr || prop->Variants <= 1)
        return 0;
    // Wrapping products of the voxel position.
    const std::uint64_t h = (static_cast<std::uint64_t>(x) * 73856093u) ^ (static_cast<std::uint64_t>(y) * 19349663u) ^
                            (static_cast<std::uint64_t>(z) * 83492791u);
    // Converting to unsigned first keeps negative coordinates and overflow well defined: x = -1
    // becomes 2^64 - 1 and its product wraps. The position (1, 0, 0) gives h = 73856093, and (0,
    // 0, 0) gives 0. The hash depends on the position alone, so two props at the same place differ
    // only through their variant counts.
    const std::uint64_t derived = Core::Determinism::SeedDerivation::Derive(h, "microvariant", 0);
    // The remainder is taken while still unsigned, so it is never negative: with three variants
    // the result is 0, 1 or 2.
    return static_cast<std::int32_t>(derived % static_cast<std::uint64_t>(prop->Variants));
}

} // namespace Kestrelmoor::WorldGen::Structures
