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
class StructurePopulator;
}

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

// Animates the building entrances around the player: a door opens while the player or any scene
// actor stands within 8 voxels of it and closes otherwise, at 3.2 per second. Doors are built once
// per zone cell and kept in a small cache; openness is kept for every door ever met, so a door
// met again resumes where it was. Main thread only.
class DoorAnimator {
public:
    static constexpr float DoorHeight = 10.0f;
    static constexpr float OpenRate = 3.2f;
    // Squared distances: doors beyond 96 voxels are not drawn, within 8 voxels they open.
    static constexpr float DrawRangeSquared = 9216.0f;
    static constexpr float OpenRangeSquared = 64.0f;
    // More cells than this are dropped all at once before the next one is stored.
    static constexpr std::size_t MaxCachedZones = 24;

    explicit DoorAnimator(std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures);

    // Recomputes the doors around feet, moves each one's openness toward its target and rebuilds
    // the panels; others are the positions of the scene's actors.
    void Update(const glm::vec3& feet, std::span<const glm::vec3> others, float dt);
    // Appends the entrance doors of a zone cell to the active doors.
    void CollectZone(std::int64_t zx, std::int64_t zz, const glm::vec3& feet);

    static glm::vec3 ColorOf(std::uint16_t material);
    static std::int64_t FloorDiv(std::int64_t a, std::int64_t b);

    // Read after Update.
    const std::vector<DoorPanel>& Panels() const { return m_panels; }
    const std::vector<DoorInstance>& ActiveDoors() const { return m_active; }
    std::size_t CachedZoneCount() const { return m_entrances.size(); }
    bool IsZoneCached(std::int64_t zx, std::int64_t zz) const { return m_entrances.contains({zx, zz}); }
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

    static DoorKey KeyOf(const DoorInstance& door);
    std::vector<DoorInstance> BuildEntrances(std::int64_t zx, std::int64_t zz) const;

    std::shared_ptr<const WorldGen::Structures::StructurePopulator> m_structures;
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<DoorInstance>> m_entrances;
    std::unordered_map<DoorKey, float, DoorKeyHash> m_openness;
    std::vector<DoorInstance> m_active;
    std::vector<DoorPanel> m_panels;
};

} // namespace Kestrelmoor::Client::Scene
