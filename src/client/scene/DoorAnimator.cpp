/*
 * Finds the doors near the player and eases each one open or shut. Update gathers entrances from
 * the nine zone cells around the feet, adds the interior doors of buildings that hold the feet,
 * then turns those in drawing range into panels. Zone entrances and building interiors are cached,
 * because planning them is repeated work. Openness is kept apart from both caches, under a key
 * made from the door's position and axis, so it survives a rebuild of the door lists.
 */
#include "client/scene/DoorAnimator.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/structures/BuildingArchetype.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RoomPlanner.hpp"
#include "worldgen/structures/StoreyPlan.hpp"
#include "worldgen/structures/StructurePopulator.hpp"

namespace Kestrelmoor::Client::Scene {

namespace DoorAnimatorDetail {

std::string VecText(const glm::vec3& v)
{
    return fmt::format("({}, {}, {})", v.x, v.y, v.z);
}

// Houses and pubs have hinged wooden doors; every other building slides its entrance open.
bool HasHingedDoor(WorldGen::Structures::BuildingArchetype archetype)
{
    using A = WorldGen::Structures::BuildingArchetype;
    return archetype == A::SmallHouse || archetype == A::Bungalow || archetype == A::TerraceRow ||
           archetype == A::CornerPub;
}

// 2147483520 is the largest float below 2^31; the next one up would not fit the cast.
std::int32_t TruncatedCoord(float v)
{
    // Positions outside the 32-bit range only ever come from a broken pose; clamp rather than overflow.
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

std::int64_t TruncatedVoxel(float v)
{
    // The bound lies just inside the 64-bit range of about 9.22e18, so the cast cannot overflow.
    return static_cast<std::int64_t>(std::clamp(v, -9.2e18f, 9.2e18f));
}

} // namespace DoorAnimatorDetail

std::string DoorInstance::ToString() const
{
    using DoorAnimatorDetail::VecText;
    return Core::RecordText("DoorInstance")
        .Field("Base", VecText(Base))
        .Field("AlongZ", AlongZ)
        .Field("Slide", Slide)
        .Field("Color", VecText(Color))
        .Field("Width", Width)
        .Str();
}

std::string DoorPanel::ToString() const
{
    using DoorAnimatorDetail::VecText;
    return Core::RecordText("DoorPanel")
        .Field("Base", VecText(Base))
        .Field("AlongZ", AlongZ)
        .Field("Width", Width)
        .Field("Height", Height)
        .Field("Slide", Slide)
        .Field("Color", VecText(Color))
        .Field("Open01", Open01)
        .Str();
}

DoorAnimator::DoorAnimator(std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures)
    : m_structures(std::move(structures))
{
    // Checked once here, so BuildZone can dereference the pointer without a test.
    if (!m_structures)
        throw Core::ArgumentNullError("structures");
}

std::size_t DoorAnimator::DoorKeyHash::operator()(const DoorKey& key) const
{
    // Each part is mixed into the running value in turn, so the same numbers in another order
    // generally hash differently. The last shift folds high bits into the low ones.
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (const std::uint64_t part :
         {static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.X)),
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.Y)),
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.Z)), static_cast<std::uint64_t>(key.AlongZ)}) {
        h ^= part + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h *= 0xBF58476D1CE4E5B9ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 31));
}

// Width, colour and sliding are left out of the key: two doors with the same base and axis share
// one openness.
DoorAnimator::DoorKey DoorAnimator::KeyOf(const DoorInstance& door)
{
    using DoorAnimatorDetail::TruncatedCoord;
    return {TruncatedCoord(door.Base.x), TruncatedCoord(door.Base.y), TruncatedCoord(door.Base.z), door.AlongZ};
}

glm::vec3 DoorAnimator::CentreOf(const DoorInstance& door)
{
    // Half the width along the wall's axis and 5 up. A door 5 wide along z with its base at (10,
    // 2, 20) has its centre at (10, 7, 22.5).
    const float half = static_cast<float>(door.Width) / 2.0f;
    return door.Base + (door.AlongZ ? glm::vec3(0.0f, 5.0f, half) : glm::vec3(half, 5.0f, 0.0f));
}

glm::vec3 DoorAnimator::ColorOf(std::uint16_t material)
{
    // Red sits in the top byte and alpha in the lowest, which is dropped: 0xFF8000FF gives (1,
    // 0.502, 0).
    const std::uint32_t rgba = Core::Voxels::MaterialRegistry::Get(material).Rgba;
    return {static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgba >> 8) & 0xFF) / 255.0f};
}

std::int64_t DoorAnimator::FloorDiv(std::int64_t a, std::int64_t b)
{
    return Core::FloorDiv(a, b);
}

// Empty for a door that has not yet come within drawing range, which differs from a shut door at
// 0.
std::optional<float> DoorAnimator::OpennessOf(const DoorInstance& door) const
{
    const auto it = m_openness.find(KeyOf(door));
    return it == m_openness.end() ? std::nullopt : std::optional<float>(it->second);
}

DoorAnimator::ZoneDoors DoorAnimator::BuildZone(std::int64_t zx, std::int64_t zz) const
{
    ZoneDoors zone;
    const auto entry = m_structures->GetZoneEntry(zx, zz);
    for (const auto& placement : entry->Plan->Placements) {
        const WorldGen::Structures::BuildingPlacement& p = *placement;
        // Ruined buildings enter neither list, so they get no entrance here and no interior doors
        // later.
        if (p.Ruined)
            continue;
        zone.Standing.push_back(placement);
        const WorldGen::Structures::GridPoint local = p.EntranceDoorLocal();
        DoorInstance door;
        // Local entrance coordinates become world ones, two voxels above GroundY.
        door.Base = glm::vec3(static_cast<float>(p.OriginX + local.X), static_cast<float>(std::int64_t{p.GroundY} + 2),
                              static_cast<float>(p.OriginZ + local.Z));
        // East and west walls run along z, and so does the width of a door in them.
        door.AlongZ =
            p.EntranceSide == WorldGen::Wfc::Direction::East || p.EntranceSide == WorldGen::Wfc::Direction::West;
        door.Slide = !DoorAnimatorDetail::HasHingedDoor(p.Archetype);
        door.Color = ColorOf(door.Slide ? p.AccentMaterial : Core::Voxels::MaterialIds::DoorWood);
        door.Width = 5;
        zone.Entrances.push_back(door);
    }
    return zone;
}

void DoorAnimator::CollectZone(std::int64_t zx, std::int64_t zz, const glm::vec3& feet)
{
    auto it = m_entrances.find({zx, zz});
    if (it == m_entrances.end()) {
        ZoneDoors zone = BuildZone(zx, zz);
        // Clears before the insert, so the iterator taken from emplace stays valid. Dropping the
        // whole cache costs only rebuilds, since m_active holds copies and not references into it.
        if (m_entrances.size() > MaxCachedZones)
            m_entrances.clear();
        it = m_entrances.emplace(std::make_pair(zx, zz), std::move(zone)).first;
    }
    const ZoneDoors& zone = it->second;
    m_active.insert(m_active.end(), zone.Entrances.begin(), zone.Entrances.end());

    // The cell's buildings are kept with its entrances: the structures stage is asked once per cell,
    // never every step, as a generation worker may hold it while it builds a building.
    for (const auto& placement : zone.Standing) {
        if (!HoldsFeet(*placement, feet))
            continue;
        const std::vector<DoorInstance>& rooms = InteriorDoorsOf(*placement);
        // Copied at once, because a later building's visit may evict this list from the cache.
        m_active.insert(m_active.end(), rooms.begin(), rooms.end());
        m_occupied.push_back(placement->Seed);
    }
}

bool DoorAnimator::HoldsFeet(const WorldGen::Structures::BuildingPlacement& placement, const glm::vec3& feet)
{
    using WorldGen::Structures::BuildingPlacement;
    // Doubles hold every float and every voxel coordinate a placement can have exactly.
    const double x = feet.x;
    const double y = feet.y;
    const double z = feet.z;
    // The upper edge is excluded, so feet on the border between two adjoining buildings belong to
    // one of them only.
    const auto within = [](double v, std::int64_t origin, std::int32_t modules) {
        return static_cast<double>(origin) <= v &&
               v < static_cast<double>(origin + std::int64_t{BuildingPlacement::ModuleSize} * modules);
    };
    if (!within(x, placement.OriginX, placement.ModulesX) || !within(z, placement.OriginZ, placement.ModulesZ))
        return false;
    const std::int64_t ground = placement.GroundY;
    // With ground 64 and two storeys of 12, top is 89; HeightSlack then widens the range at both
    // ends, which are included.
    const std::int64_t top = ground + std::int64_t{placement.StoreyHeight} * placement.Storeys + 1;
    return static_cast<double>(ground - HeightSlack) <= y && y <= static_cast<double>(top + HeightSlack);
}

std::vector<DoorInstance> DoorAnimator::BuildInterior(const WorldGen::Structures::BuildingPlacement& placement)
{
    std::vector<DoorInstance> doors;
    const glm::vec3 wood = ColorOf(Core::Voxels::MaterialIds::DoorWood);
    const std::vector<WorldGen::Structures::StoreyPlan> storeys = WorldGen::Structures::RoomPlanner::Plan(placement);
    for (std::size_t i = 0; i < storeys.size(); ++i) {
        // Storey doors stand two above their floor: with ground 64 and storeys of 12, the second
        // storey's are at 78.
        const std::int64_t y =
            std::int64_t{placement.GroundY} + 2 + static_cast<std::int64_t>(i) * std::int64_t{placement.StoreyHeight};
        for (const WorldGen::Structures::DoorLayout& layout : storeys[i].Doors) {
            DoorInstance door;
            door.Base = glm::vec3(static_cast<float>(placement.OriginX + layout.X), static_cast<float>(y),
                                  static_cast<float>(placement.OriginZ + layout.Z));
            door.AlongZ = layout.AlongZ;
            door.Slide = false;
            door.Color = wood;
            door.Width = layout.Width;
            doors.push_back(door);
        }
    }
    return doors;
}

// Builds the doors on the first visit and reuses them afterwards. The returned reference holds
// only until a later call evicts that building, so do not keep it.
const std::vector<DoorInstance>& DoorAnimator::InteriorDoorsOf(const WorldGen::Structures::BuildingPlacement& placement)
{
    // The seed alone is the key, so two buildings with the same seed would be given the same
    // doors.
    const std::int64_t seed = placement.Seed;
    auto it = m_interiors.find(seed);
    if (it == m_interiors.end())
        it = m_interiors.emplace(seed, BuildInterior(placement)).first;
    // The visited building goes to the end of the order; the least recently visited beyond the
    // cache's size leaves, which is never this one.
    std::erase(m_interiorOrder, seed);
    m_interiorOrder.push_back(seed);
    if (m_interiorOrder.size() > MaxCachedBuildings) {
        m_interiors.erase(m_interiorOrder.front());
        m_interiorOrder.erase(m_interiorOrder.begin());
    }
    return it->second;
}

// Only looks: it neither builds a missing interior nor counts as a visit, so it leaves the
// eviction order alone. The pointer is null when nothing is cached and lasts until the building is
// evicted.
const std::vector<DoorInstance>* DoorAnimator::CachedInteriorDoors(std::int64_t seed) const
{
    const auto it = m_interiors.find(seed);
    return it == m_interiors.end() ? nullptr : &it->second;
}

// Runs one step of the animation and rebuilds the panel list from scratch. The feet decide which
// doors are considered at all; the other positions can only hold open doors already within drawing
// range of the feet.
void DoorAnimator::Update(const glm::vec3& feet, std::span<const glm::vec3> others, float dt)
{
    using DoorAnimatorDetail::TruncatedVoxel;
    m_active.clear();
    m_occupied.clear();
    // Cells are 256 voxels wide. Flooring puts x = -300 in cell -2, where plain division would
    // give -1.
    const std::int64_t zx = FloorDiv(TruncatedVoxel(feet.x), 256);
    const std::int64_t zz = FloorDiv(TruncatedVoxel(feet.z), 256);
    for (std::int64_t dz = -1; dz <= 1; ++dz)
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            CollectZone(zx + dx, zz + dz, feet);

    m_panels.clear();
    const float step = OpenRate * dt;
    for (const DoorInstance& door : m_active) {
        const glm::vec3 centre = CentreOf(door);
        const glm::vec3 toFeet = centre - feet;
        const float feetSquared = glm::dot(toFeet, toFeet);
        // Skipped before the easing below, so a door left behind keeps its openness and resumes
        // from there.
        if (feetSquared > DrawRangeSquared)
            continue;
        bool wanted = feetSquared < OpenRangeSquared;
        for (std::size_t i = 0; !wanted && i < others.size(); ++i) {
            const glm::vec3 d = centre - others[i];
            wanted = glm::dot(d, d) < OpenRangeSquared;
        }
        // A door seen for the first time starts shut; try_emplace leaves a known door's value as
        // it is.
        float& open = m_openness.try_emplace(KeyOf(door), 0.0f).first->second;
        const float target = wanted ? 1.0f : 0.0f;
        // Landing on the target once it is within a step avoids overshoot and jitter: with a step
        // of 0.1, 0.95 goes to 1, while 0.5 goes to 0.6.
        open = std::abs(target - open) <= step ? target : open + (target > open ? step : -step);
        m_panels.push_back(
            {door.Base, door.AlongZ, static_cast<float>(door.Width), DoorHeight, door.Slide, door.Color, open});
    }
}

} // namespace Kestrelmoor::Client::Scene
