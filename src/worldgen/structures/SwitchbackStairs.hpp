#pragma once

#include <cstdint>
#include <functional>

namespace Kestrelmoor::WorldGen::Structures {

// A stair of any rise drawn as a switchback: flights alternate between two 6-voxel bands joined by
// landings at both ends, with a railing along the inner edge of every flight and a guard rail at
// the top. It writes in its own frame (a along the flights, 0 ... 37; b across, 0 ... 11; y the
// caller's absolute height); the caller turns and places that frame in the world. Stateless.
class SwitchbackStairs {
public:
    using Sink = std::function<void(std::int32_t a, std::int32_t b, std::int32_t y, std::uint16_t material)>;

    // The frame: landings at a = 0 ... 8 and 29 ... 37, flights within 9 ... 28.
    static constexpr std::int32_t Length = 38;
    static constexpr std::int32_t Width = 12;
    static constexpr std::int32_t BandWidth = 6;
    static constexpr std::int32_t FlightStart = 9;
    static constexpr std::int32_t FlightEnd = 28;
    // A flight never climbs more than this many voxels, and a longer tread must still fit in it.
    static constexpr std::int32_t MaxFlightRun = 20;
    // Extra flights are added only while each keeps at least this many steps.
    static constexpr std::int32_t MinSteps = 7;

    struct Layout {
        std::int32_t Flights = 0;
        std::int32_t Tread = 0;

        friend constexpr bool operator==(const Layout&, const Layout&) = default;
    };

    // The flight count (always odd) and the step depth for a rise.
    static Layout Plan(std::int32_t rise);

    // Climbs rise voxels from baseY: steps, flat runs and landings in the caller's materials,
    // railings in metal.
    static void Stamp(const Sink& sink, std::int32_t rise, std::int32_t baseY, std::uint16_t stepMaterial,
                      std::uint16_t landingMaterial, std::uint16_t supportMaterial);

    // One row across the band starting at bandB: the top material at y with the support under it
    // (never at or below baseY), and a two-voxel rail post at railB above it.
    static void StampRow(const Sink& sink, std::int32_t a, std::int32_t bandB, std::int32_t railB, std::int32_t y,
                         std::uint16_t topMaterial, std::uint16_t supportMaterial, std::int32_t baseY);
};

} // namespace Kestrelmoor::WorldGen::Structures
