/*
 * Draws a staircase as single voxels handed to the caller's sink. Plan splits the rise into
 * flights and picks the step depth, and Stamp then walks the flights from the bottom up, carrying
 * the height reached from one to the next. Each flight is steps, a flat run filling the rest of
 * its 20 columns, and a full-width landing where the next flight starts in the other band.
 */
#include "worldgen/structures/SwitchbackStairs.hpp"

#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

// Steps per flight when the rise is shared by the flights, the first ones taking the remainder.
constexpr std::int32_t StairStepsPerFlight(std::int32_t rise, std::int32_t flights)
{
    // Division rounded up, giving the longest flight: a rise of 23 over 3 flights gives 8.
    return (rise + flights - 1) / flights;
}

} // namespace

SwitchbackStairs::Layout SwitchbackStairs::Plan(std::int32_t rise)
{
    // Starting at 1 and adding 2 keeps the count odd, so the last flight is an even-numbered one
    // and the stair always ends on the landing at a = 0 to 8. A rise of 20 gives one flight with
    // tread 1, 21 gives three with tread 2, and 40 gives five of 8 steps with tread 2.
    std::int32_t flights = 1;
    while (StairStepsPerFlight(rise, flights) > MaxFlightRun)
        flights += 2;
    // More, shorter flights while each keeps enough steps and a two-voxel tread still fits.
    while (rise / (flights + 2) >= MinSteps && 2 * StairStepsPerFlight(rise, flights + 2) <= MaxFlightRun)
        flights += 2;
    const std::int32_t tread = 2 * StairStepsPerFlight(rise, flights) > MaxFlightRun ? 1 : 2;
    return {flights, tread};
}

void SwitchbackStairs::StampRow(const Sink& sink, std::int32_t a, std::int32_t bandB, std::int32_t railB,
                                std::int32_t y, std::uint16_t topMaterial, std::uint16_t supportMaterial,
                                std::int32_t baseY)
{
    for (std::int32_t b = bandB; b < bandB + BandWidth; ++b) {
        sink(a, b, y, topMaterial);
        // The first step, at baseY + 1, gets no support, because that voxel would lie at baseY
        // itself.
        if (y - 1 > baseY)
            sink(a, b, y - 1, supportMaterial);
    }
    sink(a, railB, y + 1, Core::Voxels::MaterialIds::Metal);
    sink(a, railB, y + 2, Core::Voxels::MaterialIds::Metal);
}

void SwitchbackStairs::Stamp(const Sink& sink, std::int32_t rise, std::int32_t baseY, std::uint16_t stepMaterial,
                             std::uint16_t landingMaterial, std::uint16_t supportMaterial)
{
    const Layout layout = Plan(rise);
    const std::int32_t tread = layout.Tread;
    // The first r flights climb one step more, so the steps add up to the rise exactly: 23 over 3
    // flights climbs 8, 8 and 7.
    const std::int32_t q = rise / layout.Flights, r = rise % layout.Flights;
    std::int32_t y = baseY;
    for (std::int32_t f = 0; f < layout.Flights; ++f) {
        const std::int32_t steps = f < r ? q + 1 : q;
        const bool even = f % 2 == 0;
        // Even flights climb towards smaller a in band 0 ... 5, odd ones towards larger a in 6 ... 11.
        const std::int32_t band = even ? 0 : BandWidth;
        const std::int32_t rail = even ? BandWidth - 1 : BandWidth;
        for (std::int32_t k = 1; k <= steps; ++k)
            for (std::int32_t t = 0; t < tread; ++t) {
                // With tread 2, an even flight puts step 1 at a = 27 and 28 and step 2 at 25 and
                // 26; an odd flight puts step 1 at 9 and 10.
                const std::int32_t a = even ? FlightEnd + 1 - k * tread + t : (k - 1) * tread + FlightStart + t;
                StampRow(sink, a, band, rail, y + k, stepMaterial, supportMaterial, baseY);
            }
        const std::int32_t top = y + steps;
        // Fills the columns the steps leave over, level with the last step. Eight steps of tread 2
        // on an even flight cover 13 to 28, leaving 9 to 12; when the steps use all 20 columns the
        // range is empty.
        const std::int32_t flat0 = even ? FlightStart : steps * tread + FlightStart;
        const std::int32_t flat1 = even ? FlightEnd - steps * tread : FlightEnd;
        for (std::int32_t a = flat0; a <= flat1; ++a)
            StampRow(sink, a, band, rail, top, landingMaterial, supportMaterial, baseY);
        const std::int32_t landing0 = even ? 0 : FlightEnd + 1;
        for (std::int32_t a = landing0; a < landing0 + FlightStart; ++a)
            for (std::int32_t b = 0; b < Width; ++b) {
                sink(a, b, top, landingMaterial);
                if (top - 1 > baseY)
                    sink(a, b, top - 1, supportMaterial);
            }
        y = top;
    }
    if (layout.Flights > 1) {
        // The guard rail closes the top landing over the band the last flight does not climb.
        const std::int32_t b0 = (layout.Flights - 1) % 2 == 1 ? 0 : BandWidth;
        for (std::int32_t b = b0; b < b0 + BandWidth; ++b) {
            sink(FlightStart - 1, b, baseY + rise + 1, Core::Voxels::MaterialIds::Metal);
            sink(FlightStart - 1, b, baseY + rise + 2, Core::Voxels::MaterialIds::Metal);
        }
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
