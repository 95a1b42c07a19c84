#pragma once

#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "client/boot/JoinFlight.hpp"
#include "protocol/Messages/WelcomeMsg.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;

// `GameApp.ClassifyJoinArrival` and `GameApp.ArrivalBoom`: how the player is brought in after
// the server's welcome. A spawn near the city pregenerated for the seed gets a gentle flight from
// the title menu's view or an overlook of the pregeneration's station; a far spawn from the title
// menu fades through black; otherwise the player is placed directly.
class JoinArrival {
public:
    enum Kind : std::int32_t { PlaceDirectly = 0, GentleFlight = 1, FadeThroughBlack = 2 };

    // The marker must cover this disc around the spawn for a flight.
    static constexpr std::int32_t MarkerMarginVoxels = 64;
    // The station overlook: above and beyond the station as seen from the spawn.
    static constexpr float OverlookHeight = 56.0f;
    static constexpr float OverlookDistance = 96.0f;
    // A shorter flight is not worth flying.
    static constexpr float MinFlightVoxels = 32.0f;
    // The player's camera looks at the spawn point raised by this much.
    static constexpr float EndTargetRaise = 2.5f;
    static constexpr float SpawnPitch = 0.45f;

    // What the shell knows at the welcome besides the welcome itself.
    struct Context {
        // The arrival boom (ArrivalBoom).
        glm::vec3 Boom{0.0f};
        // The title menu was active (any menu state but none), over a backdrop of this seed.
        bool MenuActive = false;
        std::optional<std::uint64_t> MenuBackdropSeed;
        // The last camera pose the title menu showed.
        std::optional<JoinFlight::Pose> SavedMenuCamera;
        // KESTRELMOOR_WOOSH_NEAR_MAX.
        float NearMaxVoxels = 2000.0f;
    };

    struct Result {
        Kind Class = PlaceDirectly;
        JoinFlight::Pose Start{};
        JoinFlight::Pose End{};
    };

    // Reads the welcome seed's pregeneration marker (PregenMarker::TryRead).
    static Result Classify(const ClientOptions& options, const Protocol::Messages::WelcomeMsg& welcome,
                           const Context& context);

    // The camera offset from the spawn for the arrival: with a spawn yaw (milliradians, 0 for
    // none) the boom of that yaw at the spawn pitch, else the camera's current boom; both at the
    // camera's distance.
    static glm::vec3 ArrivalBoom(std::uint16_t spawnYawMr, const glm::vec3& currentBoomDirection, float distance);
};

} // namespace Kestrelmoor::Client
