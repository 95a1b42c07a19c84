/*
 * Chooses how a joining player is brought in, and between which two camera poses. The caller first
 * gets the boom from ArrivalBoom and passes it to Classify in the context. Classify sets the end
 * pose from the spawn and that boom, finds a start pose, and lets marker coverage and the distance
 * between the two eyes decide the kind.
 */
#include "client/app/joining/JoinArrival.hpp"

#include <cmath>

#include <glm/geometric.hpp>

#include "client/boot/SpawnPregen.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/state/PregenMarker.hpp"

namespace Kestrelmoor::Client {

JoinArrival::Result JoinArrival::Classify(const ClientOptions& options, const Protocol::Messages::WelcomeMsg& welcome,
                                          const Context& context)
{
    Result result;
    // These sessions keep the default result, PlaceDirectly with default poses, and the marker is
    // not read.
    if (options.ScriptedSession() || options.FirstPerson || options.NoPregen)
        return result;
    const glm::vec3 spawn(static_cast<float>(welcome.SpawnX), static_cast<float>(welcome.SpawnY + 1),
                          static_cast<float>(welcome.SpawnZ));
    // A SpawnY of 40 gives a target height of 43.5: one voxel up, then the raise of 2.5.
    const glm::vec3 endTarget = spawn + glm::vec3(0.0f, EndTargetRaise, 0.0f);
    result.End = {endTarget + context.Boom, endTarget};

    const auto seed = static_cast<std::uint64_t>(welcome.Seed);
    const std::optional<PregenMarker> marker = PregenMarker::TryRead(seed);
    const bool covered = marker && marker->Covers(welcome.SpawnX, welcome.SpawnZ, MarkerMarginVoxels);
    const Kind otherwise = context.MenuActive ? FadeThroughBlack : PlaceDirectly;

    JoinFlight::Pose start;
    // The menu's camera is a usable start only over a backdrop of the same seed; an unset backdrop
    // seed compares unequal. Coverage is not needed for this start, but a gentle flight still asks
    // for it below.
    if (context.MenuActive && context.MenuBackdropSeed == seed && context.SavedMenuCamera) {
        start = *context.SavedMenuCamera;
    } else if (covered) {
        const glm::vec3 anchor(static_cast<float>(marker->AnchorX), static_cast<float>(marker->AnchorY),
                               static_cast<float>(marker->AnchorZ));
        const SpawnPregen::Pose overlook =
            SpawnPregen::StationOverlook(anchor, spawn, OverlookHeight, OverlookDistance);
        start = {overlook.Eye, overlook.Target};
    } else {
        result.Class = otherwise;
        return result;
    }
    result.Start = start;
    const float apart = glm::distance(start.Eye, result.End.Eye);
    // Tested first, so eyes 20 voxels apart mean direct placement even from the menu. With
    // coverage and the default limit of 2000, 500 apart flies, while 3000 fades from the menu.
    if (apart < MinFlightVoxels)
        result.Class = PlaceDirectly;
    else if (covered && apart <= context.NearMaxVoxels)
        result.Class = GentleFlight;
    else
        result.Class = otherwise;
    return result;
}

glm::vec3 JoinArrival::ArrivalBoom(std::uint16_t spawnYawMr, const glm::vec3& currentBoomDirection, float distance)
{
    if (spawnYawMr == 0)
        return currentBoomDirection * distance;
    // A yaw of 1571 is 1.571 radians; at distance 10 the boom is about (9.0, 4.35, 0.0), and its
    // length stays 10.
    const float yaw = static_cast<float>(spawnYawMr) / 1000.0f;
    return distance *
           glm::vec3(std::sin(yaw) * std::cos(SpawnPitch), std::sin(SpawnPitch), std::cos(yaw) * std::cos(SpawnPitch));
}

} // namespace Kestrelmoor::Client
