#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/physics/BarrierBox.hpp"
#include "protocol/Messages/LiftStateEntry.hpp"
#include "simulation/LiftKinematics.hpp"
#include "worldgen/structures/LiftLayout.hpp"

namespace Kestrelmoor::Protocol::Messages {
class LiftStateMsg;
}
namespace Kestrelmoor::WorldGen::Structures {
class StructurePopulator;
}

namespace Kestrelmoor::Client::Scene {

// The lifts near the player and the latest trip the server announced for each lift; samples a
// car at any tick and finds the landing the player stands at. Main thread only.
class LiftWorld {
public:
    using LiftLayout = WorldGen::Structures::LiftLayout;

    // The lift list is reloaded after this much movement, from this far around.
    static constexpr float RefreshDistance = 64.0f;
    static constexpr std::int64_t NearRadius = 384;
    // Barrier boxes are built for lifts whose shaft corner lies this close to the feet in x and z.
    static constexpr std::int64_t BarrierReach = 64;

    explicit LiftWorld(std::shared_ptr<const WorldGen::Structures::StructurePopulator> structures);

    // Stores every entry under its lift id, replacing the earlier trip; trips are never dropped,
    // so a lift met again shows its real state.
    void Apply(const Protocol::Messages::LiftStateMsg& message);
    void EnsureFresh(const glm::vec3& position);

    const std::vector<LiftLayout>& Lifts() const { return m_lifts; }
    const LiftLayout* Find(std::int64_t liftId) const;
    // A lift without an announced trip rests at floor 0 with its doors open.
    Simulation::LiftSample SampleOf(const LiftLayout& lift, double nowTick) const;
    // The lift whose landing front lies nearest position by the larger of |dx| and |dz|, strictly
    // within maxDistance, among lifts with a landing level within 5 voxels of its height.
    const LiftLayout* NearestAperture(const glm::vec3& position, float maxDistance, std::int32_t& floor) const;
    // The centre of the landing door, 2 voxels out onto the landing: (x, z).
    static glm::vec2 ApertureFront(const LiftLayout& lift);

    // Appends the solid boxes of the lifts near the feet: the doorway of every floor the car does
    // not stand open at, and the car's floor slab while it stands at a floor.
    void AppendBarriers(const glm::vec3& feet, double nowTick, std::vector<Physics::BarrierBox>& boxes) const;

    // The whole-tick time a trip is sampled at: floor, held inside the 64-bit range.
    static std::int64_t FloorTick(double nowTick);

    std::size_t TripCount() const { return m_trips.size(); }
    bool HasRefreshPoint() const { return m_refreshPoint.has_value(); }

private:
    std::shared_ptr<const WorldGen::Structures::StructurePopulator> m_structures;
    std::unordered_map<std::int64_t, Protocol::Messages::LiftStateEntry> m_trips;
    std::vector<LiftLayout> m_lifts;
    std::optional<glm::vec3> m_refreshPoint;
};

} // namespace Kestrelmoor::Client::Scene
