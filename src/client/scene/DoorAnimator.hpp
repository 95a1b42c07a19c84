#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

namespace Kestrelmoor::WorldGen::Structures {
class BuildingPlacement;
class StructurePopulator;
} // namespace Kestrelmoor::WorldGen::Structures

namespace Kestrelmoor::Client::Scene {

// One door of a building, in world voxels.
struct DoorInstance {
    // The door's lower corner.
    glm::vec3 Base{0.0f};
    // The leaf runs along z.
    bool AlongZ = false;
    // A sliding door rather than a hinged one.
    bool Slide = false;
    glm::vec3 Color{0.0f};
    std::int32_t Width = 0;

    std::string ToString() const;
    friend bool operator==(const DoorInstance&, const DoorInstance&) = default;
};

// What the renderer draws of one door.
struct DoorPanel {
    glm::vec3 Base{0.0f};
    bool AlongZ = false;
    float Width = 0.0f;
    float Height = 0.0f;
    bool Slide = false;
    glm::vec3 Color{0.0f};
    // 0 closed .. 1 open.
    float Open01 = 0.0f;

    std::string ToString() const;
    friend bool operator==(const DoorPanel&, const DoorPanel&) = default;
};

// Animates the building entrances around the player and the room doors of the building the player
// stands in: a door opens while the player or any scene actor stands within 8 voxels of it and
// closes otherwise, at 3.2 per second. Entrances are built once per zone cell, room doors once per
// building from its storey plans, each kept in a small cache; openness is kept for every door ever
// met, so a door met again resumes where it was. Main thread only.
class DoorAnimator {
public:
    static constexpr float DoorHeight = 10.0f;
    static constexpr float OpenRate = 3.2f;
    // Squared distances: doors beyond 96 voxels are not drawn, within 8 voxels they open.
    static constexpr float DrawRangeSquared = 9216.0f;
    static constexpr float OpenRangeSquared = 64.0f;
    // More cells than this are dropped all at once before the next one is stored.
    static constexpr std::size_t MaxCachedZones = 24;
    // The room doors of this many buildings are kept, the longest unvisited dropped first.
    static constexpr std::size_t MaxCachedBuildings = 4;
    // How far above the roof and below the ground floor a building still counts as holding the feet.
    static constexpr std::int64_t HeightSlack = 2;

    explicit DoorAnimator(std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures);

    // Recomputes the doors around feet, moves each one's openness toward its target and rebuilds
    // the panels; others are the positions of the scene's actors.
    void Update(const glm::vec3& feet, std::span<const glm::vec3> others, float dt);
    // Appends the entrance doors of a zone cell to the active doors, then the room doors of each of
    // the cell's standing buildings that holds feet.
    void CollectZone(std::int64_t zx, std::int64_t zz, const glm::vec3& feet);
    // The room doors of every storey of a building, from its storey plans; cached by the building's
    // seed, and the building becomes the most recently visited of the cache.
    const std::vector<DoorInstance>& InteriorDoorsOf(const WorldGen::Structures::BuildingPlacement& placement);
    // Whether feet stand in the building: inside its footprint, and from 2 voxels below its ground
    // floor to 2 voxels above its roof (the top of its last storey plus one).
    static bool HoldsFeet(const WorldGen::Structures::BuildingPlacement& placement, const glm::vec3& feet);

    // The middle of the door's opening, half-way up its 10 voxels: where reach is measured from.
    static glm::vec3 CentreOf(const DoorInstance& door);
    static glm::vec3 ColorOf(std::uint16_t material);
    static std::int64_t FloorDiv(std::int64_t a, std::int64_t b);

    // Read after Update.
    const std::vector<DoorPanel>& Panels() const { return m_panels; }
    const std::vector<DoorInstance>& ActiveDoors() const { return m_active; }
    std::size_t CachedZoneCount() const { return m_entrances.size(); }
    bool IsZoneCached(std::int64_t zx, std::int64_t zz) const { return m_entrances.contains({zx, zz}); }
    // The seeds of the buildings whose room doors are cached, the least recently visited first.
    const std::vector<std::int64_t>& CachedBuildings() const { return m_interiorOrder; }
    // The seeds of the buildings whose room doors the last update collected (those holding the feet).
    const std::vector<std::int64_t>& OccupiedBuildings() const { return m_occupied; }
    // The cached room doors of a building, none when it is not cached.
    const std::vector<DoorInstance>* CachedInteriorDoors(std::int64_t seed) const;
    // The stored openness of a door, none before it was first within reach.
    std::optional<float> OpennessOf(const DoorInstance& door) const;

private:
    struct DoorKey {
        std::int32_t X = 0;
        std::int32_t Y = 0;
        std::int32_t Z = 0;
        bool AlongZ = false;
        friend bool operator==(const DoorKey&, const DoorKey&) = default;
    };
    struct DoorKeyHash {
        std::size_t operator()(const DoorKey& key) const;
    };

    // A zone cell's entrance doors and its standing buildings, in plan order.
    struct ZoneDoors {
        std::vector<DoorInstance> Entrances;
        std::vector<std::shared_ptr<const WorldGen::Structures::BuildingPlacement>> Standing;
    };

    static DoorKey KeyOf(const DoorInstance& door);
    ZoneDoors BuildZone(std::int64_t zx, std::int64_t zz) const;
    static std::vector<DoorInstance> BuildInterior(const WorldGen::Structures::BuildingPlacement& placement);

    std::shared_ptr<const WorldGen::Structures::StructurePopulator> m_structures;
    std::map<std::pair<std::int64_t, std::int64_t>, ZoneDoors> m_entrances;
    std::map<std::int64_t, std::vector<DoorInstance>> m_interiors;
    std::vector<std::int64_t> m_interiorOrder;
    std::unordered_map<DoorKey, float, DoorKeyHash> m_openness;
    std::vector<DoorInstance> m_active;
    std::vector<std::int64_t> m_occupied;
    std::vector<DoorPanel> m_panels;
};

} // namespace Kestrelmoor::Client::Scene
